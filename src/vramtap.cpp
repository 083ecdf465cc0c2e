// vramtap: sums the memory of every DXGI adapter, in whole MiB.
//
// dxgi.dll is bound at run time from the system directory, so the module
// imports nothing but KERNEL32 and carries no C runtime: nothing here may
// allocate, throw or call into a library that is not linked.

#define VRAMTAP_API // exported through vramtap.def
#include "exports.h"

#include <windows.h>
#include <dxgi.h>
#include <assert.h>
#include <limits.h>

// The DXGI binding: empty when the library is loaded. A factory is only ever
// held while the module that implements it is held.
static struct {
    HMODULE hDXGIModule;
    IDXGIFactory *pDXGIFactory;
} binding;

// Defined here rather than taken from a GUID library, which would be a link dependency.
static const IID IID_Factory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

typedef HRESULT(WINAPI *PFN_CreateDXGIFactory)(REFIID riid, void **factory);

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// Adds whole MiB to a total that is never negative and never wraps.
static int AddSaturated(int total, SIZE_T mib)
{
    SIZE_T room = (SIZE_T)(INT_MAX - total);
    return mib > room ? INT_MAX : total + (int)mib;
}

// Sixteen bytes that every target stores in one instruction: an SSE2 store on
// x86 and x64, a q-register store on ARM64.
typedef unsigned char Block __attribute__((vector_size(16), aligned(1), may_alias));

// Fills the record with zero bytes, sixteen at a time, the last store
// overlapping the one before: for a record this short, rep stos costs several
// times as much on current processors. The empty asm after each store keeps
// the compilers from merging the loop into a call to memset, which a module
// without a C runtime does not have.
static void ZeroRecord(DXGI_ADAPTER_DESC *desc)
{
    static_assert(sizeof *desc >= sizeof(Block), "the last store overlaps");
    unsigned char *bytes = (unsigned char *)desc;
    for (size_t at = 0; at + sizeof(Block) < sizeof *desc; at += sizeof(Block)) {
        *(Block *)(bytes + at) = Block{};
        __asm__ volatile("" ::: "memory");
    }
    *(Block *)(bytes + sizeof *desc - sizeof(Block)) = Block{};
}

static int SumAdapterMemory(IDXGIFactory *pDXGIFactory, int mask)
{
    assert(pDXGIFactory != 0);
    int total = 0;
    alignas(16) DXGI_ADAPTER_DESC desc; // so every store of the fill but the last is aligned
    for (UINT index = 0;; ++index) {
        IDXGIAdapter *adapter = 0;
        if (FAILED(pDXGIFactory->EnumAdapters(index, &adapter)))
            break; // past the last adapter, whatever the code
        if (!adapter)
            continue; // a success that handed out nothing counts nothing

        ZeroRecord(&desc);
        if (SUCCEEDED(adapter->GetDesc(&desc))) {
            // Each field is floored on its own; three quotients cannot overflow a SIZE_T.
            SIZE_T mib = 0;
            if (mask & MEMKIND_DEDICATED_VIDEO)
                mib += desc.DedicatedVideoMemory >> 20;
            if (mask & MEMKIND_DEDICATED_SYSTEM)
                mib += desc.DedicatedSystemMemory >> 20;
            if (mask & MEMKIND_SHARED_SYSTEM)
                mib += desc.SharedSystemMemory >> 20;
            total = AddSaturated(total, mib);
        }
        adapter->Release();
    }
    return total;
}

extern "C" int __cdecl GetMemoryFromDXGI(int mask)
{
    if (!binding.pDXGIFactory)
        return -1;
    return SumAdapterMemory(binding.pDXGIFactory, mask);
}

// Loads dxgi.dll by its full path in the system directory: a bare name would
// also find a dxgi.dll planted beside the host or in the current directory.
static HMODULE LoadSystemDXGI(void)
{
    static const char file[] = "\\dxgi.dll";
    char path[MAX_PATH];
    UINT room = MAX_PATH - (sizeof file - 1);
    UINT length = GetSystemDirectoryA(path, room);
    if (length == 0 || length >= room)
        return 0;
    for (UINT i = 0; i < sizeof file; ++i)
        path[length + i] = file[i];
    return LoadLibraryA(path);
}

extern "C" int __cdecl SetupDXGI(void)
{
    FreeDXGI(); // a repeated set-up gives back what the last one took

    HMODULE module = LoadSystemDXGI();
    if (!module)
        return -1;

    // GetProcAddress gives a generic FARPROC; both entry points have the type
    // the platform declares for them, and this cast is where it is named.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    PFN_CreateDXGIFactory create = (PFN_CreateDXGIFactory)GetProcAddress(module, "CreateDXGIFactory1");
    if (!create)
        create = (PFN_CreateDXGIFactory)GetProcAddress(module, "CreateDXGIFactory");
#pragma GCC diagnostic pop
    if (!create) {
        FreeLibrary(module);
        return -1;
    }

    // From here a failed creation leaves the module held until FreeDXGI.
    binding.hDXGIModule = module;
    IDXGIFactory *factory = 0;
    if (FAILED(create(IID_Factory, (void **)&factory)) || !factory)
        return -1;
    binding.pDXGIFactory = factory;
    return 0;
}

extern "C" int __cdecl FreeDXGI(void)
{
    // The factory goes first: its code lives in the module.
    if (binding.pDXGIFactory) {
        binding.pDXGIFactory->Release();
        binding.pDXGIFactory = 0;
    }
    if (binding.hDXGIModule) {
        FreeLibrary(binding.hDXGIModule);
        binding.hDXGIModule = 0;
    }
    return 0;
}
