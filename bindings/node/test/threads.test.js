'use strict';
// The main thread and four workers share the one binding of the DLL, from
// the very first call on (double). Without the package's lock, two workers
// crash the process.

const assert = require('assert');
const path = require('path');
const { once } = require('events');
const { setTimeout: delay } = require('timers/promises');
const { test } = require('node:test');
const { Worker } = require('worker_threads');
const vramtap = require('vramtap');
const expected = require('./query.js');

const CALLS = 2000; // by each thread
const WORKERS = 4;

// Every kind of call, with what it must answer (as JSON), from vramtap-query
// and the fixture; nothing in this process has asked the DLL yet.
function answers() {
    const adapters = expected.expectedAdapters();
    const rows = [['totals', [], expected.expectedTotals()], ['adapters', [], adapters], ['preferred', [], adapters[0]]];
    for (const mask of [1, 2, 4, 7, -1, 8, 4294967295])
        rows.push(['memory', [mask], expected.expectedMemory(mask)]);
    for (let index = 0; index <= adapters.length; index++)
        rows.push(['adapter', [index], adapters[index] ?? null]);
    for (const [preference, index] of Object.entries(expected.fixture.preferred))
        rows.push(['preferred', [preference], adapters[index]]);
    return rows.map(([name, args, answer]) => [name, args, JSON.stringify(answer)]);
}

// CALLS calls, a different mix for each thread.
function mix(rows, thread) {
    return Array.from({ length: CALLS }, (_, i) => rows[(i * (thread + 3) + thread) % rows.length]);
}

test(`four workers and the main thread, ${CALLS} mixed calls each at once: every answer right`, { timeout: 300000 }, async () => {
    const rows = answers();
    const start = new SharedArrayBuffer(8); // [0] the gate, [1] the workers ready
    const gate = new Int32Array(start);
    const workers = Array.from({ length: WORKERS }, (_, thread) =>
        new Worker(path.join(__dirname, 'caller.js'), { workerData: { calls: mix(rows, thread + 1), start } }));
    const reports = workers.map((worker) => once(worker, 'message'));
    const exits = workers.map((worker) => once(worker, 'exit'));
    while (Atomics.load(gate, 1) < WORKERS)
        await delay(5);
    Atomics.store(gate, 0, 1);
    Atomics.notify(gate, 0);

    let wrong = 0;
    for (const [name, args, answer] of mix(rows, 0))
        wrong += JSON.stringify(vramtap[name](...args)) === answer ? 0 : 1;
    assert.strictEqual(wrong, 0, 'the main thread\'s wrong answers');
    for (const [report] of await Promise.all(reports))
        assert.deepStrictEqual(report, { wrong: 0, first: null });
    for (const [code] of await Promise.all(exits))
        assert.strictEqual(code, 0);
});

test('a worker terminated in the middle of its calls leaves the lock to the others', { timeout: 120000 }, async () => {
    const adapters = expected.expectedAdapters();
    for (let round = 0; round < 10; round++) {
        const worker = new Worker(path.join(__dirname, 'caller.js'), { workerData: { forever: true } });
        await once(worker, 'message');
        await delay(round);
        await worker.terminate();
        assert.deepStrictEqual(vramtap.adapters(), adapters, `round ${round}`);
    }
});

// The lock as the package names it, seen from this test: the word in the
// mapping named for the process and the DLL's module handle. The test takes
// it in the main thread's name, which the workers see alive.
function packageLock() {
    const koffi = require('koffi');
    const kernel32 = koffi.load('kernel32.dll');
    const GetModuleHandleW = kernel32.func('void * __stdcall GetModuleHandleW(const char16_t *name)');
    const OpenFileMappingW = kernel32.func('void * __stdcall OpenFileMappingW(uint32_t access, int inherit, const char16_t *name)');
    const MapViewOfFile = kernel32.func('void * __stdcall MapViewOfFile(void *mapping, uint32_t access, uint32_t high, uint32_t low, uintptr_t size)');
    const GetCurrentThread = kernel32.func('void * __stdcall GetCurrentThread(void)');
    const GetCurrentThreadId = kernel32.func('uint32_t __stdcall GetCurrentThreadId(void)');
    const GetThreadTimes = kernel32.func('int __stdcall GetThreadTimes(void *thread, void *creation, void *exit, void *kernel, void *user)');
    const dll = path.join(path.dirname(require.resolve('vramtap/package.json')), `win32-${process.arch}`, 'vramtap.dll');
    const module = koffi.address(GetModuleHandleW(dll)).toString(16);
    const mapping = OpenFileMappingW(0x0002 /* FILE_MAP_WRITE */, 0, `Local\\vramtap-node-${process.pid}-${module}`);
    assert.ok(mapping, 'the package\'s lock is there to open');
    const word = new BigUint64Array(koffi.view(MapViewOfFile(mapping, 0x0002, 0, 0, 8), 8));
    const times = Buffer.alloc(32);
    assert.ok(GetThreadTimes(GetCurrentThread(), times.subarray(0, 8), times.subarray(8, 16), times.subarray(16, 24),
        times.subarray(24)));
    const name = (BigInt(GetCurrentThreadId()) << 32n) | BigInt(times.readUInt32LE(0));
    return {
        tryAcquire: () => Atomics.compareExchange(word, 0, 0n, name) === 0n,
        release: () => Atomics.store(word, 0, 0n),
    };
}

test('while the lock is held, no worker\'s call gets into the DLL', { timeout: 120000 }, async () => {
    vramtap.totals(); // loads the DLL and makes the lock
    const lock = packageLock();
    const count = new SharedArrayBuffer(4 * WORKERS);
    const workers = Array.from({ length: WORKERS }, (_, i) => new Worker(path.join(__dirname, 'caller.js'),
        { workerData: { forever: true, count: new Int32Array(count, 4 * i, 1) } }));
    try {
        await Promise.all(workers.map((worker) => once(worker, 'message')));
        const answers = new Int32Array(count);
        for (let round = 0; round < 5; round++) {
            while (!lock.tryAcquire())
                await delay(0);
            const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms); // holding the lock
            pause(20); // a worker that answered just before counts its answer
            const before = Array.from(answers);
            pause(200);
            const during = Array.from(answers);
            lock.release();
            assert.deepStrictEqual(during, before, `round ${round}: answers while the lock was held`);
            while (!Array.from(answers).every((n, i) => n > during[i]))
                await delay(1); // every worker answers again
        }
    } finally {
        await Promise.all(workers.map((worker) => worker.terminate()));
    }
});
