package vramtap

import (
	"bytes"
	"encoding/binary"
	"fmt"
	"unicode/utf16"
)

// The file version in a DLL's version resource: VS_VERSIONINFO is a header
// of three 16-bit words and the key L"VS_VERSION_INFO", padded to 32 bits,
// then VS_FIXEDFILEINFO, whose signature is 0xFEEF04BD. No code of the DLL
// runs for it.
var versionKey = func() []byte {
	var key []byte
	for _, unit := range utf16.Encode([]rune("VS_VERSION_INFO\x00")) {
		key = binary.LittleEndian.AppendUint16(key, unit)
	}
	return key
}()

const (
	fixedInfoAt        = 40 // from the start of VS_VERSIONINFO
	fixedInfoSignature = 0xfeef04bd
)

// fileVersion is "major.minor.patch" from the version resource in data, a
// DLL's bytes; ok is false where it has none.
func fileVersion(data []byte) (version string, ok bool) {
	for from := 0; ; {
		found := bytes.Index(data[from:], versionKey)
		if found < 0 {
			return "", false
		}
		found += from
		fixed := found - 6 + fixedInfoAt
		if found >= 6 && fixed+16 <= len(data) && binary.LittleEndian.Uint32(data[fixed:]) == fixedInfoSignature {
			high, low := binary.LittleEndian.Uint32(data[fixed+8:]), binary.LittleEndian.Uint32(data[fixed+12:])
			return fmt.Sprintf("%d.%d.%d", high>>16, high&0xffff, low>>16), true
		}
		from = found + 1
	}
}
