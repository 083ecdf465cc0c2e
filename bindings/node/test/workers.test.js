'use strict';
// Workers one after another, each the only user of the package while it
// runs, under the double's fixture (double). koffi frees the DLL when the
// last worker that loaded it exits, while the DLL still holds DXGI. More
// workers than the double lets factories live at once (MAX_FACTORIES in
// tests/dxgi-double/dxgi_double.cpp, 4) must each answer, and then so must
// the main thread, which loads the package only after them.

const assert = require('assert');
const { test } = require('node:test');
const { Worker } = require('worker_threads');
const expected = require('./query.js');

const WORKERS = 8; // twice the double's live factories

const worker = `
const { parentPort, workerData } = require('worker_threads');
let answer;
try {
    answer = JSON.stringify(require(workerData).totals());
} catch (error) {
    answer = \`\${error.code}: \${error.message}\`;
}
parentPort.postMessage(answer);
`;

// What a worker posts, and its exit code; a worker that exits without a
// word gives undefined.
function runWorker() {
    return new Promise((resolve, reject) => {
        let answer;
        const thread = new Worker(worker, { eval: true, workerData: require.resolve('vramtap') });
        thread.on('message', (message) => { answer = message; });
        thread.on('error', reject);
        thread.on('exit', (code) => resolve({ answer, code }));
    });
}

test(`${WORKERS} workers one after another, then the main thread, each the package's only user: every one answers`,
    async () => {
        const totals = JSON.stringify(expected.expectedTotals());
        for (let i = 1; i <= WORKERS; i++)
            assert.deepStrictEqual(await runWorker(), { answer: totals, code: 0 }, `worker ${i} of ${WORKERS}`);
        assert.strictEqual(JSON.stringify(require('vramtap').totals()), totals, 'the main thread, after them');
    });
