'use strict';
// The fast tier: each query of the package against a stand-in for the DLL
// that answers each result code, a value, and an answer that the call cannot
// give, with records of every version, process lists, and a DLL without the
// process call; the decoder held to the record's fields (lib/abi.js); and the
// cases of tests/vectors.json. Runs on any Node, from the source tree, with
// no DLL, koffi or Wine:
//   node --test bindings/node/test/results.test.js

const assert = require('assert');
const path = require('path');
const { describe, test } = require('node:test');
const info = require('../lib/adapter-info.js');
const { vendors } = require('../lib/vendors.js');
const processList = require('../lib/process-list.js');
const { queries } = require('../lib/queries.js');
const { limits } = require('../lib/abi.js');

const { fields, sizes } = info.record;
const [first] = sizes; // what vramtap 1.4 writes

// A record as the DLL writes it, with every field staged; a smaller size
// writes what a DLL of that version writes, and sets cbSize so.
const staged = {
    Index: 0, VendorId: 0x10de, DeviceId: 0x2684, SubSysId: 0x16f11043, Revision: 0xa1, LuidLowPart: 0x1234,
    LuidHighPart: -2, Flags: 0, DedicatedVideoMiB: 24000, DedicatedSystemMiB: 0, SharedSystemMiB: 16000,
    LocalBudgetMiB: 22000, LocalUsageMiB: 1000, NonLocalBudgetMiB: 8000, NonLocalUsageMiB: 10,
    MachineLocalUsageMiB: 3000, MachineLocalFreeMiB: 20500, MachineNonLocalUsageMiB: 200, MachineNonLocalFreeMiB: 7900,
    DriverVersionHigh: 0x001f0020, DriverVersionLow: 0x000f1234, PciBus: 3, PciDevice: 0x1f, PciFunction: 7,
    UnifiedMemory: 0, LocalAvailableMiB: 20400, Description: 'GPU ü',
};
function write(buffer, size, values, junk = 0x5a) {
    buffer.fill(junk, 4); // what the DLL does not write must not be read: by default a positive 0x5a5a5a5a in every int
    buffer.writeUInt32LE(size, info.at.cbSize);
    for (const { name, type, offset } of fields) {
        if (name === 'cbSize' || offset >= size)
            continue;
        if (type === 'char')
            buffer.write(values[name] + '\0', offset, 'utf8');
        else if (type === 'uint32')
            buffer.writeUInt32LE(Number(values[name]), offset);
        else
            buffer.writeInt32LE(Number(values[name]), offset);
    }
}

const described = {
    index: 0, described: true, description: 'GPU ü', vendorId: 0x10de, vendor: 'NVIDIA', deviceId: 0x2684,
    subSysId: 0x16f11043, revision: 0xa1, luid: '0xfffffffe:0x00001234', software: false, remote: false,
    dedicatedVideoMiB: 24000, dedicatedSystemMiB: 0, sharedSystemMiB: 16000, localBudgetMiB: 22000, localUsageMiB: 1000,
    localAvailableMiB: 20400, nonLocalBudgetMiB: 8000, nonLocalUsageMiB: 10, machineLocalUsageMiB: 3000,
    machineLocalFreeMiB: 20500, machineNonLocalUsageMiB: 200, machineNonLocalFreeMiB: 7900,
    driverVersion: '31.32.15.4660', pci: { bus: 3, device: 0x1f, function: 7 }, unifiedMemory: false,
};
// 1.5's record: no answer to how much may be loaded now but the budget left, and no word on the GPU's kind.
const describedSecond = { ...described, localAvailableMiB: 21000, unifiedMemory: null };
const describedFirst = {
    ...describedSecond, machineLocalUsageMiB: null, machineLocalFreeMiB: null, machineNonLocalUsageMiB: null,
    machineNonLocalFreeMiB: null, driverVersion: null, pci: null,
};
const undescribed = Object.fromEntries(Object.keys(described).map((key) => [key, null]));

// Writes each field of a record's layout that values names, by its type.
function put(buffer, layout, values, base = 0) {
    for (const { name, type, offset, size } of layout.fields) {
        if (!Object.hasOwn(values, name))
            continue;
        if (type === 'char')
            buffer.fill(0, base + offset, base + offset + size).write(values[name], base + offset, size, 'utf8');
        else if (type === 'uint32')
            buffer.writeUInt32LE(values[name], base + offset);
        else
            buffer.writeInt32LE(values[name], base + offset);
    }
}

