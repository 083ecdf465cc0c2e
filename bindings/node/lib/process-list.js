'use strict';
// VRAMTAP_PROCESS_LIST and VRAMTAP_PROCESS_INFO of <vramtap/exports.h>, as
// abi.js lays them out: GetProcessesFromDXGI fills a list, which says how
// many processes hold memory on the adapter and what they hold, and an array
// of records, one per process, which decode() turns into the package's
// object.

const { records } = require('./abi.js');

const list = records.VRAMTAP_PROCESS_LIST;
const info = records.VRAMTAP_PROCESS_INFO;
const offsets = (record) => Object.fromEntries(record.fields.map((field) => [field.name, field.offset]));
const listAt = offsets(list);
const infoAt = offsets(info);
const listSize = list.sizes[list.sizes.length - 1];
const stride = info.sizes[info.sizes.length - 1]; // the size of each record of the array
const nameSize = info.fields.find((field) => field.name === 'Name').size;

// The most processes that the package takes a DLL's word for, and so the
// largest room that an answer can make it allocate: far more processes than
// any machine runs with memory on one adapter, and 18 MiB of records, where a
// broken DLL's Count could otherwise ask for gigabytes.
const maxRoom = 1 << 16;

// A buffer for the list, and one with room for that many records.
function buffers(room) {
    return { list: Buffer.alloc(listSize), processes: Buffer.alloc(room * stride), room };
}

// Sets what the DLL reads before a call, and what it always writes after a 0
// to what it never writes: the list's Index to -1, each record's cbSize but
// the first's to 0. The first's is the stride of the array, which the DLL
// overwrites, so it is set before every call.
function prepare({ list: listed, processes, room }) {
    listed.writeUInt32LE(listSize, listAt.cbSize);
    listed.writeInt32LE(-1, listAt.Index);
    for (let record = 0; record < room; record++)
        processes.writeUInt32LE(record === 0 ? stride : 0, record * stride + infoAt.cbSize);
}

// How many processes there are, from a list that a 0 wrote.
function count(space) {
    return space.list.readInt32LE(listAt.Count);
}

// What is unexpected in what a 0 wrote, as a phrase, or null where it has
// what the DLL always writes: the list's size of a version, the index asked
// for, a Count of 0 or more, and each record written, the size of a version.
function unexpectedIn(space, index) {
    const { list: listed, processes, room } = space;
    const cbSize = listed.readUInt32LE(listAt.cbSize);
    if (!list.sizes.includes(cbSize))
        return `a list of ${cbSize} bytes, the size of no version`;
    const written = listed.readInt32LE(listAt.Index);
    if (written !== index)
        return `a list whose Index is ${written}, not ${index}`;
    const processCount = count(space);
    if (processCount < 0 || processCount > maxRoom)
        return `a list whose Count is ${processCount}, not from 0 to ${maxRoom}`;
    for (let record = 0; record < Math.min(processCount, room); record++) {
        const size = processes.readUInt32LE(record * stride + infoAt.cbSize);
        if (!info.sizes.includes(size))
            return `a record ${record} of ${size} bytes, the size of no version`;
    }
    return null;
}

const known = (mib) => mib < 0 ? null : mib;

// What the processes that the caller may not open hold: the machine's figure
// less the listed processes', never below 0, where the machine's is known.
const other = (machine, listed) => machine === null ? null : Math.max(machine - listed, 0);

// The text of a name, up to its NUL, within its field.
function text(buffer, start) {
    const end = buffer.indexOf(0, start);
    return buffer.toString('utf8', start, end < 0 || end > start + nameSize ? start + nameSize : end);
}

// The processes on the adapter at index, from the buffers that a 0 filled
// for all of them (count() within their room).
function decode(space, index) {
    const { list: listed, processes } = space;
    const listing = [];
    for (let record = 0; record < count(space); record++) {
        const at = record * stride;
        listing.push({
            pid: processes.readUInt32LE(at + infoAt.ProcessId),
            name: text(processes, at + infoAt.Name),
            localMiB: processes.readInt32LE(at + infoAt.LocalMiB),
            nonLocalMiB: processes.readInt32LE(at + infoAt.NonLocalMiB),
        });
    }
    const listedLocalMiB = listed.readInt32LE(listAt.ListedLocalMiB);
    const listedNonLocalMiB = listed.readInt32LE(listAt.ListedNonLocalMiB);
    const machineLocalMiB = known(listed.readInt32LE(listAt.MachineLocalMiB));
    const machineNonLocalMiB = known(listed.readInt32LE(listAt.MachineNonLocalMiB));
    return {
        index,
        processes: listing,
        listedLocalMiB,
        listedNonLocalMiB,
        machineLocalMiB,
        machineNonLocalMiB,
        otherLocalMiB: other(machineLocalMiB, listedLocalMiB),
        otherNonLocalMiB: other(machineNonLocalMiB, listedNonLocalMiB),
    };
}

// The answer where the kernel gives no per-process figures for the adapter,
// or DXGI cannot describe it: every figure unknown.
function unknown(index) {
    return {
        index, processes: null, listedLocalMiB: null, listedNonLocalMiB: null, machineLocalMiB: null, machineNonLocalMiB: null,
        otherLocalMiB: null, otherNonLocalMiB: null,
    };
}

module.exports = { list, info, listAt, infoAt, stride, maxRoom, buffers, prepare, count, unexpectedIn, decode, unknown };
