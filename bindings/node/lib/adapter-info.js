'use strict';
// VRAMTAP_ADAPTER_INFO of <vramtap/exports.h>, the one struct of the DLL's
// ABI: 32-bit fields and a UTF-8 name, the same layout on x86, x64 and
// ARM64, in two versions. GetAdapterFromDXGI fills a buffer of this layout,
// which decode() turns into the package's adapter object. The fields are
// the header's, in its order; the record test (tests/check_record.py) holds
// this list to the header.

const { vendorName } = require('./vendor.js');

const fields = [
    ['cbSize', 'uint32'], // set by the caller to the size of the struct; set by the DLL to the size written
    ['Index', 'int32'],
    ['VendorId', 'uint32'],
    ['DeviceId', 'uint32'],
    ['SubSysId', 'uint32'],
    ['Revision', 'uint32'],
    ['LuidLowPart', 'uint32'],
    ['LuidHighPart', 'int32'],
    ['Flags', 'int32'],
    ['DedicatedVideoMiB', 'int32'],
    ['DedicatedSystemMiB', 'int32'],
    ['SharedSystemMiB', 'int32'],
    ['LocalBudgetMiB', 'int32'], // this and the next three: -1 where the platform cannot say
    ['LocalUsageMiB', 'int32'],
    ['NonLocalBudgetMiB', 'int32'],
    ['NonLocalUsageMiB', 'int32'],
    ['Description', 'char', 388], // UTF-8, always NUL-terminated; the first version ends here
    ['MachineLocalUsageMiB', 'int32'], // this and the next three: -1 where the kernel cannot say
    ['MachineLocalFreeMiB', 'int32'],
    ['MachineNonLocalUsageMiB', 'int32'],
    ['MachineNonLocalFreeMiB', 'int32'],
    ['DriverVersionHigh', 'uint32'], // both 0 where DXGI cannot say
    ['DriverVersionLow', 'uint32'],
    ['PciBus', 'int32'], // this and the next two: -1 where unknown
    ['PciDevice', 'int32'],
    ['PciFunction', 'int32'],
];
const at = {};
let size = 0;
for (const [name, , count = 4] of fields) {
    at[name] = size;
    size += count;
}
const firstSize = at.MachineLocalUsageMiB; // VRAMTAP_ADAPTER_INFO_SIZE_V1, what vramtap 1.4 writes

const REMOTE = 1; // VRAMTAP_ADAPTER_REMOTE
const SOFTWARE = 2; // VRAMTAP_ADAPTER_SOFTWARE
const FLAGS_UNKNOWN = 0x40000000; // VRAMTAP_ADAPTER_FLAGS_UNKNOWN: only DXGI 1.0 was there to ask

// A buffer for GetAdapterFromDXGI.
function buffer() {
    return Buffer.alloc(size);
}

// Sets cbSize before a call: the DLL sets it to the size it wrote.
function prepare(info) {
    info.writeUInt32LE(size, at.cbSize);
}

function hex32(value) {
    return '0x' + (value >>> 0).toString(16).padStart(8, '0');
}

function known(mib) {
    return mib < 0 ? null : mib;
}

// How much more of the local segment group this process may load now: what
// its budget has left (budget less usage, never below 0) and the machine's
// free local memory, the smaller of the two where both are known, the one
// that is known where only one is, else null.
function available(budget, usage, machineFree) {
    const left = budget === null || usage === null ? null : Math.max(budget - usage, 0);
    if (left === null || machineFree === null)
        return left ?? machineFree;
    return Math.min(left, machineFree);
}

// HIWORD(high).LOWORD(high).HIWORD(low).LOWORD(low), or null where both are 0.
function driverVersion(high, low) {
    if (high === 0 && low === 0)
        return null;
    return `${high >>> 16}.${high & 0xffff}.${low >>> 16}.${low & 0xffff}`;
}

function pciPlace(bus, device, fn) {
    return bus < 0 || device < 0 || fn < 0 ? null : { bus, device, function: fn };
}

const undescribed = {
    described: false, description: null, vendorId: null, vendor: null, deviceId: null, subSysId: null, revision: null,
    luid: null, software: null, remote: null, dedicatedVideoMiB: null, dedicatedSystemMiB: null, sharedSystemMiB: null,
    localBudgetMiB: null, localUsageMiB: null, localAvailableMiB: null, nonLocalBudgetMiB: null, nonLocalUsageMiB: null,
    machineLocalUsageMiB: null, machineLocalFreeMiB: null, machineNonLocalUsageMiB: null, machineNonLocalFreeMiB: null,
    driverVersion: null, pci: null,
};

// The adapter at index, from a buffer that GetAdapterFromDXGI filled
// (described) or left alone but for Index (not described). A DLL that
// wrote only the first version (cbSize 452) leaves the second's fields
// unknown.
function decode(info, index, described) {
    if (!described)
        return { index, ...undescribed };
    const second = info.readUInt32LE(at.cbSize) >= size;
    const int = (name) => second ? info.readInt32LE(at[name]) : -1;
    const flags = info.readInt32LE(at.Flags);
    const flagsKnown = (flags & FLAGS_UNKNOWN) === 0;
    const name = at.Description;
    const vendorId = info.readUInt32LE(at.VendorId);
    const localBudgetMiB = known(info.readInt32LE(at.LocalBudgetMiB));
    const localUsageMiB = known(info.readInt32LE(at.LocalUsageMiB));
    const machineLocalFreeMiB = known(int('MachineLocalFreeMiB'));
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
        localAvailableMiB: available(localBudgetMiB, localUsageMiB, machineLocalFreeMiB),
        nonLocalBudgetMiB: known(info.readInt32LE(at.NonLocalBudgetMiB)),
        nonLocalUsageMiB: known(info.readInt32LE(at.NonLocalUsageMiB)),
        machineLocalUsageMiB: known(int('MachineLocalUsageMiB')),
        machineLocalFreeMiB,
        machineNonLocalUsageMiB: known(int('MachineNonLocalUsageMiB')),
        machineNonLocalFreeMiB: known(int('MachineNonLocalFreeMiB')),
        driverVersion: second ? driverVersion(info.readUInt32LE(at.DriverVersionHigh), info.readUInt32LE(at.DriverVersionLow)) : null,
        pci: pciPlace(int('PciBus'), int('PciDevice'), int('PciFunction')),
    };
}

module.exports = { fields, at, size, firstSize, buffer, prepare, decode };
