package vramtap

// The fast tier: each query against a stand-in for the DLL that answers
// each result code, a value, and an answer that the call cannot give, with
// records of both versions. Runs on any platform: go test ./...

import (
	"encoding/binary"
	"errors"
	"reflect"
	"testing"
)

// staged is a record as the DLL writes it, every field set.
var staged = adapterInfo{
	cbSize: adapterInfoSize, vendorID: 0x10DE, deviceID: 0x2684, subSysID: 0x16F11043, revision: 0xA1,
	luidLowPart: 0x1234, luidHighPart: -2, dedicatedVideoMiB: 24000, sharedSystemMiB: 16000,
	localBudgetMiB: 22000, localUsageMiB: 1000, nonLocalBudgetMiB: 8000, nonLocalUsageMiB: 10,
	machineLocalUsageMiB: 3000, machineLocalFreeMiB: 20500, machineNonLocalUsageMiB: 200, machineNonLocalFreeMiB: 7900,
	driverVersionHigh: 0x001F0020, driverVersionLow: 0x000F1234, pciBus: 3, pciDevice: 0x1F, pciFunction: 7,
}

// written is staged as a DLL writes it for index, in size bytes: 452 is what
// vramtap 1.4 writes, and the rest keeps what the caller left there.
func written(info *adapterInfo, index int32, size uint32) {
	left := *info
	*info = staged
	info.index = index
	copy(info.description[:], "GPU ü\x00")
	if size == adapterInfoSize1 {
		info.machineLocalUsageMiB, info.machineLocalFreeMiB = left.machineLocalUsageMiB, left.machineLocalFreeMiB
		info.machineNonLocalUsageMiB, info.machineNonLocalFreeMiB = left.machineNonLocalUsageMiB, left.machineNonLocalFreeMiB
		info.driverVersionHigh, info.driverVersionLow = left.driverVersionHigh, left.driverVersionLow
		info.pciBus, info.pciDevice, info.pciFunction = left.pciBus, left.pciDevice, left.pciFunction
	}
	info.cbSize = size
}

var described = Adapter{
	Index: 0, Described: true, Description: "GPU ü", VendorID: 0x10DE, DeviceID: 0x2684, SubSysID: 0x16F11043,
	Revision: 0xA1, LUID: LUID{LowPart: 0x1234, HighPart: -2}, FlagsKnown: true, DedicatedVideoMiB: 24000,
	SharedSystemMiB: 16000, LocalBudgetMiB: 22000, LocalUsageMiB: 1000, NonLocalBudgetMiB: 8000, NonLocalUsageMiB: 10,
	MachineLocalUsageMiB: 3000, MachineLocalFreeMiB: 20500, MachineNonLocalUsageMiB: 200, MachineNonLocalFreeMiB: 7900,
	DriverVersion: DriverVersion{High: 0x001F0020, Low: 0x000F1234}, PCI: PCIAddress{Bus: 3, Device: 0x1F, Function: 7},
	PCIKnown: true,
}

func described452() Adapter {
	a := described
	a.MachineLocalUsageMiB, a.MachineLocalFreeMiB, a.MachineNonLocalUsageMiB, a.MachineNonLocalFreeMiB = -1, -1, -1, -1
	a.DriverVersion, a.PCI, a.PCIKnown = DriverVersion{}, PCIAddress{}, false
	return a
}

// An adapter's answer: a result code, with a record of size bytes where size is not 0.
type answer struct {
	result int32
	size   uint32
}

// standIn answers from lists, one answer per call, the last one again once
// a list runs out; it counts SetupDXGI. An empty list answers 0.
type standIn struct {
	setup, memory, preferred []int32
	adapter                  []answer
	setups                   int
	t                        *testing.T
}

func next[T any](list []T, at *int) T {
	var zero T
	i := *at
	*at++
	if len(list) == 0 {
		return zero
	}
	if i >= len(list) {
		i = len(list) - 1
	}
	return list[i]
}

func (s *standIn) calls() calls {
	var memories, adapters, preferences int
	return calls{
		setup:  func() int32 { return next(s.setup, &s.setups) },
		memory: func(int32) int32 { return next(s.memory, &memories) },
		adapter: func(index int32, info *adapterInfo) int32 {
			if info.cbSize != adapterInfoSize {
				s.t.Errorf("cbSize %d before the call", info.cbSize)
			}
			a := next(s.adapter, &adapters)
			if a.size != 0 {
				info.machineLocalFreeMiB = 0x5a5a // what the DLL does not write must not be read
				written(info, index, a.size)
			}
			return a.result
		},
		preferred: func(int32) int32 { return next(s.preferred, &preferences) },
	}
}

// wantError is the error a row must give, by what it wraps and its text; nil for none.
type wantError struct {
	is   error
	text string
}

