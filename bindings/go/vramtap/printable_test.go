package vramtap_test

import (
	"testing"

	"vramtap/bindings/go/vramtap"
)

// Each range's first and last characters are escaped, as vramtap-query
// escapes them; their neighbours, the rest of UTF-8 and bytes that are not
// UTF-8 stand.
func TestPrintable(t *testing.T) {
	cases := []struct{ text, shown string }{
		{"", ""},
		{"plain GPU 日本 🖥 \\x09", "plain GPU 日本 🖥 \\x09"},
		{"\x00\x1f\x20\x7e\x7f", `\x00\x1F` + " ~" + `\x7F`},
		{"\u0080\u009f\u00a0", `\u0080\u009F` + "\u00a0"},
		{"\u061b\u061c\u061d", "\u061b" + `\u061C` + "\u061d"},
		{"\u200a\u200b\u200f\u2010", "\u200a" + `\u200B\u200F` + "\u2010"},
		{"\u2027\u2028\u2029\u202a\u202e\u202f", "\u2027" + `\u2028\u2029\u202A\u202E` + "\u202f"},
		{"\u2065\u2066\u2069\u206a", "\u2065" + `\u2066\u2069` + "\u206a"},
		{"\ufefe\ufeff\uff01", "\ufefe" + `\uFEFF` + "\uff01"},
		{"a\xc2\x9b\xc2b\xffc\ufffd", `a\u009B` + "\xc2b\xffc\ufffd"},
	}
	for _, c := range cases {
		if got := vramtap.Printable(c.text); got != c.shown {
			t.Errorf("Printable(%q) = %q, want %q", c.text, got, c.shown)
		}
	}
}
