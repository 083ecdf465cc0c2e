'use strict';
// The app of bundle-app.js, bundled by test.sh with each recipe of
// docs/node.md (esbuild to CommonJS and to ESM, and webpack), run as its
// user runs it (double): in dist/ beside the copied win32-<arch> folders,
// and in bare/, without them, with VRAMTAP_DLL and with neither.

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const expected = require('./query.js');

const bundles = [['esbuild-cjs', 'app.js'], ['esbuild-esm', 'app.mjs'], ['webpack', 'app.js']];
const dll = path.join(path.dirname(require.resolve('vramtap/package.json')), `win32-${process.arch}`, 'vramtap.dll');
const advice = `; copy the package's win32-${process.arch} folder beside the bundle, or set VRAMTAP_DLL to the DLL's absolute path`;

// Runs a bundle with VRAMTAP_DLL set to named, or unset: its exit code and
// what it printed, and nothing on standard error but where koffi is told to
// load a file that is no DLL, of which it speaks there itself.
function runBundle(file, named, quiet = true) {
    const env = { ...process.env };
    delete env.VRAMTAP_DLL;
    if (named !== undefined)
        env.VRAMTAP_DLL = named;
    const run = expected.run(process.execPath, [file], { env });
    if (quiet)
        assert.strictEqual(run.stderr, '');
    return { status: run.status, printed: JSON.parse(run.stdout) };
}

for (const [name, main] of bundles) {
    test(`the ${name} bundle finds its DLL beside it, or by VRAMTAP_DLL, and says what to do without either`, () => {
        const folder = path.join(__dirname, '..', 'bundles', name);
        const copied = path.join(folder, 'dist', main);
        const bare = path.join(folder, 'bare', main);
        assert.ok(fs.existsSync(path.join(folder, 'dist', `win32-${process.arch}`, 'vramtap.dll')));
        assert.ok(!fs.existsSync(path.join(folder, 'bare', `win32-${process.arch}`)));
        const adapters = JSON.parse(JSON.stringify(expected.expectedAdapters()));
        const error = (message) => ({ status: 1, printed: { code: 'ERR_VRAMTAP_LOAD_FAILED', message } });
        const ways = [
            ['copied', copied, undefined, { status: 0, printed: adapters }],
            ['VRAMTAP_DLL', bare, dll, { status: 0, printed: adapters }],
            ['neither', bare, undefined, error(`vramtap finds no vramtap.dll: looked at ${path.join(path.dirname(bare),
                `win32-${process.arch}`, 'vramtap.dll')} (beside the package's code)${advice}`)],
            ['a relative VRAMTAP_DLL', copied, 'vramtap.dll', error('VRAMTAP_DLL must be an absolute path, X:\\... or \\\\server\\share\\..., not \'vramtap.dll\'')],
        ];
        for (const [way, file, named, outcome] of ways)
            assert.deepStrictEqual(runBundle(file, named), outcome, way);
        const notDll = runBundle(bare, copied, false);
        assert.strictEqual(notDll.status, 1, 'a VRAMTAP_DLL that is no DLL');
        assert.strictEqual(notDll.printed.code, 'ERR_VRAMTAP_LOAD_FAILED');
        assert.ok(notDll.printed.message.startsWith(`vramtap cannot load ${copied}: `), notDll.printed.message);
    });
}
