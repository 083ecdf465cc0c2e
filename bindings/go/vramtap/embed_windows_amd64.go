package vramtap

import _ "embed" // for go:embed

// The package's own vramtap.dll for amd64: the unsigned bytes of the release's
// build, which bindings/go/refresh.sh puts here.
//
//go:embed dll/amd64/vramtap.dll
var embedded []byte
