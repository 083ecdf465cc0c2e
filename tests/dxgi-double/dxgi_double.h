// The test double dxgi.dll and the programs that drive it share this state.
//
// The state lives in the driving program, which exports DxgiDoubleState(); the
// double looks it up when it is loaded. Kept there, the counters outlast the
// double, so a test can check that every reference was given back and that
// the double has left the process.
#ifndef DXGI_DOUBLE_H
#define DXGI_DOUBLE_H

#include <windows.h>

enum { DOUBLE_MAX_ADAPTERS = 256 };

struct DoubleAdapter {
    SIZE_T dedicatedVideo = 0;
    SIZE_T dedicatedSystem = 0;
    SIZE_T sharedSystem = 0;
    HRESULT enumResult = S_OK; // EnumAdapters' answer for this index
    HRESULT descResult = S_OK; // GetDesc's answer; a failure scribbles on the record first
    BOOL emptySlot = FALSE;    // EnumAdapters answers enumResult but hands out no adapter
};

struct DoubleState {
    // Staged by the driving program.
    HRESULT createResult; // the creation entry points' answer
    BOOL createEmpty;     // ... and a success that hands out no factory
    HRESULT endResult;    // EnumAdapters' answer past the last adapter
    BOOL poisonFailures;  // failing creation and EnumAdapters calls leave junk in their out slot
    BOOL checkRecords;    // GetDesc reads the record it is given to count dirtyRecords
    UINT adapterCount;
    DoubleAdapter adapters[DOUBLE_MAX_ADAPTERS];

    // Counted by the double.
    LONG loadsOutsideSystemDir; // copies of the double loaded from anywhere else
    LONG create1Calls; // CreateDXGIFactory1
    LONG createCalls;  // CreateDXGIFactory
    IID createIid;     // the interface the last creation asked for
    LONG factoryRefs;  // references held on the factory
    LONG adapterRefs;  // references held on adapters, all indices together
    LONG adaptersHandedOut;
    LONG overReleases; // Release calls on an object with no reference left
    LONG enumCalls;
    LONG descCalls;
    LONG dirtyRecords; // GetDesc calls whose record was not all zero bytes
};

// What the driving program exports under the name "DxgiDoubleState".
typedef DoubleState *(__cdecl *PFN_DxgiDoubleState)(void);

#endif
