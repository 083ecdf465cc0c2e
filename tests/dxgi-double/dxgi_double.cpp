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
        const unsigned char *bytes = (const unsigned char *)desc;
        for (size_t i = 0; i < sizeof *desc; ++i) {
            if (bytes[i]) {
                ++state->dirtyRecords;
                break;
            }
        }
        const DoubleAdapter &staged = state->adapters[index];
        if (FAILED(staged.descResult)) {
            // A record left half-written by a failing call must not be read.
            FillMemory(desc, sizeof *desc, 0x5a);
            return staged.descResult;
        }
        lstrcpynW(desc->Description, L"vramtap test double", ARRAYSIZE(desc->Description));
        desc->VendorId = 0x1414;
        desc->DeviceId = index;
        desc->DedicatedVideoMemory = staged.dedicatedVideo;
        desc->DedicatedSystemMemory = staged.dedicatedSystem;
        desc->SharedSystemMemory = staged.sharedSystem;
        desc->AdapterLuid.LowPart = index + 1;
        return staged.descResult;
    }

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
        *adapter = 0;
        if (index >= state->adapterCount || index >= DOUBLE_MAX_ADAPTERS)
            return state->endResult;
        const DoubleAdapter &staged = state->adapters[index];
        if (SUCCEEDED(staged.enumResult) && !staged.emptySlot) {
            adapters[index].AddRef();
            ++state->adaptersHandedOut;
            *adapter = &adapters[index];
        }
        return staged.enumResult;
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
    if (FAILED(state->createResult))
        return state->createResult;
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

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
        PFN_DxgiDoubleState find = (PFN_DxgiDoubleState)GetProcAddress(GetModuleHandleW(0), "DxgiDoubleState");
#pragma GCC diagnostic pop
        state = find ? find() : 0;
        if (state) {
            factory.counter = &state->factoryRefs;
            for (UINT i = 0; i < DOUBLE_MAX_ADAPTERS; ++i) {
                adapters[i].index = i;
                adapters[i].counter = &state->adapterRefs;
            }
        }
    }
    return TRUE;
}
