'use strict';
// The fast tier: each query of the package against a stand-in for the DLL
// that answers each result code, a value, and an answer that the call cannot
// give, with records of both versions. Runs on any Node, from the source
// tree, with no DLL, koffi or Wine:
//   node --test bindings/node/test/results.test.js

const assert = require('assert');
const { describe, test } = require('node:test');
const info = require('../lib/adapter-info.js');
const { queries } = require('../lib/queries.js');

// A 488-byte record as the DLL writes it, with every field staged; size 452
// writes what vramtap 1.4 writes, and sets cbSize so.
const staged = {
    Index: 0, VendorId: 0x10de, DeviceId: 0x2684, SubSysId: 0x16f11043, Revision: 0xa1, LuidLowPart: 0x1234,
    LuidHighPart: -2, Flags: 0, DedicatedVideoMiB: 24000, DedicatedSystemMiB: 0, SharedSystemMiB: 16000,
    LocalBudgetMiB: 22000, LocalUsageMiB: 1000, NonLocalBudgetMiB: 8000, NonLocalUsageMiB: 10,
    MachineLocalUsageMiB: 3000, MachineLocalFreeMiB: 20500, MachineNonLocalUsageMiB: 200, MachineNonLocalFreeMiB: 7900,
    DriverVersionHigh: 0x001f0020, DriverVersionLow: 0x000f1234, PciBus: 3, PciDevice: 0x1f, PciFunction: 7,
};
function write(buffer, size, values) {
    buffer.fill(0xcd, 4); // what the DLL does not write must not be read
    buffer.writeUInt32LE(size, info.at.cbSize);
    for (const [name, type] of info.fields) {
        if (name === 'cbSize' || info.at[name] >= size)
            continue;
        if (name === 'Description')
            buffer.write('GPU ü\0', info.at.Description, 'utf8');
        else if (type === 'uint32')
            buffer.writeUInt32LE(values[name], info.at[name]);
        else
            buffer.writeInt32LE(values[name], info.at[name]);
    }
}

const described = {
    index: 0, described: true, description: 'GPU ü', vendorId: 0x10de, vendor: 'NVIDIA', deviceId: 0x2684,
    subSysId: 0x16f11043, revision: 0xa1, luid: '0xfffffffe:0x00001234', software: false, remote: false,
    dedicatedVideoMiB: 24000, dedicatedSystemMiB: 0, sharedSystemMiB: 16000, localBudgetMiB: 22000, localUsageMiB: 1000,
    localAvailableMiB: 20500, nonLocalBudgetMiB: 8000, nonLocalUsageMiB: 10, machineLocalUsageMiB: 3000,
    machineLocalFreeMiB: 20500, machineNonLocalUsageMiB: 200, machineNonLocalFreeMiB: 7900,
    driverVersion: '31.32.15.4660', pci: { bus: 3, device: 0x1f, function: 7 },
};
const described452 = {
    ...described, localAvailableMiB: 21000, machineLocalUsageMiB: null, machineLocalFreeMiB: null,
    machineNonLocalUsageMiB: null, machineNonLocalFreeMiB: null, driverVersion: null, pci: null,
};
const undescribed = Object.fromEntries(Object.keys(described).map((key) => [key, null]));

// A stand-in DLL whose calls answer from lists, one answer per call, the
// last one again once a list runs out; an adapter's answer is a number, or
// [0, size] for a record written in that size. setup counts SetupDXGI.
function standIn({ setup = [0], memory = [0], adapter = [[0, 488]], preferred = [0] }) {
    const next = (list, at) => list[Math.min(at, list.length - 1)];
    const counts = { setup: 0, memory: 0, adapter: 0, preferred: 0 };
    const dll = {
        SetupDXGI: () => next(setup, counts.setup++),
        GetMemoryFromDXGI: () => next(memory, counts.memory++),
        GetAdapterFromDXGI: (index, buffer) => {
            assert.strictEqual(buffer.readUInt32LE(0), 488, 'cbSize is set before each call');
            const answer = next(adapter, counts.adapter++);
            if (!Array.isArray(answer))
                return answer;
            write(buffer, answer[1], { ...staged, Index: index });
            return answer[0];
        },
        GetPreferredAdapterFromDXGI: () => next(preferred, counts.preferred++),
    };
    return { counts, query: queries(dll, info) };
}

