package vramtap_test

import (
	"fmt"

	"vramtap/bindings/go/vramtap"
)

// The machine's totals, over every adapter.
func ExampleTotalMemory() {
	totals, err := vramtap.TotalMemory()
	if err != nil {
		fmt.Println("vramtap:", err)
		return
	}
	fmt.Printf("%d MiB of video memory, %d MiB in all\n", totals.DedicatedVideoMiB, totals.TotalMiB)
}

// The adapter to run a heavy job on, and how much more of its memory this
// process may use now.
func ExamplePreferred() {
	gpu, ok, err := vramtap.Preferred(vramtap.HighPerformance)
	switch {
	case err != nil:
		fmt.Println("vramtap:", err)
	case !ok:
		fmt.Println("no graphics adapter")
	default:
		fmt.Printf("%s (%s): %d MiB\n", gpu.Description, gpu.Vendor(), gpu.DedicatedVideoMiB)
		if free := gpu.LocalAvailableMiB(); free >= 0 {
			fmt.Printf("this process may use %d MiB of it now\n", free)
		}
	}
}

// Every adapter, with its vendor where vramtap knows it.
func ExampleAdapters() {
	adapters, err := vramtap.Adapters()
	if err != nil {
		fmt.Println("vramtap:", err)
		return
	}
	for _, a := range adapters {
		if !a.Described {
			fmt.Printf("%d: DXGI cannot describe it\n", a.Index)
			continue
		}
		fmt.Printf("%d: %s [%s] %d MiB, LUID %s\n", a.Index, a.Description, a.Vendor(), a.DedicatedVideoMiB, a.LUID)
	}
}
