// The test double dxgi.dll and the programs that drive it share this state.
//
// The state lives in the driving program, which exports DxgiDoubleState(); the
// double looks it up when it is loaded. Kept there, the counters outlast the
// double, so a test can check that every reference was given back and that
// the double has left the process. A program that exports no state, such as
// vramtap-query, gets the double's own fixture (dxgi_double.cpp).
#ifndef DXGI_DOUBLE_H
#define DXGI_DOUBLE_H

#include <windows.h>

enum { DOUBLE_MAX_ADAPTERS = 256 };

struct DoubleAdapter {
    SIZE_T dedicatedVideo = 0;
    SIZE_T dedicatedSystem = 0;
    SIZE_T sharedSystem = 0;
    HRESULT enumResult = S_OK; // EnumAdapters' (and EnumAdapters1's) answer for this index
    HRESULT descResult = S_OK; // GetDesc's and GetDesc1's answer; a failure scribbles on the record first
    BOOL emptySlot = FALSE;    // EnumAdapters answers enumResult but hands out no adapter
    const WCHAR *description = 0; // taken when the double is loaded; null reads as an empty name
    UINT vendorId = 0;
    UINT deviceId = 0;
    UINT flags = 0; // DXGI_ADAPTER_FLAG_*, reported by GetDesc1
};

struct DoubleState {
    // Staged by the driving program.
    HRESULT createResult = S_OK;               // the creation entry points' answer
    BOOL createEmpty = FALSE;                  // ... and a success that hands out no factory
    HRESULT endResult = DXGI_ERROR_NOT_FOUND;  // EnumAdapters' answer past the last adapter
    BOOL poisonFailures = FALSE;               // failing creation and EnumAdapters calls leave junk in their out slot
    BOOL checkCallers = FALSE;                 // GetDesc checks its caller, for dirtyRecords and unwindableCallers
    UINT adapterCount = 0;
    DoubleAdapter adapters[DOUBLE_MAX_ADAPTERS] = {};

    // Counted by the double.
    LONG loadsOutsideSystemDir = 0; // copies of the double loaded from anywhere else
    LONG create1Calls = 0;          // CreateDXGIFactory1
    LONG createCalls = 0;           // CreateDXGIFactory
    IID createIid = {};             // the interface the last creation asked for
    LONG factoryRefs = 0;           // references held on the factory
    LONG adapterRefs = 0;           // references held on adapters, all indices together
    LONG adaptersHandedOut = 0;
    LONG overReleases = 0;          // Release calls on an object with no reference left
    LONG enumCalls = 0;
    LONG descCalls = 0;
    LONG dirtyRecords = 0;          // GetDesc calls whose record was not all zero bytes
    LONG unwindableCallers = 0;     // GetDesc calls from code that has unwind data (x64 and ARM64)
};

// What the driving program exports under the name "DxgiDoubleState".
typedef DoubleState *(__cdecl *PFN_DxgiDoubleState)(void);

// IIDs compared without memcmp, which a program without a C runtime lacks.
inline bool SameIid(const IID &a, const IID &b)
{
    const DWORD *x = (const DWORD *)&a, *y = (const DWORD *)&b;
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

#endif
