'use strict';
// The small app that bundles.test.js bundles: it prints the adapters as
// JSON, or the error's code and message, and then exits 1.
const vramtap = require('vramtap');

try {
    console.log(JSON.stringify(vramtap.adapters()));
} catch (error) {
    console.log(JSON.stringify({ code: error.code, message: error.message }));
    process.exitCode = 1;
}
