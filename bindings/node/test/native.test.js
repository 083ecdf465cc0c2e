'use strict';
// An install made for another platform (double): a copy of the package with
// the real koffi and every native package of koffi's but this platform's, as
// an ordinary install on Linux leaves it. Each call throws
// ERR_VRAMTAP_LOAD_FAILED, naming the missing package and the README's
// recipe, with koffi's own error as the cause.

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test } = require('node:test');

const modules = path.dirname(path.dirname(require.resolve('vramtap/package.json')));
const native = `koffi-win32-${process.arch}`;
const recipe = 'Installing for Windows on another system';

// Outside the installed tree: koffi also requires its native package by name,
// which Node looks for in every node_modules above.
// Nothing in it is loaded, so the test removes it.
function otherPlatformsInstall(root) {
    const copy = path.join(root, 'node_modules');
    fs.cpSync(path.join(modules, 'vramtap'), path.join(copy, 'vramtap'), { recursive: true });
    fs.cpSync(path.join(modules, 'koffi'), path.join(copy, 'koffi'), { recursive: true });
    const others = fs.readdirSync(path.join(modules, '@koromix')).filter((name) => name !== native);
    assert.ok(others.length > 0, 'the install holds koffi\'s native packages for other platforms');
    for (const name of others)
        fs.cpSync(path.join(modules, '@koromix', name), path.join(copy, '@koromix', name), { recursive: true });
    return path.join(copy, 'vramtap');
}

test(`without @koromix/${native}, each call names it, the other platform and the recipe`, (t) => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vramtap-native-'));
    t.after(() => fs.rmSync(root, { recursive: true }));
    const copied = require(otherPlatformsInstall(root));
    for (const call of [() => copied.totals(), () => copied.adapter(0)]) {
        assert.throws(call, (error) => {
            assert.strictEqual(error.code, 'ERR_VRAMTAP_LOAD_FAILED');
            assert.ok(error.cause instanceof Error, 'koffi\'s error is kept');
            assert.match(error.cause.message, /Cannot find the native Koffi module/);
            assert.strictEqual(error.message, `vramtap cannot load koffi: ${error.cause.message} (the package ` +
                `@koromix/${native} is missing: the install was probably made for another platform; ` +
                `see "${recipe}" in vramtap's README)`);
            return true;
        });
    }
});

test('the README that the message names has the recipe', () => {
    const readme = fs.readFileSync(path.join(modules, 'vramtap', 'README.md'), 'utf8');
    assert.ok(readme.split('\n').includes(`## ${recipe}`), `README.md has "## ${recipe}"`);
});
