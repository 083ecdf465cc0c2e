// Command totals prints the machine's graphics memory totals as one line of
// JSON, as vramtap-query --json does: the smallest program that uses the
// vramtap package, which the tests build with a plain go build and run
// alone in an empty folder, where only the package's own DLL can answer.
package main

import (
	"fmt"
	"os"

	"vramtap/bindings/go/vramtap"
)

func main() {
	totals, err := vramtap.TotalMemory()
	if err != nil {
		fmt.Fprintln(os.Stderr, "totals:", err)
		os.Exit(1)
	}
	fmt.Printf("{\"dedicated_video_mib\":%d,\"dedicated_system_mib\":%d,\"shared_system_mib\":%d,\"total_mib\":%d}\n",
		totals.DedicatedVideoMiB, totals.DedicatedSystemMiB, totals.SharedSystemMiB, totals.TotalMiB)
}
