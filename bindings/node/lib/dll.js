'use strict';
// Where vramtap.dll of this architecture is, and one function per export.
// The DLL keeps one binding per loaded file, and each export holds the DLL's
// own lock for its call.

const path = require('path');

// Where to look, as { file, from }: the file that VRAMTAP_DLL names, alone,
// when it is set; else win32-<arch>/vramtap.dll in root, the folder of the
// package's root file, which a bundle that inlines the package makes its own
// folder. Nothing above root is looked at: anyone may make a win32-<arch>
// folder there. root is null where the code runs without __dirname (an ESM
// bundle that does not define it), and then only VRAMTAP_DLL is looked at.
function place(root) {
    const named = process.env.VRAMTAP_DLL;
    if (named)
        return { file: named, from: 'VRAMTAP_DLL' };
    if (root === null)
        return null;
    // An Electron app's asar archive cannot hold a DLL that the platform
    // loads: packers unpack it into app.asar.unpacked beside the archive.
    const file = path.join(root, `win32-${process.arch}`, 'vramtap.dll')
        .replace(/([\\/])app\.asar([\\/])/, '$1app.asar.unpacked$2');
    return { file, from: 'beside the package\'s code' };
}

// Loads the DLL through koffi: one function per export but FreeDXGI, which
// the package never calls, as its binding lasts as long as the process.
function open(koffi, file) {
    const library = koffi.load(file);
    return {
        SetupDXGI: library.func('int SetupDXGI(void)'),
        GetMemoryFromDXGI: library.func('int GetMemoryFromDXGI(int mask)'),
        GetAdapterFromDXGI: library.func('int GetAdapterFromDXGI(int index, void *info)'), // a buffer from adapter-info.js
        GetPreferredAdapterFromDXGI: library.func('int GetPreferredAdapterFromDXGI(int preference)'),
    };
}

module.exports = { place, open };
