//go:build windows && (386 || amd64 || arm64)

package vramtap

import (
	"sync"
	"sync/atomic"
	"syscall"
	"unsafe"
)

const supported = true

// library is a loaded vramtap.dll and the addresses of its exports, which
// all use the C calling convention: on 386 the caller removes the
// arguments, which syscall.SyscallN does by restoring the stack pointer.
type library struct {
	dll                                        *syscall.DLL
	setup, getMemory, getAdapter, getPreferred uintptr
}

// The DLL, once loaded. It stays loaded, and bound, until the process ends:
// the package never calls FreeDXGI.
var (
	current atomic.Pointer[library]
	loading sync.Mutex
)

// loaded is the DLL, loaded by the first call that needs it; a load that
// fails is tried again by the next call.
func loaded() (*library, error) {
	if lib := current.Load(); lib != nil {
		return lib, nil
	}
	loading.Lock()
	defer loading.Unlock()
	if lib := current.Load(); lib != nil {
		return lib, nil
	}
	lib, err := load()
	if err != nil {
		return nil, err
	}
	current.Store(lib)
	return lib, nil
}

// The DLL's answers.
const (
	unbound   = -1 // no binding held
	noAdapter = -2 // no adapter at that index, or none at all
	badArg    = -3
)

// Each query answers -1 while no binding is held: none made yet, or another
// goroutine's SetupDXGI gave back the one held and then failed to make one.
// Then bind, and ask again, a few times at most. A failed SetupDXGI is not undone with
// FreeDXGI: that could free a binding that another goroutine has just made,
// and the next SetupDXGI gives back what a failed one kept.
const binds = 3

// ask calls query until it answers other than -1, binding before each
// call after the first.
func (lib *library) ask(query func() int32) (int32, error) {
	for try := 0; ; try++ {
		if answer := query(); answer != unbound {
			return answer, nil
		}
		if try == binds {
			return 0, ErrNoDXGI
		}
		if r, _, _ := syscall.SyscallN(lib.setup); int32(r) != 0 {
			return 0, ErrNoDXGI
		}
	}
}

func memory(mask int32) (int, error) {
	lib, err := loaded()
	if err != nil {
		return 0, err
	}
	mib, err := lib.ask(func() int32 {
		r, _, _ := syscall.SyscallN(lib.getMemory, uintptr(mask))
		return int32(r)
	})
	return int(mib), err
}

func adapterAt(index int32) (Adapter, bool, error) {
	lib, err := loaded()
	if err != nil {
		return Adapter{}, false, err
	}
	var info adapterInfo
	answer, err := lib.ask(func() int32 {
		info.cbSize = adapterInfoSize
		r, _, _ := syscall.SyscallN(lib.getAdapter, uintptr(index), uintptr(unsafe.Pointer(&info)))
		return int32(r)
	})
	switch {
	case err != nil:
		return Adapter{}, false, err
	case answer == 0:
		return info.decode(), true, nil
	case answer == 1:
		return undescribed(int(index)), true, nil
	case answer == noAdapter:
		return Adapter{}, false, nil
	}
	return Adapter{}, false, ErrInvalidArgument
}

func preferredIndex(preference int32) (int32, bool, error) {
	lib, err := loaded()
	if err != nil {
		return 0, false, err
	}
	index, err := lib.ask(func() int32 {
		r, _, _ := syscall.SyscallN(lib.getPreferred, uintptr(preference))
		return int32(r)
	})
	switch {
	case err != nil:
		return 0, false, err
	case index == noAdapter:
		return 0, false, nil
	case index == badArg:
		return 0, false, ErrInvalidArgument
	}
	return index, true, nil
}
