'use strict';
// The version of a DLL file, from its version resource: VS_VERSIONINFO is a
// header of three 16-bit words and the key L"VS_VERSION_INFO", padded to 32
// bits, then VS_FIXEDFILEINFO, whose signature is 0xFEEF04BD. No code of the
// DLL runs for it.

const fs = require('fs');

const key = Buffer.from('VS_VERSION_INFO\0', 'utf16le');
const fixedAt = 40; // from the start of VS_VERSIONINFO
const signature = 0xfeef04bd;

// "major.minor.patch", or null where the file has no version resource.
function fileVersion(file) {
    const data = fs.readFileSync(file);
    for (let found = data.indexOf(key); found >= 6; found = data.indexOf(key, found + 1)) {
        const fixed = found - 6 + fixedAt;
        if (fixed + 16 <= data.length && data.readUInt32LE(fixed) === signature) {
            const high = data.readUInt32LE(fixed + 8), low = data.readUInt32LE(fixed + 12); // dwFileVersionMS, LS
            return `${high >>> 16}.${high & 0xffff}.${low >>> 16}`;
        }
    }
    return null;
}

module.exports = { fileVersion };