// A process list as the DLL writes it: the list whole, and the first
// min(Count, room) records, each with its name and zero bytes after it.
// listed holds the list's fields by their names in the header, Count the
// records' number unless given (a number, or a function of the room), and
// the records, each with its cbSize a version's unless given.
function writeList(index, { records, ...listed }, room, list, processes) {
    const { list: listLayout, info: infoLayout, stride } = processList;
    const count = typeof listed.Count === 'function' ? listed.Count(room) : listed.Count ?? records.length;
    put(list, listLayout, { cbSize: listLayout.sizes[0], Index: index, ...listed, Count: count });
    for (let i = 0; i < Math.min(count, room); i++)
        put(processes, infoLayout, { cbSize: infoLayout.sizes[0], ...records[i] }, i * stride);
}

// A stand-in DLL whose calls answer from lists, one answer per call, the
// last one again once a list runs out; an adapter's answer is a number, or
// [0, size] for a record written in that size, with [0, size, fields] for
// fields staged otherwise; a process list's a number, or [0, list] for a
// list that writeList() writes. A bare 0 writes nothing. processes: null is
// a DLL without GetProcessesFromDXGI, as before 1.6. counts counts the
// calls, and rooms holds the room of each GetProcessesFromDXGI call.
function standIn({ setup = [0], memory = [0], adapter = [[0, info.size]], preferred = [0], processes = [-4] }) {
    const next = (list, at) => list[Math.min(at, list.length - 1)];
    const counts = { setup: 0, memory: 0, adapter: 0, preferred: 0, processes: 0 };
    const rooms = [];
    const dll = {
        SetupDXGI: () => next(setup, counts.setup++),
        GetMemoryFromDXGI: () => next(memory, counts.memory++),
        GetAdapterFromDXGI: (index, buffer) => {
            assert.strictEqual(buffer.readUInt32LE(0), info.size, 'cbSize is set before each call');
            assert.ok(counts.adapter < 2 * MAX_ADAPTERS, 'a walk ends at the bound'); // rather than hang the tier
            const answer = next(adapter, counts.adapter++);
            if (!Array.isArray(answer))
                return answer;
            write(buffer, answer[1], { ...staged, Index: index, ...answer[2] });
            return answer[0];
        },
        GetPreferredAdapterFromDXGI: () => next(preferred, counts.preferred++),
        GetProcessesFromDXGI: processes && ((index, list, records, room) => {
            const { list: listLayout, info: record, stride } = processList;
            assert.strictEqual(list.readUInt32LE(0), listLayout.sizes[0], 'the list\'s cbSize is set before each call');
            assert.ok(room > 0 && records.length >= room * stride, 'the room is there');
            assert.strictEqual(records.readUInt32LE(0), record.sizes[0], 'the stride, processes[0].cbSize, is set before each call');
            rooms.push(room);
            const answer = next(processes, counts.processes++);
            if (answer === 1)
                list.writeInt32LE(index, processList.listAt.Index);
            if (!Array.isArray(answer))
                return answer;
            writeList(index, answer[1], room, list, records);
            return answer[0];
        }),
    };
    return { counts, rooms, query: queries(dll, info, processList) };
}

const unexpected = (call, answer) => (error) =>
    error.code === 'ERR_VRAMTAP_UNEXPECTED_RESULT' && error.message === `vramtap.dll's ${call} answered ${answer}, which it cannot answer here`;
const unexpectedRecord = (call, what) => (error) =>
    error.code === 'ERR_VRAMTAP_UNEXPECTED_RESULT' && error.message === `vramtap.dll's ${call} answered 0 with ${what}`;
const unexpectedSize = (call, size) => unexpectedRecord(call, `a record of ${size} bytes, the size of no version`);
const pastTheBound = (call, answer) => (error) => error.code === 'ERR_VRAMTAP_UNEXPECTED_RESULT' && error.message ===
    `vramtap.dll's ${call} answered ${answer}, where the library lists at most VRAMTAP_MAX_ADAPTERS (1024) adapters`;
const noDxgi = (error) => error.code === 'ERR_VRAMTAP_NO_DXGI';
const { VRAMTAP_MAX_ADAPTERS: MAX_ADAPTERS } = limits;

