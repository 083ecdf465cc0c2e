package vramtap

import (
	"fmt"
	"strings"
	"unicode/utf8"
)

// What no terminal should act on, as ranges of code points: the C0 and C1
// controls and DEL, the bidirectional formatting characters, the zero-width
// ones, and the line and paragraph separators. A copy of vramtap-query's
// table, row for row, which the repository's escapes test holds to it.
var escaped = []struct{ first, last rune }{
	{0x0000, 0x001F},
	{0x007F, 0x009F},
	{0x061C, 0x061C},
	{0x200B, 0x200F},
	{0x2028, 0x202E},
	{0x2066, 0x2069},
	{0xFEFF, 0xFEFF},
}

// Printable gives text as vramtap-query shows an adapter's name, so that a
// name printed to a terminal can neither give it orders nor pass for
// another: every control, bidirectional formatting character, zero-width
// character and line or paragraph separator becomes an escape, C0 and DEL
// \xNN and the rest \uNNNN. A backslash, the rest of UTF-8 and any byte that
// is not UTF-8 stand as they are.
func Printable(text string) string {
	var shown strings.Builder
	for at := 0; at < len(text); {
		r, size := utf8.DecodeRuneInString(text[at:])
		switch {
		case !isEscaped(r) || r == utf8.RuneError:
			shown.WriteString(text[at : at+size])
		case r < 0x80:
			fmt.Fprintf(&shown, `\x%02X`, r)
		default:
			fmt.Fprintf(&shown, `\u%04X`, r)
		}
		at += size
	}
	return shown.String()
}

func isEscaped(r rune) bool {
	for _, e := range escaped {
		if r >= e.first && r <= e.last {
			return true
		}
	}
	return false
}
