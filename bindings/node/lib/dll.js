'use strict';
// vramtap.dll of this architecture, from the package's own folder, and one
// function per export. The DLL keeps one binding per loaded file, and each
// export holds the DLL's own lock for its call.

const path = require('path');

// An Electron app's asar archive cannot hold a DLL that the platform loads:
// packers unpack it into app.asar.unpacked beside the archive.
const file = path
    .join(__dirname, '..', `win32-${process.arch}`, 'vramtap.dll')
    .replace(/([\\/])app\.asar([\\/])/, '$1app.asar.unpacked$2');

// Loads the DLL through koffi: one function per export but FreeDXGI, which
// the package never calls, as its binding lasts as long as the process.
function open(koffi) {
    const library = koffi.load(file);
    return {
        SetupDXGI: library.func('int SetupDXGI(void)'),
        GetMemoryFromDXGI: library.func('int GetMemoryFromDXGI(int mask)'),
        GetAdapterFromDXGI: library.func('int GetAdapterFromDXGI(int index, void *info)'), // a buffer from adapter-info.js
        GetPreferredAdapterFromDXGI: library.func('int GetPreferredAdapterFromDXGI(int preference)'),
    };
}

module.exports = { file, open };
