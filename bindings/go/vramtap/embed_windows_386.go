package vramtap

import _ "embed" // for go:embed

// The package's own vramtap.dll for 386: the unsigned bytes of the release's
// build, which bindings/go/refresh.sh puts here.
//
//go:embed dll/386/vramtap.dll
var embedded []byte