// Process lists, as the DLL writes them (writeList()), and as the package
// gives them: three processes, largest first; a name that fills its field
// with no NUL, and one cut at a whole character.
const listed = {
    ListedLocalMiB: 5100, ListedNonLocalMiB: 300, MachineLocalMiB: 6000, MachineNonLocalMiB: 250,
    records: [
        { ProcessId: 4242, Name: 'llama-server.exe', LocalMiB: 4096, NonLocalMiB: 200 },
        { ProcessId: 0x80000010, Name: 'ß'.repeat(129) + 'x', LocalMiB: 1000, NonLocalMiB: 64 },
        { ProcessId: 8, Name: 'Größe 日本 🖥.exe', LocalMiB: 4, NonLocalMiB: 36 },
    ],
};
const listing = {
    index: 0,
    processes: [
        { pid: 4242, name: 'llama-server.exe', localMiB: 4096, nonLocalMiB: 200 },
        { pid: 0x80000010, name: 'ß'.repeat(129) + 'x', localMiB: 1000, nonLocalMiB: 64 },
        { pid: 8, name: 'Größe 日本 🖥.exe', localMiB: 4, nonLocalMiB: 36 },
    ],
    listedLocalMiB: 5100, listedNonLocalMiB: 300, machineLocalMiB: 6000, machineNonLocalMiB: 250,
    otherLocalMiB: 900, otherNonLocalMiB: 0, // the listed figure above the machine's is floored at 0
};
const unknownProcesses = (index) => ({
    index, processes: null, listedLocalMiB: null, listedNonLocalMiB: null, machineLocalMiB: null, machineNonLocalMiB: null,
    otherLocalMiB: null, otherNonLocalMiB: null,
});
// A machine of many processes: more than the first room, each holding 1 MiB.
const many = (count) => Array.from({ length: count }, (_, i) => ({ ProcessId: 4 * (i + 1), Name: `p${i}.exe`, LocalMiB: 1, NonLocalMiB: 0 }));
const manyListed = (count) => ({ ListedLocalMiB: count, ListedNonLocalMiB: 0, MachineLocalMiB: -1, MachineNonLocalMiB: -1, records: many(count) });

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

    [`adapter: 0, ${info.size} bytes`, { adapter: [[0, info.size]] }, (q) => q.adapter(0), described],
    [`adapter: 0, ${first} bytes, as 1.4.0 writes`, { adapter: [[0, first]] }, (q) => q.adapter(0), describedFirst],
    // After a 0 the DLL writes one version's size, a multiple of 4; any other is an answer it cannot give.
    ...[0, first - 1, first + 2, info.size - 2, info.size + 4].map((size) => [`adapter: 0, ${size} bytes, no version's size`,
        { adapter: [[0, size]] }, (q) => q.adapter(2),
        unexpectedSize('GetAdapterFromDXGI(2)', size)]),
    ['adapter: 1, not described', { adapter: [1] }, (q) => q.adapter(5), { ...undescribed, index: 5, described: false }],
    ['adapter: -2, past the last', { adapter: [-2] }, (q) => q.adapter(0), null],
    ['adapter: no factory, then bound', { adapter: [-1, [0, info.size]] }, (q) => q.adapter(0), described],
    ['adapter: SetupDXGI fails', { adapter: [-1], setup: [-1] }, (q) => q.adapter(0), noDxgi],
    ['adapter: -3', { adapter: [-3] }, (q) => q.adapter(0), unexpected('GetAdapterFromDXGI(0)', -3)],
    ['adapter: 2', { adapter: [2] }, (q) => q.adapter(3), unexpected('GetAdapterFromDXGI(3)', 2)],
    ['adapter: -4', { adapter: [-4] }, (q) => q.adapter(0), unexpected('GetAdapterFromDXGI(0)', -4)],
    [`adapter: 0, ${sizes[1]} bytes, as 1.5.0 writes`, { adapter: [[0, sizes[1]]] }, (q) => q.adapter(0), describedSecond],
    // After a 0 the record holds the index asked for: a DLL that writes nothing leaves the -1 set before the call.
    ['adapter: 0, nothing written', { adapter: [0] }, (q) => q.adapter(4),
        unexpectedRecord('GetAdapterFromDXGI(4)', 'a record whose Index is -1, not 4')],
    ['adapter: 0, the record of another index', { adapter: [[0, info.size, { Index: 3 }]] }, (q) => q.adapter(2),
        unexpectedRecord('GetAdapterFromDXGI(2)', 'a record whose Index is 3, not 2')],
    // Before the check, the buffer's bytes from adapter 0 came back as adapter 1.
    ['adapters: 0 with nothing written after the first', { adapter: [[0, info.size], 0] }, (q) => q.adapters(),
        unexpectedRecord('GetAdapterFromDXGI(1)', 'a record whose Index is -1, not 1')],
    // The DLL answers -2 at and past the bound: a walk of one that does not ends there.
    ['adapters: 1 for every index', { adapter: [1] }, (q) => q.adapters(), pastTheBound(`GetAdapterFromDXGI(${MAX_ADAPTERS})`, 1)],
    ['adapters: 0 for every index', { adapter: [[0, info.size]] }, (q) => q.adapters(),
        pastTheBound(`GetAdapterFromDXGI(${MAX_ADAPTERS})`, 0)],
    ['adapters: as many as the bound, then the end', { adapter: [...Array(MAX_ADAPTERS).fill(1), -2] }, (q) => q.adapters().length,
        MAX_ADAPTERS],
    ['adapter: at the bound, 0', { adapter: [[0, info.size]] }, (q) => q.adapter(MAX_ADAPTERS + 5),
        pastTheBound(`GetAdapterFromDXGI(${MAX_ADAPTERS + 5})`, 0)],
    ['adapter: at the bound, -2', { adapter: [-2] }, (q) => q.adapter(MAX_ADAPTERS), null],

    ['adapters: two, then the end', { adapter: [[0, info.size], 1, -2] }, (q) => q.adapters(),
        [described, { ...undescribed, index: 1, described: false }]],
    ['adapters: none', { adapter: [-2] }, (q) => q.adapters(), []],
    // Before the answers were checked, a -3 here was an adapter, and the walk never ended.
    ['adapters: -3 after the first', { adapter: [[0, info.size], -3] }, (q) => q.adapters(), unexpected('GetAdapterFromDXGI(1)', -3)],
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

    ['processes: three, the largest first, and the others\' figures', { processes: [[0, listed]] }, (q) => q.processes(0), listing],
    ['processes: the machine\'s figures unknown, so no others\' figures',
        { processes: [[0, { ...listed, MachineLocalMiB: -1, MachineNonLocalMiB: -1 }]] }, (q) => q.processes(0),
        { ...listing, machineLocalMiB: null, machineNonLocalMiB: null, otherLocalMiB: null, otherNonLocalMiB: null }],
    ['processes: none on the adapter', { processes: [[0, { ...listed, ListedLocalMiB: 0, ListedNonLocalMiB: 0, records: [] }]] },
        (q) => q.processes(3),
        { ...listing, index: 3, processes: [], listedLocalMiB: 0, listedNonLocalMiB: 0, otherLocalMiB: 6000, otherNonLocalMiB: 250 }],
    ['processes: more than the room, then all of them', { processes: [[0, manyListed(150)]] }, (q) => q.processes(1).processes.length,
        150],
    ['processes: -4, no per-process figures', { processes: [-4] }, (q) => q.processes(0), unknownProcesses(0)],
    ['processes: 1, the adapter not described', { processes: [1] }, (q) => q.processes(2), unknownProcesses(2)],
    ['processes: -2, past the last adapter', { processes: [-2] }, (q) => q.processes(4), null],
    ['processes: no factory, then bound', { processes: [-1, [0, listed]] }, (q) => q.processes(0), listing],
    ['processes: SetupDXGI fails', { processes: [-1], setup: [-1] }, (q) => q.processes(0), noDxgi],
    ['processes: -3', { processes: [-3] }, (q) => q.processes(0), unexpected('GetProcessesFromDXGI(0)', -3)],
    ['processes: 2', { processes: [2] }, (q) => q.processes(0), unexpected('GetProcessesFromDXGI(0)', 2)],
    ['processes: -5', { processes: [-5] }, (q) => q.processes(1), unexpected('GetProcessesFromDXGI(1)', -5)],
    ['processes: a DLL without the call (1.5\'s): no figures, and the adapters as before', { processes: null },
        (q) => [q.processes(0), q.processes(99), q.adapter(0)], [unknownProcesses(0), unknownProcesses(99), described]],
    // After a 0 the list holds a version's size, the index asked for and a Count from 0 to 65536, and each record written a version's size.
    ['processes: 0, nothing written', { processes: [0] }, (q) => q.processes(2),
        unexpectedRecord('GetProcessesFromDXGI(2)', 'a list whose Index is -1, not 2')],
    ['processes: 0 with nothing written after a list', { processes: [[0, listed], 0] }, (q) => [q.processes(0), q.processes(0)],
        unexpectedRecord('GetProcessesFromDXGI(0)', 'a list whose Index is -1, not 0')],
    ['processes: 0, the list of another index', { processes: [[0, { ...listed, Index: 1 }]] }, (q) => q.processes(0),
        unexpectedRecord('GetProcessesFromDXGI(0)', 'a list whose Index is 1, not 0')],
    ...[0, 24, 32].map((size) => [`processes: 0, a list of ${size} bytes`, { processes: [[0, { ...listed, cbSize: size }]] },
        (q) => q.processes(0), unexpectedRecord('GetProcessesFromDXGI(0)', `a list of ${size} bytes, the size of no version`)]),
    ...[-1, 65537].map((count) => [`processes: 0, a Count of ${count}`, { processes: [[0, { ...listed, Count: count }]] },
        (q) => q.processes(0), unexpectedRecord('GetProcessesFromDXGI(0)', `a list whose Count is ${count}, not from 0 to 65536`)]),
    ...[0, 272, 280].map((size) => [`processes: 0, a record of ${size} bytes`,
        { processes: [[0, { ...listed, records: [listed.records[0], { ...listed.records[1], cbSize: size }, listed.records[2]] }]] },
        (q) => q.processes(0), unexpectedRecord('GetProcessesFromDXGI(0)', `a record 1 of ${size} bytes, the size of no version`)]),
    ['processes: a name with no NUL, read within its field',
        { processes: [[0, { ...listed, records: [{ ...listed.records[0], Name: 'ab'.repeat(130) }] }]] },
        (q) => q.processes(0).processes[0].name, 'ab'.repeat(130)],
    ['processes: a Count above the room every time', { processes: [[0, { ...manyListed(1000), Count: (room) => room + 1 }]] },
        (q) => q.processes(0), unexpectedRecord('GetProcessesFromDXGI(0)', 'a Count of 263, more than its room of 262, 3 times')],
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

