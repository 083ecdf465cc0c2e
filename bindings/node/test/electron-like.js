'use strict';
// Preloaded with node -r for the Electron-like runs, and so in every worker
// too, which inherits the main thread's options: koffi as in Electron 21 and
// later, whose V8 forbids external ArrayBuffers. koffi.view, koffi's one call
// that makes one, throws there as it does in Electron.

const koffi = require('koffi');

function view() {
    throw new Error('This runtime does not support external buffers');
}
koffi.view = view;
koffi.default.view = view;