const unexpected = (call, answer) => (error) =>
    error.code === 'ERR_VRAMTAP_UNEXPECTED_RESULT' && error.message === `vramtap.dll's ${call} answered ${answer}, which it cannot answer here`;
const noDxgi = (error) => error.code === 'ERR_VRAMTAP_NO_DXGI';

// Each row: a name, the stand-in's answers, the query, and its value or the error it must throw.
const cases = [
    ['memory: a total', { memory: [8510] }, (q) => q.memory(7), 8510],
    ['memory: 0', { memory: [0] }, (q) => q.memory(7), 0],
    ['memory: no factory, then bound', { memory: [-1, 42] }, (q) => q.memory(7), 42],
    ['memory: SetupDXGI fails', { memory: [-1], setup: [-1] }, (q) => q.memory(7), noDxgi],
    ['memory: no factory after each of three bindings', { memory: [-1], setup: [0] }, (q) => q.memory(7), noDxgi],
    ['memory: SetupDXGI answers 2', { memory: [-1], setup: [2] }, (q) => q.memory(7), unexpected('SetupDXGI()', 2)],
    ['memory: -2', { memory: [-2] }, (q) => q.memory(1), unexpected('GetMemoryFromDXGI(1)', -2)],
    ['memory: -3', { memory: [-3] }, (q) => q.memory(1), unexpected('GetMemoryFromDXGI(1)', -3)],
    ['memory: -2147483648', { memory: [-2147483648] }, (q) => q.memory(4), unexpected('GetMemoryFromDXGI(4)', -2147483648)],
    ['totals: each kind', { memory: [1, 2, 4, 7] }, (q) => q.totals(),
        { dedicatedVideoMiB: 1, dedicatedSystemMiB: 2, sharedSystemMiB: 4, totalMiB: 7 }],
    ['totals: -3 for one kind', { memory: [1, -3] }, (q) => q.totals(), unexpected('GetMemoryFromDXGI(2)', -3)],

    ['adapter: 0, 488 bytes', { adapter: [[0, 488]] }, (q) => q.adapter(0), described],
    ['adapter: 0, 452 bytes, as 1.4.0 writes', { adapter: [[0, 452]] }, (q) => q.adapter(0), described452],
    ['adapter: 1, not described', { adapter: [1] }, (q) => q.adapter(5), { ...undescribed, index: 5, described: false }],
    ['adapter: -2, past the last', { adapter: [-2] }, (q) => q.adapter(0), null],
    ['adapter: no factory, then bound', { adapter: [-1, [0, 488]] }, (q) => q.adapter(0), described],
    ['adapter: SetupDXGI fails', { adapter: [-1], setup: [-1] }, (q) => q.adapter(0), noDxgi],
    ['adapter: -3', { adapter: [-3] }, (q) => q.adapter(0), unexpected('GetAdapterFromDXGI(0)', -3)],
    ['adapter: 2', { adapter: [2] }, (q) => q.adapter(3), unexpected('GetAdapterFromDXGI(3)', 2)],
    ['adapter: -4', { adapter: [-4] }, (q) => q.adapter(0), unexpected('GetAdapterFromDXGI(0)', -4)],

    ['adapters: two, then the end', { adapter: [[0, 488], 1, -2] }, (q) => q.adapters(),
        [described, { ...undescribed, index: 1, described: false }]],
    ['adapters: none', { adapter: [-2] }, (q) => q.adapters(), []],
    // Before the answers were checked, a -3 here was an adapter, and the walk never ended.
    ['adapters: -3 after the first', { adapter: [[0, 488], -3] }, (q) => q.adapters(), unexpected('GetAdapterFromDXGI(1)', -3)],
    ['adapters: 7 at the first', { adapter: [7] }, (q) => q.adapters(), unexpected('GetAdapterFromDXGI(0)', 7)],

    ['preferred: index 0', { preferred: [0] }, (q) => q.preferred(2), described],
    ['preferred: index 1, not described', { preferred: [1], adapter: [1] }, (q) => q.preferred(2),
        { ...undescribed, index: 1, described: false }],
    ['preferred: -2, no adapter', { preferred: [-2] }, (q) => q.preferred(2), null],
    ['preferred: no factory, then bound', { preferred: [-1, 0] }, (q) => q.preferred(1), described],
    ['preferred: SetupDXGI fails', { preferred: [-1], setup: [-1] }, (q) => q.preferred(0), noDxgi],
    ['preferred: -3', { preferred: [-3] }, (q) => q.preferred(2), unexpected('GetPreferredAdapterFromDXGI(2)', -3)],
    ['preferred: -5', { preferred: [-5] }, (q) => q.preferred(0), unexpected('GetPreferredAdapterFromDXGI(0)', -5)],
    ['preferred: its adapter gone since', { preferred: [2], adapter: [-2] }, (q) => q.preferred(2), null],
];