test('processes: asked again with room for twice the Count, which the next call keeps', () => {
    const { query, rooms } = standIn({ processes: [[0, manyListed(150)], [0, manyListed(150)], [0, manyListed(2)]] });
    assert.strictEqual(query.processes(0).processes.length, 150);
    assert.deepStrictEqual(query.processes(0).processes.map(({ pid }) => pid), many(2).map(({ ProcessId }) => ProcessId));
    assert.deepStrictEqual(rooms, [64, 300, 300]);
});

test('processes: the stride, which the DLL overwrites, is set again after a record that lacks it', () => {
    const { query, counts } = standIn({ processes: [[0, { ...listed, records: [{ ...listed.records[0], cbSize: 0 }] }], [0, listed]] });
    assert.throws(() => query.processes(0), unexpectedRecord('GetProcessesFromDXGI(0)', 'a record 0 of 0 bytes, the size of no version'));
    assert.deepStrictEqual(query.processes(0), listing); // the stand-in checks processes[0].cbSize before each call
    assert.strictEqual(counts.processes, 2);
});

test('adapters: a DLL that answers 1 for every index is asked up to the bound, once each', () => {
    const { query, counts } = standIn({ adapter: [1] });
    assert.throws(() => query.adapters(), pastTheBound(`GetAdapterFromDXGI(${MAX_ADAPTERS})`, 1));
    assert.strictEqual(counts.adapter, MAX_ADAPTERS + 1);
});

