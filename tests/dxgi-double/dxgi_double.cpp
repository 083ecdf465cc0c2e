// A dxgi.dll that stages what the real one cannot: any number of adapters with
// chosen names and byte counts, failures and odd success codes at every call,
// and counted references. Objects are static, one factory and one adapter per
// index, so a release too many is counted instead of freeing memory twice.
//
// It needs no C runtime, so one source serves every architecture, ARM64 too.
// DOUBLE_EXPORT_FACTORY1 and DOUBLE_EXPORT_FACTORY choose which creation entry
// points the build exports.

#include "dxgi_double.h"

#include <dxgi.h>

static const IID iidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID iidObject = {0xaec22fb8, 0x76f3, 0x4639, {0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e}};
static const IID iidAdapter = {0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
static const IID iidAdapter1 = {0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
static const IID iidFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
static const IID iidFactory1 = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};

const SIZE_T MiB = 1 << 20;

// What the double stages when no program exports a state of its own, as for
// vramtap-query: a graphics card, one whose description cannot be read, the
// platform's software adapter, and a name that JSON must escape. The byte
// counts fit a 32-bit SIZE_T.
static constinit DoubleState fixture = {
    .adapterCount = 4,
    .adapters = {
        {.dedicatedVideo = 3072 * MiB, .sharedSystem = 2047 * MiB + MiB / 2,
         .description = L"vramtap test GPU", .vendorId = 0x10de, .deviceId = 0x2684},
        {.dedicatedVideo = 512 * MiB, .descResult = DXGI_ERROR_DEVICE_REMOVED},
        {.sharedSystem = 2047 * MiB, .description = L"Microsoft Basic Render Driver", .vendorId = 0x1414,
         .deviceId = 0x8c, .flags = DXGI_ADAPTER_FLAG_SOFTWARE},
        {.dedicatedVideo = 256 * MiB + 5, .dedicatedSystem = 64 * MiB, .sharedSystem = 1024 * MiB + MiB - 1,
         .description = L"\"Quoted\" C:\\GPU\ttabbed Gr\u00f6\u00dfe \u00e9t\u00e9 \u65e5\u672c \U0001F5A5",
         .vendorId = 0x8086, .deviceId = 0x56a0},
    },
};

static DoubleState *state = &fixture;

// What a failing call leaves in its out slot when the state asks for junk:
// an address no release may follow.
static void *FailedSlot()
{
    return state->poisonFailures ? (void *)0x0badf00d : 0;
}

// Whether the code at this return address has unwind data. x64 and ARM64
// unwind by tables: an exception raised inside DXGI, or a stack walk from
// there, gets back to the host only through callers that have an entry.
static bool Unwindable([[maybe_unused]] void *returnAddress)
{
#ifdef _WIN64
    ULONG_PTR base;
    return RtlLookupFunctionEntry((ULONG_PTR)returnAddress, &base, 0) != 0;
#else
    return false; // x86 unwinds by frames, without tables
#endif
}

template <class Interface> class DoubleObject : public Interface {
public:
    constexpr DoubleObject(const IID &own, const IID &own1) : iid(own), iid1(own1) {}

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++*counter;
        return ++refs;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (refs == 0) {
            ++state->overReleases;
            return 0;
        }
        --*counter;
        return --refs;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (SameIid(wanted, iidUnknown) || SameIid(wanted, iidObject) || SameIid(wanted, iid) ||
            SameIid(wanted, iid1)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = 0;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void **parent) override
    {
        if (parent)
            *parent = 0;
        return E_NOINTERFACE;
    }

    const IID &iid, &iid1; // the interface and its version 1, both implemented
    LONG *counter = 0;     // the state's tally for objects of this kind
    ULONG refs = 0;
};

class Adapter : public DoubleObject<IDXGIAdapter1> {
public:
    constexpr Adapter() : DoubleObject(iidAdapter, iidAdapter1) {}

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT, IDXGIOutput **output) override
    {
        if (output)
            *output = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER *) override
    {
        return DXGI_ERROR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC *desc) override
    {
        ++state->descCalls;
        if (!desc)
            return E_INVALIDARG;
        if (state->checkCallers) {
            CheckZeroed(desc);
            if (Unwindable(__builtin_return_address(0)))
                ++state->unwindableCallers;
        }
        return Describe(desc, sizeof *desc);
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1 *desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        return Describe(desc, sizeof *desc);
    }

    // Takes the staged name, once the driving program has staged it.
    void Name(UINT i)
    {
        index = i;
        const WCHAR *name = state->adapters[i].description;
        UINT at = 0;
        for (; name && name[at] && at + 1 < ARRAYSIZE(record.Description); ++at)
            record.Description[at] = name[at];
        while (at < ARRAYSIZE(record.Description))
            record.Description[at++] = 0;
    }

private:
    // Copies the whole description out, as a real DXGI does; the version 0
    // record is the head of the version 1 one. A failing call leaves the
    // record scribbled on, which must not be read.
    HRESULT Describe(void *out, size_t size)
    {
        const DoubleAdapter &staged = state->adapters[index];
        if (FAILED(staged.descResult)) {
            __builtin_memset(out, 0x5a, size);
            return staged.descResult;
        }
        record.VendorId = staged.vendorId;
        record.DeviceId = staged.deviceId;
        record.DedicatedVideoMemory = staged.dedicatedVideo;
        record.DedicatedSystemMemory = staged.dedicatedSystem;
        record.SharedSystemMemory = staged.sharedSystem;
        record.AdapterLuid.LowPart = index + 1;
        record.Flags = staged.flags;
        __builtin_memcpy(out, &record, size);
        return staged.descResult;
    }

    // Every byte is read, so the check costs the same whatever the record holds.
    static void CheckZeroed(const DXGI_ADAPTER_DESC *desc)
    {
        const unsigned char *bytes = (const unsigned char *)desc;
        unsigned char any = 0;
        for (size_t i = 0; i < sizeof *desc; ++i)
            any |= bytes[i];
        if (any)
            ++state->dirtyRecords;
    }

    DXGI_ADAPTER_DESC1 record = {};
    UINT index = 0;
};

