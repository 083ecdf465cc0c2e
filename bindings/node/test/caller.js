'use strict';
// A worker of threads.test.js. With workerData.calls it waits for the start,
// makes those calls and posts how many answers were wrong; with
// workerData.forever it posts once after its first answer, then asks for the
// adapters until it is terminated, counting its answers in workerData.count.

const { parentPort, workerData } = require('worker_threads');
const vramtap = require('vramtap');

if (workerData.forever) {
    const answers = workerData.count ?? new Int32Array(1);
    vramtap.adapters();
    parentPort.postMessage('answering');
    for (;;) {
        vramtap.adapters();
        Atomics.add(answers, 0, 1);
    }
}

const { calls, start } = workerData;
const gate = new Int32Array(start);
Atomics.add(gate, 1, 1); // ready
Atomics.wait(gate, 0, 0); // until the main thread opens the gate
let wrong = 0;
let first = null;
for (const [name, args, answer] of calls) {
    const got = JSON.stringify(vramtap[name](...args));
    if (got !== answer) {
        wrong++;
        first ??= `${name}(${args.join(', ')}) gave ${got}, not ${answer}`;
    }
}
parentPort.postMessage({ wrong, first });
