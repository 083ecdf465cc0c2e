'use strict';
// A worker of threads.test.js, in one of three roles:
//   calls    waits for the start, makes those calls and posts how they went
//            (callAll, which the main thread makes its own calls with);
//   forever  posts once after its first answer, then asks for the adapters
//            until it is terminated;
//   cycle    the package's DLL, where it binds and frees DXGI through koffi,
//            as another client of the DLL in the process may, until told to
//            stop; it posts once after its first cycle, and at the end how
//            many it made.

const { isMainThread, parentPort, workerData } = require('worker_threads');
const vramtap = require('vramtap');

// Makes each call and compares its answer, as JSON: how many were wrong, the
// first of them, and how many threw ERR_VRAMTAP_NO_DXGI.
function callAll(calls) {
    let wrong = 0;
    let unbound = 0;
    let first = null;
    for (const [name, args, answer] of calls) {
        let got;
        try {
            got = JSON.stringify(vramtap[name](...args));
        } catch (error) {
            if (error.code !== 'ERR_VRAMTAP_NO_DXGI')
                throw error;
            unbound++;
            continue;
        }
        if (got !== answer) {
            wrong++;
            first ??= `${name}(${args.join(', ')}) gave ${got}, not ${answer}`;
        }
    }
    return { wrong, first, unbound };
}

function call({ calls, start }) {
    const gate = new Int32Array(start);
    Atomics.add(gate, 1, 1); // ready
    Atomics.wait(gate, 0, 0); // until the main thread opens the gate
    parentPort.postMessage(callAll(calls));
}

function answerForever() {
    vramtap.adapters();
    parentPort.postMessage('answering');
    for (;;)
        vramtap.adapters();
}

function cycle({ cycle: file, stop }) {
    const dll = require('koffi').load(file);
    const SetupDXGI = dll.func('int SetupDXGI(void)');
    const FreeDXGI = dll.func('int FreeDXGI(void)');
    const stopped = new Int32Array(stop);
    let cycles = 0;
    // The DLL's lock is the platform's SRW lock, which is not fair: a thread
    // that takes it again at once, for a set-up of milliseconds each time,
    // can keep every other thread out for good (under Wine it did). So this
    // client pauses a millisecond between cycles, as one that binds now and
    // then, not in a tight loop.
    do {
        SetupDXGI();
        FreeDXGI();
        if (++cycles === 1)
            parentPort.postMessage('cycling');
    } while (Atomics.wait(stopped, 0, 0, 1) === 'timed-out');
    parentPort.postMessage(cycles);
}

if (isMainThread)
    module.exports = { callAll };
else if (workerData.calls)
    call(workerData);
else if (workerData.forever)
    answerForever();
else
    cycle(workerData);
