// What every test program shares: the library loaded as a host loads it, and
// the test double's state.
#ifndef VRAMTAP_TESTS_HOST_H
#define VRAMTAP_TESTS_HOST_H

#include "exports.h"
#include "dxgi-double/dxgi_double.h"

#include <initializer_list>
#include <string>

// vramtap.dll from the test program's own folder, its exports resolved by
// name. Each instance loads the library afresh, so the binding starts empty;
// the destructor calls FreeDXGI and unloads it again.
struct Vramtap {
    Vramtap();
    ~Vramtap();
    Vramtap(const Vramtap &) = delete;
    Vramtap &operator=(const Vramtap &) = delete;

    HMODULE module;
    PFN_SetupDXGI SetupDXGI;
    PFN_GetMemoryFromDXGI GetMemoryFromDXGI;
    PFN_FreeDXGI FreeDXGI;
};

const SIZE_T MiB = 1 << 20;

// The state the test double reads and counts into.
DoubleState &Double();

// Resets the double's state and stages these adapters behind a factory that
// creates with S_OK and ends its walk with DXGI_ERROR_NOT_FOUND.
void StageAdapters(std::initializer_list<DoubleAdapter> adapters);

// Adds count copies of one adapter to what is staged.
void StageMore(const DoubleAdapter &adapter, UINT count);

std::string ProgramFolder();   // with a trailing backslash
std::string SystemDxgiPath();  // dxgi.dll in the system directory
std::string LoadedDxgiPath();  // the dxgi.dll in this process, or "" when none is

#endif
