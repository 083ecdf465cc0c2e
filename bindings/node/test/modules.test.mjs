// require and import both find the package and its named exports, on every
// platform; under Windows Node (double) the imported functions answer too.

import assert from 'assert';
import { createRequire } from 'module';
import { test } from 'node:test';
import vramtap, { supported, totals, memory, adapters, adapter, preferred } from 'vramtap';

const required = createRequire(import.meta.url)('vramtap');

test('require and import give the same six exports', () => {
    assert.deepStrictEqual(Object.keys(required), ['supported', 'totals', 'memory', 'adapters', 'adapter', 'preferred']);
    assert.strictEqual(vramtap, required);
    assert.deepStrictEqual([supported, totals, memory, adapters, adapter, preferred],
        [required.supported, required.totals, required.memory, required.adapters, required.adapter, required.preferred]);
});

if (process.env.VRAMTAP_TEST_DXGI === 'double') {
    test('the imported functions answer', () => {
        assert.strictEqual(supported, true);
        assert.strictEqual(memory(7), totals().totalMiB);
        assert.deepStrictEqual(preferred(), adapter(0));
        assert.strictEqual(adapters().length, 4);
    });
}
