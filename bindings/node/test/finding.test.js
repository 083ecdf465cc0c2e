'use strict';
// Where a copy of the package finds its DLL (double): VRAMTAP_DLL alone when
// it is set, else win32-<arch>/vramtap.dll beside the package's root file,
// with app.asar taken as app.asar.unpacked; and the errors that name what was
// looked for, or what could not be loaded and why. Each copy is a module of
// its own, which reads VRAMTAP_DLL at its first call.

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const { inspect } = require('util');
const vramtap = require('vramtap');

const installed = path.dirname(require.resolve('vramtap/package.json'));
const dll = path.join(installed, `win32-${process.arch}`, 'vramtap.dll');
const notDll = path.join(__dirname, 'finding.test.js');
const missing = path.join(installed, 'win32-none', 'vramtap.dll');
const asar = ' (unpack vramtap and koffi from the asar archive)';
// VRAMTAP_DLL's forms of one path, and names without an extension: a folder
// that Windows would read as the vramtap.dll beside it, and that DLL itself.
const drive = dll.slice(0, 2);
const bare = fs.mkdtempSync(path.join(__dirname, 'finding-bare-'));
fs.copyFileSync(dll, path.join(bare, 'vramtap.dll'));
fs.copyFileSync(dll, path.join(bare, 'copy'));
fs.mkdirSync(path.join(bare, 'vramtap'));
fs.mkdirSync(path.join(bare, 'folder.dll'));
const others = ['ia32', 'x64', 'arm64'].filter((arch) => arch !== process.arch);
const absolutely = (file) => `VRAMTAP_DLL must be an absolute path, X:\\... or \\\\server\\share\\..., not ${inspect(file)}`;
const extension = (file) => 'VRAMTAP_DLL must name a file with an extension, as Windows adds .dll to a name without one, ' +
    `not ${inspect(file)}`;
const advice = `; copy the package's win32-${process.arch} folder beside the bundle, or set VRAMTAP_DLL to the DLL's absolute path`;
const beside = (copy) => path.join(copy, `win32-${process.arch}`, 'vramtap.dll');
const unpacked = (copy) => beside(copy.replace('app.asar', 'app.asar.unpacked'));

// A copy of the installed package in folder/node_modules/vramtap: with or
// without its DLLs, with a file that is no DLL in their place, with the
// whole package unpacked beside folder, an app.asar, as packers leave it, or
// with a koffi of its own that throws this message when it is loaded.
function copyPackage(folder, { dlls, junk, unpacked, koffi }) {
    const copy = path.join(folder, 'node_modules', 'vramtap');
    if (unpacked)
        fs.cpSync(installed, copy.replace('app.asar', 'app.asar.unpacked'), { recursive: true });
    // Left in place: a loaded DLL cannot be removed, and test.sh installs afresh each time.
    fs.cpSync(installed, copy, { recursive: true, filter: (file) => dlls || !/win32-/.test(path.relative(installed, file)) });
    if (junk) {
        fs.mkdirSync(path.dirname(beside(copy)));
        fs.copyFileSync(notDll, beside(copy));
    }
    if (koffi) {
        const broken = path.join(folder, 'node_modules', 'koffi');
        fs.mkdirSync(broken);
        fs.writeFileSync(path.join(broken, 'package.json'), '{"name": "koffi", "main": "index.js"}\n');
        fs.writeFileSync(path.join(broken, 'index.js'), `throw new Error(${JSON.stringify(koffi)});\n`);
    }
    return copy;
}