func TestResults(t *testing.T) {
	unexpectedError := func(text string) *wantError {
		return &wantError{ErrUnexpectedResult, "vramtap: unexpected result: vramtap.dll's " + text}
	}
	noDXGI := &wantError{ErrNoDXGI, ErrNoDXGI.Error()}
	notOK := false
	notDescribed := func(index int) Adapter { return undescribed(index) }
	cases := []struct {
		name  string
		dll   standIn
		query func(c calls) (interface{}, error)
		want  interface{}
		err   *wantError
	}{
		{"memory: a total", standIn{memory: []int32{8510}}, memoryQuery(7), 8510, nil},
		{"memory: no factory, then bound", standIn{memory: []int32{-1, 42}}, memoryQuery(7), 42, nil},
		{"memory: SetupDXGI fails", standIn{memory: []int32{-1}, setup: []int32{-1}}, memoryQuery(7), 0, noDXGI},
		{"memory: no factory after three bindings", standIn{memory: []int32{-1}}, memoryQuery(7), 0, noDXGI},
		{"memory: SetupDXGI answers 2", standIn{memory: []int32{-1}, setup: []int32{2}}, memoryQuery(7), 0,
			unexpectedError("SetupDXGI() answered 2")},
		{"memory: -2", standIn{memory: []int32{-2}}, memoryQuery(1), 0, unexpectedError("GetMemoryFromDXGI(1) answered -2")},
		{"memory: -3", standIn{memory: []int32{-3}}, memoryQuery(1), 0, unexpectedError("GetMemoryFromDXGI(1) answered -3")},

		{"adapter: 0, 488 bytes", standIn{adapter: []answer{{0, 488}}}, adapterQuery(0), described, nil},
		{"adapter: 0, 452 bytes, as 1.4.0 writes", standIn{adapter: []answer{{0, 452}}}, adapterQuery(0), described452(), nil},
		{"adapter: 1, not described", standIn{adapter: []answer{{1, 0}}}, adapterQuery(5), notDescribed(5), nil},
		{"adapter: -2, past the last", standIn{adapter: []answer{{-2, 0}}}, adapterQuery(0), notOK, nil},
		{"adapter: no factory, then bound", standIn{adapter: []answer{{-1, 0}, {0, 488}}}, adapterQuery(0), described, nil},
		{"adapter: SetupDXGI fails", standIn{adapter: []answer{{-1, 0}}, setup: []int32{-1}}, adapterQuery(0), nil, noDXGI},
		{"adapter: -3", standIn{adapter: []answer{{-3, 0}}}, adapterQuery(0), nil,
			unexpectedError("GetAdapterFromDXGI(0) answered -3")},
		{"adapter: 2", standIn{adapter: []answer{{2, 0}}}, adapterQuery(3), nil,
			unexpectedError("GetAdapterFromDXGI(3) answered 2")},
		{"adapter: -4", standIn{adapter: []answer{{-4, 0}}}, adapterQuery(0), nil,
			unexpectedError("GetAdapterFromDXGI(0) answered -4")},

		{"preferred: index 3", standIn{preferred: []int32{3}}, preferredQuery(2), int32(3), nil},
		{"preferred: -2, no adapter", standIn{preferred: []int32{-2}}, preferredQuery(2), notOK, nil},
		{"preferred: no factory, then bound", standIn{preferred: []int32{-1, 1}}, preferredQuery(1), int32(1), nil},
		{"preferred: SetupDXGI fails", standIn{preferred: []int32{-1}, setup: []int32{-1}}, preferredQuery(0), nil, noDXGI},
		{"preferred: -3", standIn{preferred: []int32{-3}}, preferredQuery(2), nil,
			unexpectedError("GetPreferredAdapterFromDXGI(2) answered -3")},
		{"preferred: -5", standIn{preferred: []int32{-5}}, preferredQuery(0), nil,
			unexpectedError("GetPreferredAdapterFromDXGI(0) answered -5")},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			c.dll.t = t
			got, err := c.query(c.dll.calls())
			switch {
			case c.err == nil && err != nil:
				t.Fatalf("error %v", err)
			case c.err != nil && (!errors.Is(err, c.err.is) || err.Error() != c.err.text):
				t.Fatalf("error %v, want %q", err, c.err.text)
			case c.err == nil && !reflect.DeepEqual(got, c.want):
				t.Fatalf("%+v\nwant %+v", got, c.want)
			}
		})
	}
}

func memoryQuery(mask int32) func(c calls) (interface{}, error) {
	return func(c calls) (interface{}, error) { return c.memoryOf(mask) }
}

// adapterQuery gives the adapter, or false where there is none.
func adapterQuery(index int32) func(c calls) (interface{}, error) {
	return func(c calls) (interface{}, error) {
		a, ok, err := c.adapterAt(index)
		if !ok {
			return false, err
		}
		return a, err
	}
}

