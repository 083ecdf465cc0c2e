// A dxgi.dll that stages what the real one cannot: any number of adapters with
// chosen byte counts, failures and odd success codes at every call, and
// counted references. Objects are static, one factory and one adapter per
// index, so a release too many is counted instead of freeing memory twice.
//
// DOUBLE_EXPORT_FACTORY1 and DOUBLE_EXPORT_FACTORY choose which creation entry
// points the build exports.

#include "dxgi_double.h"

#include <dxgi.h>

static DoubleState *state;

// What a failing call leaves in its out slot when the state asks for junk:
// an address no release may follow.
static void *FailedSlot()
{
    return state && state->poisonFailures ? (void *)0x0badf00d : 0;
}

template <class Interface> class DoubleObject : public Interface {
public:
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
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDXGIObject) || iid == __uuidof(Interface)) {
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

    LONG *counter = 0; // the state's tally for objects of this kind
    ULONG refs = 0;
};

class Adapter : public DoubleObject<IDXGIAdapter> {
public:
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
        if (state->checkRecords) {
            // Every byte is read, so the check costs the same whatever the record holds.
            const unsigned char *bytes = (const unsigned char *)desc;
            unsigned char any = 0;
            for (size_t i = 0; i < sizeof *desc; ++i)
                any |= bytes[i];
            if (any)
                ++state->dirtyRecords;
        }
        const DoubleAdapter &staged = state->adapters[index];
        if (FAILED(staged.descResult)) {
            // A record left half-written by a failing call must not be read.
            FillMemory(desc, sizeof *desc, 0x5a);
            return staged.descResult;
        }
        // Like a real DXGI, the whole description is copied out.
        record.DedicatedVideoMemory = staged.dedicatedVideo;
        record.DedicatedSystemMemory = staged.dedicatedSystem;
        record.SharedSystemMemory = staged.sharedSystem;
        *desc = record;
        return staged.descResult;
    }

    void Describe(UINT i)
    {
        index = i;
        lstrcpynW(record.Description, L"vramtap test double", ARRAYSIZE(record.Description));
        record.VendorId = 0x1414;
        record.DeviceId = i;
        record.AdapterLuid.LowPart = i + 1;
    }

    DXGI_ADAPTER_DESC record = {};
    UINT index = 0;
};

static Adapter adapters[DOUBLE_MAX_ADAPTERS];

class Factory : public DoubleObject<IDXGIFactory> {
public:
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter **adapter) override
    {
        ++state->enumCalls;
        if (!adapter)
            return DXGI_ERROR_INVALID_CALL;
        bool staged = index < state->adapterCount && index < DOUBLE_MAX_ADAPTERS;
        HRESULT result = staged ? state->adapters[index].enumResult : state->endResult;
        if (FAILED(result)) {
            *adapter = (IDXGIAdapter *)FailedSlot();
        } else if (!staged || state->adapters[index].emptySlot) {
            *adapter = 0;
        } else {
            adapters[index].AddRef();
            ++state->adaptersHandedOut;
            *adapter = &adapters[index];
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown *, DXGI_SWAP_CHAIN_DESC *, IDXGISwapChain **) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter **) override { return E_NOTIMPL; }
};

static Factory factory;

[[maybe_unused]] static HRESULT CreateFactory(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = 0;
    if (!state)
        return DXGI_ERROR_UNSUPPORTED; // no program staged anything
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

#if DOUBLE_EXPORT_FACTORY1
extern "C" __declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(REFIID iid, void **object)
{
    if (state)
        ++state->create1Calls;
    return CreateFactory(iid, object);
}
#endif

#if DOUBLE_EXPORT_FACTORY
extern "C" __declspec(dllexport) HRESULT WINAPI CreateDXGIFactory(REFIID iid, void **object)
{
    if (state)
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
        PFN_DxgiDoubleState find = (PFN_DxgiDoubleState)GetProcAddress(GetModuleHandleW(0), "DxgiDoubleState");
#pragma GCC diagnostic pop
        state = find ? find() : 0;
        if (state && !InSystemDirectory(instance))
            ++state->loadsOutsideSystemDir;
        if (state) {
            factory.counter = &state->factoryRefs;
            for (UINT i = 0; i < DOUBLE_MAX_ADAPTERS; ++i) {
                adapters[i].Describe(i);
                adapters[i].counter = &state->adapterRefs;
            }
        }
    }
    return TRUE;
}