// What the copy holds, where it lies, VRAMTAP_DLL (undefined: unset), and what
// its calls must do: answer as the installed package does (the DLL they load
// named by the function), or throw ERR_VRAMTAP_LOAD_FAILED with this message,
// and where the error has a cause, the start of the message before it.
const cases = [
    ['its DLL beside it', { dlls: true }, 'plain', undefined, { loads: beside }],
    ['its DLL in app.asar.unpacked', { dlls: false, unpacked: true }, 'app.asar', undefined, { loads: unpacked }],
    ['no DLL, but VRAMTAP_DLL', { dlls: false }, 'plain', dll, { loads: () => dll }],
    ['its DLL, and VRAMTAP_DLL empty, which counts as unset', { dlls: true }, 'plain', '', { loads: beside }],
    ['no DLL', { dlls: false }, 'plain', undefined,
        { message: (copy) => `vramtap finds no vramtap.dll: looked at ${beside(copy)} (beside the package's code)${advice}` }],
    ['no DLL, in app.asar', { dlls: false }, 'app.asar', undefined,
        { message: (copy) => `vramtap finds no vramtap.dll: looked at ${unpacked(copy)} (beside the package's code)${advice}${asar}` }],
    ['its DLL, and VRAMTAP_DLL naming a missing file: no falling back', { dlls: true }, 'plain', missing,
        { message: () => `vramtap finds no vramtap.dll: looked at ${missing} (VRAMTAP_DLL)${advice}` }],
    ...[`win32-${process.arch}\\vramtap.dll`, dll.slice(2), drive + path.relative(process.cwd(), dll), `\\\\?\\${dll}`,
        `\\\\.\\${dll}`].map((named) => [`its DLL, and VRAMTAP_DLL ${inspect(named)}, not absolute`, { dlls: true }, 'plain',
        named, { message: () => absolutely(named) }]),
    ['no DLL, and VRAMTAP_DLL with forward slashes', { dlls: false }, 'plain', dll.replace(/\\/g, '/'), { loads: () => dll }],
    ['its DLL, and VRAMTAP_DLL naming a folder without an extension, beside a vramtap.dll', { dlls: true }, 'plain',
        path.join(bare, 'vramtap'), { message: () => extension(path.join(bare, 'vramtap')) }],
    ['its DLL, and VRAMTAP_DLL naming a DLL without an extension', { dlls: true }, 'plain', path.join(bare, 'copy'),
        { message: () => extension(path.join(bare, 'copy')) }],
    ['its DLL, and VRAMTAP_DLL naming a folder', { dlls: true }, 'plain', path.join(bare, 'folder.dll'),
        { message: () => `vramtap finds no vramtap.dll: looked at ${path.join(bare, 'folder.dll')} (VRAMTAP_DLL)${advice}` }],
    ['VRAMTAP_DLL naming a file that is no DLL', { dlls: false }, 'plain', notDll,
        { message: () => `vramtap cannot load ${notDll}: it is not a DLL`, caused: true }],
    ['a file that is no DLL in its place', { junk: true }, 'plain', undefined,
        { message: (copy) => `vramtap cannot load ${beside(copy)}: it is not a DLL`, caused: true }],
    ...others.map((arch) => [`VRAMTAP_DLL naming the DLL for ${arch}`, { dlls: false }, 'plain',
        path.join(installed, `win32-${arch}`, 'vramtap.dll'), {
            message: () => `vramtap cannot load ${path.join(installed, `win32-${arch}`, 'vramtap.dll')}: it is a DLL for ` +
                `${arch}, and this process is ${process.arch}`,
            caused: true,
        }]),
    ['a koffi that cannot load', { dlls: true, koffi: 'koffi has no native module for this platform' }, 'plain', undefined,
        { cause: () => 'vramtap cannot load koffi: ', because: 'koffi has no native module for this platform' }],
    ['a koffi that cannot load, in app.asar', { dlls: false, unpacked: true, koffi: 'koffi has no native module' }, 'app.asar',
        undefined,
        { cause: () => 'vramtap cannot load koffi: ', because: 'koffi has no native module', asar: true }],
];

for (const [holding, contents, folder, named, outcome] of cases) {
    test(`a copy with ${holding}: ${outcome.loads ? 'it answers' : 'each call throws ERR_VRAMTAP_LOAD_FAILED, saying why'}`, () => {
        const copy = copyPackage(path.join(fs.mkdtempSync(path.join(__dirname, 'finding-')), folder === 'plain' ? 'app' : folder),
            contents);
        const copied = require(copy);
        assert.notStrictEqual(copied, vramtap);
        const calls = [() => copied.adapters(), () => copied.adapter(0)];
        if (named === undefined)
            delete process.env.VRAMTAP_DLL;
        else
            process.env.VRAMTAP_DLL = named;
        try {
            if (outcome.loads) {
                assert.deepStrictEqual(calls[0](), vramtap.adapters());
                assert.notStrictEqual(loadedModule(outcome.loads(copy)), null);
                return;
            }
            for (const call of calls) {
                assert.throws(call, (error) => {
                    assert.strictEqual(error.code, 'ERR_VRAMTAP_LOAD_FAILED');
                    assert.doesNotMatch(error.message, /\n/);
                    if (outcome.message) {
                        assert.strictEqual(error.message, outcome.message(copy));
                        // The platform's or koffi's own words.
                        if (outcome.caused)
                            assert.ok(error.cause instanceof Error && error.cause.message.trim() !== '', 'the cause is kept');
                        return true;
                    }
                    assert.ok(error.cause instanceof Error, 'the cause is kept');
                    if (outcome.because)
                        assert.strictEqual(error.cause.message, outcome.because);
                    assert.strictEqual(error.message, outcome.cause(copy) + error.cause.message.replace(/\s+/g, ' ') +
                        (outcome.asar ? asar : ''));
                    assert.ok(error.cause.message.trim() !== '', 'the platform\'s reason is there');
                    return true;
                });
            }
        } finally {
            delete process.env.VRAMTAP_DLL;
        }
    });
}

function loadedModule(name) {
    const koffi = require('koffi');
    const kernel32 = koffi.load('kernel32.dll');
    return kernel32.func('void * __stdcall GetModuleHandleW(const char16_t *name)')(name);
}