static constinit Adapter adapters[DOUBLE_MAX_ADAPTERS];

class Factory : public DoubleObject<IDXGIFactory1> {
public:
    constexpr Factory() : DoubleObject(iidFactory, iidFactory1) {}

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter **adapter) override
    {
        return EnumAdapters1(index, (IDXGIAdapter1 **)adapter);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1 **adapter) override
    {
        ++state->enumCalls;
        if (!adapter)
            return DXGI_ERROR_INVALID_CALL;
        bool staged = index < state->adapterCount && index < DOUBLE_MAX_ADAPTERS;
        HRESULT result = staged ? state->adapters[index].enumResult : state->endResult;
        if (FAILED(result)) {
            *adapter = (IDXGIAdapter1 *)FailedSlot();
        } else if (!staged || state->adapters[index].emptySlot) {
            *adapter = 0;
        } else {
            adapters[index].AddRef();
            ++state->adaptersHandedOut;
            *adapter = &adapters[index];
        }
        return result;
    }
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown *, DXGI_SWAP_CHAIN_DESC *, IDXGISwapChain **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter **) override { return E_NOTIMPL; }
};

static constinit Factory factory;

[[maybe_unused]] static HRESULT CreateFactory(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = 0;
    state->createIid = iid;
    if (FAILED(state->createResult)) {
        *object = FailedSlot();
        return state->createResult;
    }
    if (!state->createEmpty) {
        HRESULT hr = factory.QueryInterface(iid, object);
        if (FAILED(hr))
            return hr;
    }
    return state->createResult;
}

// <dxgi.h> declares the entry points without an attribute; these definitions
// export them, which Clang would otherwise warn about.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wdll-attribute-on-redeclaration"
#endif

#if DOUBLE_EXPORT_FACTORY1
extern "C" __declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(REFIID iid, void **object)
{
    ++state->create1Calls;
    return CreateFactory(iid, object);
}
#endif

#if DOUBLE_EXPORT_FACTORY
extern "C" __declspec(dllexport) HRESULT WINAPI CreateDXGIFactory(REFIID iid, void **object)
{
    ++state->createCalls;
    return CreateFactory(iid, object);
}
#endif

static bool InSystemDirectory(HINSTANCE instance)
{
    char own[MAX_PATH], expected[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, own, MAX_PATH);
    UINT system = GetSystemDirectoryA(expected, MAX_PATH - 10);
    if (length == 0 || length >= MAX_PATH || system == 0 || system >= MAX_PATH - 10)
        return false;
    lstrcatA(expected, "\\dxgi.dll");
    return lstrcmpiA(own, expected) == 0;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
        PFN_DxgiDoubleState find = (PFN_DxgiDoubleState)GetProcAddress(GetModuleHandleA(0), "DxgiDoubleState");
#pragma GCC diagnostic pop
        if (find)
            state = find();
        if (!InSystemDirectory(instance))
            ++state->loadsOutsideSystemDir;
        factory.counter = &state->factoryRefs;
        for (UINT i = 0; i < DOUBLE_MAX_ADAPTERS; ++i) {
            adapters[i].Name(i);
            adapters[i].counter = &state->adapterRefs;
        }
    }
    return TRUE;
}