test('SetupDXGI is called only after -1, and at most three times', () => {
    const once = standIn({ memory: [-1, 5] });
    once.query.memory(7);
    assert.deepStrictEqual(once.counts, { setup: 1, memory: 2, adapter: 0, preferred: 0, processes: 0 });
    const never = standIn({ memory: [-1], setup: [0] });
    assert.throws(() => never.query.memory(7), noDxgi);
    assert.deepStrictEqual(never.counts, { setup: 3, memory: 4, adapter: 0, preferred: 0, processes: 0 });
    const good = standIn({ adapter: [[0, info.size], -2] });
    good.query.totals();
    good.query.adapters();
    assert.strictEqual(good.counts.setup, 0);
});

// The decoder against the record's fields: a record in which every field has
// a value of its own (the unsigned ones past 2^31, the flags both bits)
// decodes, for every version's size, to exactly the members that each field
// of that version gives, and to null for each field of a later version.
const values = Object.fromEntries(fields.map(({ name, type }, i) =>
    [name, type === 'char' ? `GPU ${i} ü` : type === 'uint32' ? 0x80000000 + i : 5000 - 10 * i]));
const { VRAMTAP_ADAPTER_REMOTE: REMOTE, VRAMTAP_ADAPTER_SOFTWARE: SOFTWARE } = fields.find((field) => field.name === 'Flags').bits;
values.Flags = REMOTE | SOFTWARE;
const hex32 = (value) => '0x' + (value >>> 0).toString(16).padStart(8, '0');
const left = (r) => Math.max(r.LocalBudgetMiB - r.LocalUsageMiB, 0);
// Each field, and the members of the adapter that it gives, from the record
// r: each a function, or a pair of them where the member is not null when
// the DLL wrote no such field, the second for that case. A member that
// several fields give is what the last of them gives.
const decodedAs = {
    cbSize: {}, // the version written, which the other fields show
    Index: {}, // the index asked for, which the DLL writes back
    VendorId: { vendorId: (r) => r.VendorId, vendor: (r) => vendors.get(r.VendorId) ?? null },
    DeviceId: { deviceId: (r) => r.DeviceId },
    SubSysId: { subSysId: (r) => r.SubSysId },
    Revision: { revision: (r) => r.Revision },
    LuidLowPart: { luid: (r) => `${hex32(r.LuidHighPart)}:${hex32(r.LuidLowPart)}` },
    LuidHighPart: { luid: (r) => `${hex32(r.LuidHighPart)}:${hex32(r.LuidLowPart)}` },
    Flags: { software: (r) => (r.Flags & SOFTWARE) !== 0, remote: (r) => (r.Flags & REMOTE) !== 0 },
    DedicatedVideoMiB: { dedicatedVideoMiB: (r) => r.DedicatedVideoMiB },
    DedicatedSystemMiB: { dedicatedSystemMiB: (r) => r.DedicatedSystemMiB },
    SharedSystemMiB: { sharedSystemMiB: (r) => r.SharedSystemMiB },
    LocalBudgetMiB: { localBudgetMiB: (r) => r.LocalBudgetMiB, localAvailableMiB: left },
    LocalUsageMiB: { localUsageMiB: (r) => r.LocalUsageMiB, localAvailableMiB: left },
    NonLocalBudgetMiB: { nonLocalBudgetMiB: (r) => r.NonLocalBudgetMiB },
    NonLocalUsageMiB: { nonLocalUsageMiB: (r) => r.NonLocalUsageMiB },
    Description: { description: (r) => r.Description },
    MachineLocalUsageMiB: { machineLocalUsageMiB: (r) => r.MachineLocalUsageMiB },
    MachineLocalFreeMiB: { machineLocalFreeMiB: (r) => r.MachineLocalFreeMiB },
    MachineNonLocalUsageMiB: { machineNonLocalUsageMiB: (r) => r.MachineNonLocalUsageMiB },
    MachineNonLocalFreeMiB: { machineNonLocalFreeMiB: (r) => r.MachineNonLocalFreeMiB },
    DriverVersionHigh: { driverVersion: (r) => driverText(r) },
    DriverVersionLow: { driverVersion: (r) => driverText(r) },
    PciBus: { pci: (r) => ({ bus: r.PciBus, device: r.PciDevice, function: r.PciFunction }) },
    PciDevice: { pci: (r) => ({ bus: r.PciBus, device: r.PciDevice, function: r.PciFunction }) },
    PciFunction: { pci: (r) => ({ bus: r.PciBus, device: r.PciDevice, function: r.PciFunction }) },
    UnifiedMemory: { unifiedMemory: (r) => r.UnifiedMemory !== 0 },
    LocalAvailableMiB: { localAvailableMiB: [(r) => r.LocalAvailableMiB, left] }, // from an older DLL, the budget left alone
};
function driverText(r) {
    return `${r.DriverVersionHigh >>> 16}.${r.DriverVersionHigh & 0xffff}.${r.DriverVersionLow >>> 16}.${r.DriverVersionLow & 0xffff}`;
}

