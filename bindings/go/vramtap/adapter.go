package vramtap

import (
	"bytes"
	"fmt"
	"unsafe"
)

// LUID is an adapter's locally unique id, which lasts until the next restart
// of the machine or of the adapter's driver.
type LUID struct {
	LowPart  uint32
	HighPart int32
}

// String writes the LUID as vramtap-query does: 0xhhhhhhhh:0xllllllll, the
// high part as its unsigned 32 bits.
func (l LUID) String() string {
	return fmt.Sprintf("0x%08x:0x%08x", uint32(l.HighPart), l.LowPart)
}

// Adapter is one adapter, as DXGI describes it at the moment of the call.
// Sizes are whole MiB. The budgets and usages are this process's: the
// budget is how much it may use before the platform asks it to give memory
// back, the usage what it uses now; each is -1 where the platform cannot say
// (before Windows 10). The local segment group is the memory fastest for
// the GPU, the non-local one the system memory a discrete GPU reaches over
// the bus.
type Adapter struct {
	Index       int  // in DXGI's list
	Described   bool // false: DXGI lists the adapter but cannot describe it; the rest is zero, the budgets -1
	Description string

	VendorID, DeviceID, SubSysID, Revision uint32 // PCI ids, as DXGI reports them
	LUID                                   LUID

	FlagsKnown       bool // false where only DXGI 1.0 was there to ask
	Software, Remote bool // DXGI's adapter flags, false where not known

	DedicatedVideoMiB, DedicatedSystemMiB, SharedSystemMiB int

	LocalBudgetMiB, LocalUsageMiB, NonLocalBudgetMiB, NonLocalUsageMiB int
}

// Vendor is the name of the adapter's vendor, from its vendor id, or "" where
// the id is not one that vramtap knows.
func (a Adapter) Vendor() string {
	return vendors[a.VendorID]
}

// LocalAvailableMiB is how much more of the local segment group this process
// may use now: the budget less the usage, never below 0, or -1 where the
// platform cannot say.
func (a Adapter) LocalAvailableMiB() int {
	if a.LocalBudgetMiB < 0 || a.LocalUsageMiB < 0 {
		return -1
	}
	if a.LocalUsageMiB > a.LocalBudgetMiB {
		return 0
	}
	return a.LocalBudgetMiB - a.LocalUsageMiB
}

// adapterInfo is VRAMTAP_ADAPTER_INFO of <vramtap/exports.h>, the one struct
// of the DLL's ABI: the same 452 bytes on every architecture.
type adapterInfo struct {
	cbSize                                 uint32
	index                                  int32
	vendorID, deviceID, subSysID, revision uint32
	luidLowPart                            uint32
	luidHighPart                           int32
	flags                                  int32
	dedicatedVideoMiB                      int32
	dedicatedSystemMiB                     int32
	sharedSystemMiB                        int32
	localBudgetMiB, localUsageMiB          int32 // this and the next two: -1 where the platform cannot say
	nonLocalBudgetMiB, nonLocalUsageMiB    int32
	description                            [388]byte // UTF-8, always NUL-terminated
}

const adapterInfoSize = 452

// The build fails unless the struct has the DLL's size.
var _ = [1]struct{}{}[unsafe.Sizeof(adapterInfo{})-adapterInfoSize]

const (
	flagRemote   = 1          // VRAMTAP_ADAPTER_REMOTE
	flagSoftware = 2          // VRAMTAP_ADAPTER_SOFTWARE
	flagsUnknown = 0x40000000 // VRAMTAP_ADAPTER_FLAGS_UNKNOWN
)

// undescribed is the adapter at index that DXGI lists but cannot describe.
func undescribed(index int) Adapter {
	return Adapter{Index: index, LocalBudgetMiB: -1, LocalUsageMiB: -1, NonLocalBudgetMiB: -1, NonLocalUsageMiB: -1}
}

// decode is the adapter that GetAdapterFromDXGI described into info.
func (info *adapterInfo) decode() Adapter {
	name := info.description[:]
	if end := bytes.IndexByte(name, 0); end >= 0 {
		name = name[:end]
	}
	known := info.flags&flagsUnknown == 0
	return Adapter{
		Index:              int(info.index),
		Described:          true,
		Description:        string(name),
		VendorID:           info.vendorID,
		DeviceID:           info.deviceID,
		SubSysID:           info.subSysID,
		Revision:           info.revision,
		LUID:               LUID{LowPart: info.luidLowPart, HighPart: info.luidHighPart},
		FlagsKnown:         known,
		Software:           known && info.flags&flagSoftware != 0,
		Remote:             known && info.flags&flagRemote != 0,
		DedicatedVideoMiB:  int(info.dedicatedVideoMiB),
		DedicatedSystemMiB: int(info.dedicatedSystemMiB),
		SharedSystemMiB:    int(info.sharedSystemMiB),
		LocalBudgetMiB:     int(info.localBudgetMiB),
		LocalUsageMiB:      int(info.localUsageMiB),
		NonLocalBudgetMiB:  int(info.nonLocalBudgetMiB),
		NonLocalUsageMiB:   int(info.nonLocalUsageMiB),
	}
}