// preferredQuery gives the index, or false where there is none.
func preferredQuery(preference int32) func(c calls) (interface{}, error) {
	return func(c calls) (interface{}, error) {
		index, ok, err := c.preferredIndex(preference)
		if !ok {
			return false, err
		}
		return index, err
	}
}

func TestSetupOnlyAfterNoFactory(t *testing.T) {
	once := &standIn{memory: []int32{-1, 5}, t: t}
	if mib, err := once.calls().memoryOf(7); mib != 5 || err != nil || once.setups != 1 {
		t.Errorf("%d, %v after %d SetupDXGI; want 5 after 1", mib, err, once.setups)
	}
	never := &standIn{memory: []int32{-1}, t: t}
	if _, err := never.calls().memoryOf(7); err != ErrNoDXGI || never.setups != 3 {
		t.Errorf("%v after %d SetupDXGI; want ErrNoDXGI after 3", err, never.setups)
	}
	good := &standIn{adapter: []answer{{0, 488}}, t: t}
	if _, _, err := good.calls().adapterAt(0); err != nil || good.setups != 0 {
		t.Errorf("%v after %d SetupDXGI; want none", err, good.setups)
	}
}

func TestDecodedFigures(t *testing.T) {
	// budget, usage, machine free: LocalAvailableMiB
	for _, c := range [][4]int32{
		{2900, 300, 4000, 2600}, {2900, 300, 1000, 1000}, {2900, 300, -1, 2600}, {-1, 300, 1000, 1000},
		{2900, -1, 1000, 1000}, {-1, -1, -1, -1}, {100, 4000, 500, 0}, {100, 4000, -1, 0}, {-1, -1, 0, 0},
		{2147483647, 0, 2147483647, 2147483647},
	} {
		info := staged
		info.localBudgetMiB, info.localUsageMiB, info.machineLocalFreeMiB = c[0], c[1], c[2]
		if got := info.decode().LocalAvailableMiB(); got != int(c[3]) {
			t.Errorf("budget %d, usage %d, machine free %d: %d, want %d", c[0], c[1], c[2], got, c[3])
		}
	}
	// high, low: the driver version
	for _, c := range []struct {
		high, low uint32
		want      string
	}{{0, 0, "unknown"}, {0, 1, "0.0.0.1"}, {0xFFFFFFFF, 0xFFFFFFFF, "65535.65535.65535.65535"}, {0x10000, 0, "1.0.0.0"}} {
		info := staged
		info.driverVersionHigh, info.driverVersionLow = c.high, c.low
		if v := info.decode().DriverVersion; v.String() != c.want || v.Known() != (c.want != "unknown") {
			t.Errorf("0x%X, 0x%X: %s, known %v; want %s", c.high, c.low, v, v.Known(), c.want)
		}
	}
	// bus, device, function: the PCI place
	for _, c := range []struct {
		bus, device, function int32
		want                  string
	}{{0, 0, 0, "00:00.0"}, {255, 31, 7, "ff:1f.7"}, {256, 0, 0, "100:00.0"}, {-1, 0, 0, ""}, {0, -1, 0, ""}, {0, 0, -1, ""}} {
		info := staged
		info.pciBus, info.pciDevice, info.pciFunction = c.bus, c.device, c.function
		a := info.decode()
		if got := a.PCI.String(); a.PCIKnown != (c.want != "") || a.PCIKnown && got != c.want || !a.PCIKnown && a.PCI != (PCIAddress{}) {
			t.Errorf("%d:%d.%d: %s, known %v; want %q", c.bus, c.device, c.function, got, a.PCIKnown, c.want)
		}
	}
}

// A version resource found among other bytes, and none where its key
// stands without VS_FIXEDFILEINFO's signature after it.
func TestFileVersion(t *testing.T) {
	block := make([]byte, 6, 92) // wLength, wValueLength, wType
	block = append(block, versionKey...)
	block = append(block, 0, 0) // padded to 32 bits
	fixed := make([]byte, 52)
	binary.LittleEndian.PutUint32(fixed, fixedInfoSignature)
	binary.LittleEndian.PutUint32(fixed[8:], 1<<16|5)      // dwFileVersionMS: 1.5
	binary.LittleEndian.PutUint32(fixed[12:], 2<<16|65535) // dwFileVersionLS: .2, and a build part not shown
	block = append(block, fixed...)
	for _, c := range []struct {
		data []byte
		want string
	}{
		{block, "1.5.2"},
		{append([]byte("MZ\x90\x00 some code"), block...), "1.5.2"},
		{append(append([]byte{}, block[:40]...), block...), "1.5.2"}, // a key without a signature, then the resource
		{nil, ""},
		{versionKey, ""},
		{block[:len(block)-40], ""}, // cut short
		{append([]byte("......"), versionKey...), ""},
	} {
		if v, ok := fileVersion(c.data); v != c.want || ok != (c.want != "") {
			t.Errorf("%d bytes: %q, %v; want %q", len(c.data), v, ok, c.want)
		}
	}
}