describe('the decoder gives each field of the record, for each version\'s size', () => {
    for (const size of sizes) {
        test(`${size} bytes`, () => {
            const buffer = info.buffer();
            write(buffer, size, values);
            const adapter = info.decode(buffer, 7, true);
            const expected = { index: 7, described: true };
            const owners = {};
            for (const { name, offset } of fields) {
                assert.ok(decodedAs[name], `the test does not say what the field ${name} decodes to`);
                for (const [member, value] of Object.entries(decodedAs[name])) {
                    const [written, unwritten = () => null] = Array.isArray(value) ? value : [value];
                    expected[member] = (offset < size ? written : unwritten)(values);
                    (owners[member] ??= []).push(name);
                }
            }
            for (const member of new Set([...Object.keys(expected), ...Object.keys(adapter)]))
                assert.deepStrictEqual(adapter[member], expected[member],
                    `${(owners[member] ?? ['no field']).join(', ')}: ${member}, from a record with cbSize ${size}`);
        });
    }
});

// Many varied records, as DLLs of each version write them, decoded as adapter(index)
// decodes them, against the table's plain reading (lib/abi.js): each field of
// the version that cbSize names, read by its type at its offset, null where it
// holds the table's unknown value or the DLL wrote no such field, and the
// members made from them, in the package's order. Records repeat, whole or
// with one field changed, for the same index and for others, in two buffers
// in turn, and each answer is overwritten, pci too, before the next: the
// decoder's reused text may follow only the bytes, never a caller.
const { VRAMTAP_ADAPTER_FLAGS_UNKNOWN: FLAGS_UNKNOWN } = fields.find((field) => field.name === 'Flags').bits;
function plainReading(buffer, index) {
    const cbSize = buffer.readUInt32LE(info.at.cbSize);
    const r = {};
    for (const { name, type, offset, size, unknown } of fields) {
        let value = null;
        if (offset < cbSize && type === 'char') {
            const end = buffer.subarray(offset, offset + size).indexOf(0);
            value = buffer.toString('utf8', offset, offset + end);
        } else if (offset < cbSize) {
            value = type === 'uint32' ? buffer.readUInt32LE(offset) : buffer.readInt32LE(offset);
        }
        r[name] = value === unknown ? null : value;
    }
    const flagsKnown = (r.Flags & FLAGS_UNKNOWN) === 0;
    const left = r.LocalBudgetMiB === null || r.LocalUsageMiB === null ? null : Math.max(r.LocalBudgetMiB - r.LocalUsageMiB, 0);
    const driver = r.DriverVersionHigh === null && r.DriverVersionLow === null ? null :
        driverText({ DriverVersionHigh: r.DriverVersionHigh ?? 0, DriverVersionLow: r.DriverVersionLow ?? 0 });
    return {
        index, described: true, description: r.Description, vendorId: r.VendorId, vendor: vendors.get(r.VendorId) ?? null,
        deviceId: r.DeviceId, subSysId: r.SubSysId, revision: r.Revision, luid: `${hex32(r.LuidHighPart)}:${hex32(r.LuidLowPart)}`,
        software: flagsKnown ? (r.Flags & SOFTWARE) !== 0 : null, remote: flagsKnown ? (r.Flags & REMOTE) !== 0 : null,
        dedicatedVideoMiB: r.DedicatedVideoMiB, dedicatedSystemMiB: r.DedicatedSystemMiB, sharedSystemMiB: r.SharedSystemMiB,
        localBudgetMiB: r.LocalBudgetMiB, localUsageMiB: r.LocalUsageMiB,
        localAvailableMiB: cbSize >= sizes[2] ? r.LocalAvailableMiB : left,
        nonLocalBudgetMiB: r.NonLocalBudgetMiB, nonLocalUsageMiB: r.NonLocalUsageMiB,
        machineLocalUsageMiB: r.MachineLocalUsageMiB, machineLocalFreeMiB: r.MachineLocalFreeMiB,
        machineNonLocalUsageMiB: r.MachineNonLocalUsageMiB, machineNonLocalFreeMiB: r.MachineNonLocalFreeMiB,
        driverVersion: driver,
        pci: r.PciBus === null || r.PciDevice === null || r.PciFunction === null ? null :
            { bus: r.PciBus, device: r.PciDevice, function: r.PciFunction },
        unifiedMemory: r.UnifiedMemory === null ? null : r.UnifiedMemory === 1,
    };
}

