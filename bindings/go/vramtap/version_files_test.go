//go:build !windows

package vramtap

import (
	"os"
	"strings"
	"testing"
)

// The embedded DLLs' version resources, read as any file is, from the
// package's folder, where go test runs off Windows.
func TestEmbeddedVersions(t *testing.T) {
	for _, arch := range []string{"386", "amd64", "arm64"} {
		data, err := os.ReadFile("dll/" + arch + "/vramtap.dll")
		if err != nil {
			t.Fatal(err)
		}
		if v, ok := fileVersion(data); !ok || strings.Count(v, ".") != 2 || v == "0.0.0" {
			t.Errorf("dll/%s/vramtap.dll: %q, %v", arch, v, ok)
		}
	}
}
