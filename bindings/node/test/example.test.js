'use strict';
// The five-line example of the package's README and of docs/node.md, run as
// a user runs it (double), prints what they show, and the totals it prints
// are vramtap-query --json's.

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const expected = require('./query.js');

// The first ```js block of a document that requires the package, and the ```text block after it.
function example(file) {
    const text = fs.readFileSync(file, 'utf8').replace(/\r\n/g, '\n');
    const found = /```js\n(const vramtap = require\('vramtap'\);\n[^`]*)```\n[\s\S]*?```text\n([^`]*)```/.exec(text);
    assert.ok(found, `${file} shows the example and what it prints`);
    return { code: found[1], output: found[2] };
}

const documents = [path.join(path.dirname(require.resolve('vramtap/package.json')), 'README.md'), path.join(__dirname, 'node.md')];

test('the README and docs/node.md show one example of five lines, which prints what they show', () => {
    const [readme, page] = documents.map(example);
    assert.deepStrictEqual(page, readme);
    assert.strictEqual(readme.code.split('\n').length - 1, 5);
    const file = path.join(fs.mkdtempSync(path.join(__dirname, 'example-')), 'example.js');
    fs.writeFileSync(file, readme.code);
    const run = expected.run(process.execPath, [file]);
    assert.strictEqual(run.stderr, '');
    assert.strictEqual(run.status, 0);
    assert.strictEqual(run.stdout, readme.output);
    const totals = expected.expectedTotals();
    for (const [name, mib] of Object.entries(totals))
        assert.match(run.stdout, new RegExp(`^  ${name}: ${mib},?$`, 'm'));
});