// A value that the DLL may write in a field: for an int with an unknown, that
// (-1) or 0 or more; the flags' bits; UnifiedMemory -1, 0 or 1; the name's
// UTF-8, up to 387 bytes and a NUL, with junk after it.
const names = ['', 'a', 'vramtap test GPU', 'GPU ü', 'Größe 日本 🖥', 'x'.repeat(387), 'ß'.repeat(193) + 'y',
    'NVIDIA GeForce RTX 4090', 'AMD Radeon(TM) Graphics', 'vramtap test GPV', '\u00ad\u200b\u202e'];
function randomField({ name, type, unknown }, random) {
    const any = () => Math.floor(random() * 2 ** 32);
    const some = () => [0, 1, 7, 128, 2600, 4095, 24576, 2147483647][Math.floor(random() * 8)];
    if (type === 'char')
        return names[Math.floor(random() * names.length)];
    if (name === 'Flags')
        return [0, REMOTE, SOFTWARE, REMOTE | SOFTWARE, FLAGS_UNKNOWN][Math.floor(random() * 5)];
    if (name === 'UnifiedMemory')
        return Math.floor(random() * 3) - 1;
    if (type === 'uint32')
        return random() < 0.3 ? 0 : random() < 0.5 ? any() : some();
    if (name === 'LuidHighPart')
        return any() | 0;
    return unknown !== null && random() < 0.25 ? unknown : random() < 0.5 ? some() : any() >>> 1;
}

