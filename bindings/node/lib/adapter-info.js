'use strict';
// VRAMTAP_ADAPTER_INFO of <vramtap/exports.h>, the one struct of the DLL's
// ABI: 452 bytes of 32-bit fields and a UTF-8 name, the same layout on x86,
// x64 and ARM64. GetAdapterFromDXGI fills a buffer of this layout, which
// decode() turns into the package's adapter object.

const koffi = require('koffi');
const { vendorName } = require('./vendor.js');

const AdapterInfo = koffi.struct({
    cbSize: 'uint32_t', // set by the caller to the size of the struct
    Index: 'int32_t',
    VendorId: 'uint32_t',
    DeviceId: 'uint32_t',
    SubSysId: 'uint32_t',
    Revision: 'uint32_t',
    LuidLowPart: 'uint32_t',
    LuidHighPart: 'int32_t',
    Flags: 'int32_t',
    DedicatedVideoMiB: 'int32_t',
    DedicatedSystemMiB: 'int32_t',
    SharedSystemMiB: 'int32_t',
    LocalBudgetMiB: 'int32_t', // this and the next three: -1 where the platform cannot say
    LocalUsageMiB: 'int32_t',
    NonLocalBudgetMiB: 'int32_t',
    NonLocalUsageMiB: 'int32_t',
    Description: koffi.array('char', 388), // UTF-8, always NUL-terminated
});
const size = AdapterInfo.size;
if (size !== 452)
    throw new Error(`VRAMTAP_ADAPTER_INFO is 452 bytes, but koffi lays it out in ${size}`);
const at = Object.fromEntries(Object.values(AdapterInfo.members).map((member) => [member.name, member.offset]));

const REMOTE = 1; // VRAMTAP_ADAPTER_REMOTE
const SOFTWARE = 2; // VRAMTAP_ADAPTER_SOFTWARE
const FLAGS_UNKNOWN = 0x40000000; // VRAMTAP_ADAPTER_FLAGS_UNKNOWN: only DXGI 1.0 was there to ask

// A buffer for GetAdapterFromDXGI, with cbSize set.
function buffer() {
    const info = Buffer.alloc(size);
    info.writeUInt32LE(size, at.cbSize);
    return info;
}

function hex32(value) {
    return '0x' + (value >>> 0).toString(16).padStart(8, '0');
}

function known(mib) {
    return mib < 0 ? null : mib;
}

// What the local budget has left: a usage above the budget leaves nothing.
function available(budget, usage) {
    return budget === null || usage === null ? null : Math.max(budget - usage, 0);
}

// The adapter at index, from a buffer that GetAdapterFromDXGI filled
// (described) or left alone but for Index (not described).
function decode(info, index, described) {
    if (!described)
        return {
            index, described, description: null, vendorId: null, vendor: null, deviceId: null, subSysId: null,
            revision: null, luid: null, software: null, remote: null, dedicatedVideoMiB: null, dedicatedSystemMiB: null,
            sharedSystemMiB: null, localBudgetMiB: null, localUsageMiB: null, localAvailableMiB: null,
            nonLocalBudgetMiB: null, nonLocalUsageMiB: null,
        };
    const flags = info.readInt32LE(at.Flags);
    const flagsKnown = (flags & FLAGS_UNKNOWN) === 0;
    const name = at.Description;
    const vendorId = info.readUInt32LE(at.VendorId);
    const localBudgetMiB = known(info.readInt32LE(at.LocalBudgetMiB));
    const localUsageMiB = known(info.readInt32LE(at.LocalUsageMiB));
    return {
        index,
        described,
        description: info.toString('utf8', name, info.indexOf(0, name)),
        vendorId,
        vendor: vendorName(vendorId),
        deviceId: info.readUInt32LE(at.DeviceId),
        subSysId: info.readUInt32LE(at.SubSysId),
        revision: info.readUInt32LE(at.Revision),
        luid: hex32(info.readInt32LE(at.LuidHighPart)) + ':' + hex32(info.readUInt32LE(at.LuidLowPart)),
        software: flagsKnown ? (flags & SOFTWARE) !== 0 : null,
        remote: flagsKnown ? (flags & REMOTE) !== 0 : null,
        dedicatedVideoMiB: info.readInt32LE(at.DedicatedVideoMiB),
        dedicatedSystemMiB: info.readInt32LE(at.DedicatedSystemMiB),
        sharedSystemMiB: info.readInt32LE(at.SharedSystemMiB),
        localBudgetMiB,
        localUsageMiB,
        localAvailableMiB: available(localBudgetMiB, localUsageMiB),
        nonLocalBudgetMiB: known(info.readInt32LE(at.NonLocalBudgetMiB)),
        nonLocalUsageMiB: known(info.readInt32LE(at.NonLocalUsageMiB)),
    };
}

module.exports = { buffer, decode };