describe('each query, for each answer of a stand-in DLL', () => {
    for (const [name, answers, call, want] of cases) {
        test(name, () => {
            const { query } = standIn(answers);
            if (typeof want === 'function')
                assert.throws(() => call(query), (error) => want(error) && !error.message.includes('\n'));
            else
                assert.deepStrictEqual(call(query), want);
        });
    }
});

test('SetupDXGI is called only after -1, and at most three times', () => {
    const once = standIn({ memory: [-1, 5] });
    once.query.memory(7);
    assert.deepStrictEqual(once.counts, { setup: 1, memory: 2, adapter: 0, preferred: 0 });
    const never = standIn({ memory: [-1], setup: [0] });
    assert.throws(() => never.query.memory(7), noDxgi);
    assert.deepStrictEqual(never.counts, { setup: 3, memory: 4, adapter: 0, preferred: 0 });
    const good = standIn({ adapter: [[0, 488], -2] });
    good.query.totals();
    good.query.adapters();
    assert.strictEqual(good.counts.setup, 0);
});

test('the decoded figures: what may be loaded now, the driver version and the PCI place, at their edges', () => {
    // budget, usage, machine free: localAvailableMiB
    const available = [
        [2900, 300, 4000, 2600], [2900, 300, 1000, 1000], [2900, 300, -1, 2600], [-1, 300, 1000, 1000],
        [2900, -1, 1000, 1000], [-1, -1, -1, null], [100, 4000, 500, 0], [100, 4000, -1, 0], [-1, -1, 0, 0],
        [2147483647, 0, 2147483647, 2147483647],
    ];
    // high, low: driverVersion
    const versions = [[0, 0, null], [0, 1, '0.0.0.1'], [0xffffffff, 0xffffffff, '65535.65535.65535.65535'], [0x10000, 0, '1.0.0.0']];
    // bus, device, function: pci
    const places = [[0, 0, 0, { bus: 0, device: 0, function: 0 }], [255, 31, 7, { bus: 255, device: 31, function: 7 }],
        [-1, 0, 0, null], [0, -1, 0, null], [0, 0, -1, null]];
    const buffer = info.buffer();
    const decoded = (values) => {
        write(buffer, 488, { ...staged, ...values });
        return info.decode(buffer, 0, true);
    };
    for (const [budget, usage, free, want] of available)
        assert.strictEqual(decoded({ LocalBudgetMiB: budget, LocalUsageMiB: usage, MachineLocalFreeMiB: free }).localAvailableMiB,
            want, `budget ${budget}, usage ${usage}, machine free ${free}`);
    for (const [high, low, want] of versions)
        assert.strictEqual(decoded({ DriverVersionHigh: high, DriverVersionLow: low }).driverVersion, want, `${high}, ${low}`);
    for (const [bus, device, fn, want] of places)
        assert.deepStrictEqual(decoded({ PciBus: bus, PciDevice: device, PciFunction: fn }).pci, want, `${bus}:${device}.${fn}`);
});

test('the record is the header\'s two sizes', () => {
    assert.deepStrictEqual([info.firstSize, info.size], [452, 488]);
});