test('many varied records decode as the table\'s plain reading says, in its order, whatever a caller did to earlier answers', () => {
    let state = 0x2545f491;
    const random = () => { // xorshift32: the same records on every run
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        return (state >>> 0) / 2 ** 32;
    };
    const buffers = [info.buffer(), info.buffer()];
    const written = new Map(); // index: the last record's values
    for (let n = 0; n < 20000; n++) {
        const index = Math.floor(random() * 6);
        const size = sizes[Math.floor(random() * sizes.length)];
        const earlier = written.get(Math.floor(random() * 6));
        const values = random() < 0.5 && earlier ? { ...earlier } : Object.fromEntries(fields.map((field) => [field.name, randomField(field, random)]));
        if (random() < 0.5) {
            const field = fields[1 + Math.floor(random() * (fields.length - 1))];
            values[field.name] = randomField(field, random);
        }
        values.Index = index;
        written.set(index, values);
        const buffer = buffers[n % 2];
        write(buffer, size, values, Math.floor(random() * 256));
        const adapter = info.decode(buffer, index, true);
        const expected = plainReading(buffer, index);
        assert.deepStrictEqual(Object.keys(adapter), Object.keys(expected), `record ${n}: the members' order`);
        assert.deepStrictEqual(adapter, expected, `record ${n}, of ${size} bytes, index ${index}`);
        for (const key of Object.keys(adapter)) {
            if (adapter.pci !== null && key === 'pci')
                Object.assign(adapter.pci, { bus: -5, device: 'x', function: null });
            else
                adapter[key] = key === 'description' ? 'changed by the caller' : 12345;
        }
    }
    const undescribedAdapter = info.decode(buffers[0], 2, false);
    undescribedAdapter.description = 'changed by the caller';
    assert.deepStrictEqual(info.decode(buffers[0], 2, false), { ...undescribed, index: 2, described: false });
});

// What the package derives from a record: tests/vectors.json, over the staged
// record of the largest version, or of the version that a case's cbSize
// names. The package shows no names.
const vectors = require(path.join(__dirname, '..', '..', '..', 'tests', 'vectors.json'));
const pciOf = (text) => {
    const [bus, device, fn] = text.split(/[:.]/).map((part) => parseInt(part, 16));
    return { bus, device, function: fn };
};
const derived = {
    driverVersion: (adapter) => adapter.driverVersion,
    pci: (adapter, want) => [adapter.pci, want === null ? null : pciOf(want)],
    luid: (adapter) => adapter.luid,
    vendor: (adapter) => adapter.vendor,
    localAvailable: (adapter) => adapter.localAvailableMiB,
    unifiedMemory: (adapter) => adapter.unifiedMemory,
};
test('what each record derives to, as every surface derives it (tests/vectors.json)', () => {
    for (const [kind, cases] of Object.entries(vectors)) {
        if (kind === 'about' || kind === 'printable')
            continue;
        assert.ok(derived[kind], `the test does not say what the package derives for ${kind}`);
        for (const [{ cbSize = info.size, ...values }, want] of cases) {
            const buffer = info.buffer();
            write(buffer, cbSize, { ...staged, ...values });
            const got = derived[kind](info.decode(buffer, 0, true), want);
            const [actual, expected] = Array.isArray(got) ? got : [got, want];
            assert.deepStrictEqual(actual, expected, `${kind}: ${JSON.stringify(values)}`);
        }
    }
});
