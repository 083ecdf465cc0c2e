// Package vramtap tells how much graphics memory the machine has, as DXGI
// reports it, through vramtap.dll: the totals of every adapter, and each
// adapter with its ids, its LUID, its sizes and what this process may use
// of its memory now.
//
// It runs on Windows for 386, amd64 and arm64, with no cgo; Supported says
// whether this is such a build. Elsewhere the package builds, and every call
// answers ErrUnsupported once its arguments have been checked.
//
// The package carries vramtap.dll for its architecture, so a program needs
// nothing beside it. The first call that needs the DLL loads it, from the
// first of these places:
//
//  1. the absolute path that the environment variable VRAMTAP_DLL names,
//     read at that call; when it is set, no other place is tried;
//  2. vramtap.dll beside the executable;
//  3. the package's own copy, written once to a folder named for its
//     SHA-256 under os.UserCacheDir, and checked against that hash
//     before it is loaded.
//
// No DLL is ever loaded from the current directory or the search path. A
// DLL that cannot be loaded gives a *LoadError, and the next call tries
// again.
//
// Any goroutine may call any function at any time: each call into the DLL
// is atomic, as the DLL itself locks around it. The first query binds the
// DLL to DXGI, and the binding lasts as long as the process. A function made
// of several calls into the DLL (TotalMemory, Adapters, Preferred) can
// straddle a change of adapters, when one comes or goes in that instant;
// walk again, or compare the LUID that you expect.
package vramtap
