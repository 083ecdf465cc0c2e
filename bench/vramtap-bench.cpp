// vramtap-bench: what the library costs on top of the platform. In one
// process it interleaves each library call with the same work written
// directly against DXGI, the floor, and prints the ratio of the two.
//
//   vramtap-bench double   under the test double dxgi.dll, staging 1, 16 and
//                          256 adapters (a prefix with it and dxgi=n)
//   vramtap-bench wine     under Wine's own dxgi
#include "exports.h"
#include "dxgi-double/dxgi_double.h"

#include <dxgi1_6.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static DoubleState doubleState;
DXGI_DOUBLE_STATE(doubleState)

static volatile int sink; // keeps every result alive

static double NowNs()
{
    static double nsPerTick;
    if (!nsPerTick) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        nsPerTick = 1e9 / (double)frequency.QuadPart;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart * nsPerTick;
}

template <class F> static double NsPerCall(F call, int calls)
{
    double start = NowNs();
    for (int i = 0; i < calls; ++i)
        call();
    return (NowNs() - start) / calls;
}

static double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Comparison {
    double vramtap, direct, ratio; // median ns per call, median of the rounds' ratios
};

// Rounds alternate which side goes first, so drift in the machine's speed
// weighs on both; each round's ratio compares two neighbouring batches.
template <class A, class B> static Comparison Compare(A vramtap, B direct)
{
    const double batchNs = 4e6;
    const int rounds = 31;
    int calls = std::max(1, (int)(batchNs / std::max(1.0, NsPerCall(direct, 8))));
    NsPerCall(vramtap, calls);
    NsPerCall(direct, calls);
    std::vector<double> a, b, ratios;
    for (int round = 0; round < rounds; ++round) {
        double ta, tb;
        if (round % 2) {
            ta = NsPerCall(vramtap, calls);
            tb = NsPerCall(direct, calls);
        } else {
            tb = NsPerCall(direct, calls);
            ta = NsPerCall(vramtap, calls);
        }
        a.push_back(ta);
        b.push_back(tb);
        ratios.push_back(ta / tb);
    }
    return {Median(a), Median(b), Median(ratios)};
}

// The floors: the calls DXGI needs and nothing else.

static int WalkDirectly(IDXGIFactory *factory, int mask)
{
    int total = 0;
    IDXGIAdapter *adapter;
    for (UINT i = 0; SUCCEEDED(factory->EnumAdapters(i, &adapter)); ++i) {
        DXGI_ADAPTER_DESC desc;
        if (SUCCEEDED(adapter->GetDesc(&desc))) {
            if (mask & MEMKIND_DEDICATED_VIDEO)
                total += (int)(desc.DedicatedVideoMemory >> 20);
            if (mask & MEMKIND_DEDICATED_SYSTEM)
                total += (int)(desc.DedicatedSystemMemory >> 20);
            if (mask & MEMKIND_SHARED_SYSTEM)
                total += (int)(desc.SharedSystemMemory >> 20);
        }
        adapter->Release();
    }
    return total;
}

// One adapter described, as GetAdapterFromDXGI does it.
static int DescribeDirectly(IDXGIFactory *factory, UINT index, VRAMTAP_ADAPTER_INFO *info)
{
    IDXGIFactory1 *factory1;
    if (FAILED(factory->QueryInterface(iidFactory1, (void **)&factory1)))
        return -1;
    IDXGIAdapter1 *adapter;
    int result = -2;
    if (SUCCEEDED(factory1->EnumAdapters1(index, &adapter))) {
        DXGI_ADAPTER_DESC1 desc;
        result = 1;
        if (SUCCEEDED(adapter->GetDesc1(&desc))) {
            info->Index = (int)index;
            info->VendorId = desc.VendorId;
            info->DedicatedVideoMiB = (int)(desc.DedicatedVideoMemory >> 20);
            info->Flags = (int)(desc.Flags & 3);
            IDXGIAdapter3 *adapter3;
            if (SUCCEEDED(adapter->QueryInterface(iidAdapter3, (void **)&adapter3))) {
                DXGI_QUERY_VIDEO_MEMORY_INFO memory;
                if (SUCCEEDED(adapter3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &memory)))
                    info->LocalBudgetMiB = (int)(memory.Budget >> 20);
                if (SUCCEEDED(adapter3->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, &memory)))
                    info->NonLocalBudgetMiB = (int)(memory.Budget >> 20);
                adapter3->Release();
            }
            int length = (int)wcsnlen(desc.Description, 128);
            int written = WideCharToMultiByte(CP_UTF8, 0, desc.Description, length, info->Description,
                                              sizeof info->Description - 1, 0, 0);
            info->Description[written > 0 ? written : 0] = 0;
            result = 0;
        }
        adapter->Release();
    }
    factory1->Release();
    return result;
}

// The preferred adapter's index, matched by LUID, as GetPreferredAdapterFromDXGI does it.
static int PreferDirectly(IDXGIFactory *factory, DXGI_GPU_PREFERENCE preference)
{
    IDXGIFactory6 *factory6;
    if (FAILED(factory->QueryInterface(iidFactory6, (void **)&factory6)))
        return -1;
    IDXGIAdapter *preferred;
    LUID luid = {};
    if (SUCCEEDED(factory6->EnumAdapterByGpuPreference(0, preference, iidAdapter, (void **)&preferred))) {
        DXGI_ADAPTER_DESC desc;
        if (SUCCEEDED(preferred->GetDesc(&desc)))
            luid = desc.AdapterLuid;
        preferred->Release();
    }
    int found = -2;
    IDXGIAdapter1 *adapter;
    for (UINT i = 0; found < 0 && SUCCEEDED(factory6->EnumAdapters1(i, &adapter)); ++i) {
        DXGI_ADAPTER_DESC1 desc;
        if (SUCCEEDED(adapter->GetDesc1(&desc)) && desc.AdapterLuid.LowPart == luid.LowPart &&
            desc.AdapterLuid.HighPart == luid.HighPart)
            found = (int)i;
        adapter->Release();
    }
    factory6->Release();
    return found;
}

static std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(0, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.rfind('\\') + 1);
}

template <class T> static T Need(HMODULE module, const char *name)
{
    T function;
    if (!module || !Resolve(module, name, function)) {
        std::fprintf(stderr, "vramtap-bench: %s is missing\n", name);
        std::exit(1);
    }
    return function;
}

static void PrintRow(const char *dxgi, UINT adapters, const char *call, const Comparison &c, double target)
{
    std::printf("%-7s %8u  %-31s %12.1f %12.1f %7.3f %7.2f %s\n", dxgi, adapters, call, c.vramtap, c.direct, c.ratio,
                target, c.ratio <= target ? "" : "over");
}

static void Fail(const char *problem)
{
    std::fprintf(stderr, "vramtap-bench: %s\n", problem);
    std::exit(1);
}

int main(int argc, char **argv)
{
    bool useDouble = argc == 2 && !std::strcmp(argv[1], "double");
    if (argc != 2 || (!useDouble && std::strcmp(argv[1], "wine"))) {
        std::fputs("usage: vramtap-bench double|wine\n", stderr);
        return 2;
    }
    const char *dxgiName = useDouble ? "double" : "wine";

    HMODULE library = LoadLibraryA((ProgramFolder() + "vramtap.dll").c_str());
    if (!library)
        Fail("cannot load vramtap.dll beside the program");
    auto SetupDXGI = Need<PFN_SetupDXGI>(library, "SetupDXGI");
    auto GetMemoryFromDXGI = Need<PFN_GetMemoryFromDXGI>(library, "GetMemoryFromDXGI");
    auto GetAdapterFromDXGI = Need<PFN_GetAdapterFromDXGI>(library, "GetAdapterFromDXGI");
    auto GetPreferredAdapterFromDXGI = Need<PFN_GetPreferredAdapterFromDXGI>(library, "GetPreferredAdapterFromDXGI");
    auto FreeDXGI = Need<PFN_FreeDXGI>(library, "FreeDXGI");
    char dxgiPath[MAX_PATH];
    if (!SystemDxgiPath(dxgiPath))
        Fail("no system directory");

    std::printf("%-7s %8s  %-31s %12s %12s %7s %7s\n", "dxgi", "adapters", "call", "vramtap ns", "direct ns", "ratio",
                "target");

    // Each call of the library against the same work on a factory of our
    // own, from the same module. The double copies a whole description out
    // of GetDesc, as a real DXGI does, and reads nothing of the record it is
    // given.
    for (UINT adapters : useDouble ? std::vector<UINT>{1, 16, 256} : std::vector<UINT>{0}) {
        doubleState = DoubleState();
        doubleState.adapterCount = adapters;
        for (UINT i = 0; i < adapters; ++i) {
            doubleState.adapters[i] = {(SIZE_T)(i + 1) << 24, 0, (SIZE_T)1 << 30};
            doubleState.adapters[i].description = L"vramtap bench GPU \u00e9t\u00e9";
            doubleState.adapters[i].budget[0] = (UINT64)(i + 1) << 24;
        }
        for (UINT &preferred : doubleState.preferred)
            preferred = adapters - 1; // the last adapter, which the LUID match reaches last

        if (SetupDXGI() != 0)
            Fail("SetupDXGI failed");
        HMODULE dxgi = LoadLibraryA(dxgiPath);
        IDXGIFactory *factory = 0;
        if (FAILED(Need<PFN_CreateDXGIFactory>(dxgi, "CreateDXGIFactory1")(iidFactory, (void **)&factory)))
            Fail("cannot create a factory of its own");
        if (!useDouble)
            for (IDXGIAdapter *adapter; SUCCEEDED(factory->EnumAdapters(adapters, &adapter)); ++adapters)
                adapter->Release();

        VRAMTAP_ADAPTER_INFO info = {}, direct = {};
        info.cbSize = direct.cbSize = sizeof info;
        if (GetMemoryFromDXGI(7) != WalkDirectly(factory, 7) || GetAdapterFromDXGI(0, &info) != 0 ||
            DescribeDirectly(factory, 0, &direct) != 0 || std::strcmp(info.Description, direct.Description) ||
            GetPreferredAdapterFromDXGI(2) != PreferDirectly(factory, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE))
            Fail("the library and the direct calls disagree");

        Comparison query = Compare([&] { sink = GetMemoryFromDXGI(7); }, [&] { sink = WalkDirectly(factory, 7); });
        PrintRow(dxgiName, adapters, "GetMemoryFromDXGI(7)", query, 1.02);
        if (adapters <= 16) {
            Comparison describe = Compare([&] { sink = GetAdapterFromDXGI(0, &info); },
                                          [&] { sink = DescribeDirectly(factory, 0, &direct); });
            PrintRow(dxgiName, adapters, "GetAdapterFromDXGI(0)", describe, 1.05);
            Comparison prefer = Compare([&] { sink = GetPreferredAdapterFromDXGI(2); },
                                        [&] { sink = PreferDirectly(factory, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE); });
            PrintRow(dxgiName, adapters, "GetPreferredAdapterFromDXGI(2)", prefer, 1.05);
        }
        factory->Release();
        FreeLibrary(dxgi);
        FreeDXGI();
    }

    // Set-up and release, with nothing else holding dxgi.dll: each cycle loads
    // and frees the module.
    Comparison cycle = Compare(
        [&] {
            sink = SetupDXGI();
            FreeDXGI();
        },
        [&] {
            HMODULE dxgi = LoadLibraryA(dxgiPath);
            auto create = Need<PFN_CreateDXGIFactory>(dxgi, "CreateDXGIFactory1");
            IDXGIFactory *factory = 0;
            if (SUCCEEDED(create(iidFactory, (void **)&factory)))
                factory->Release();
            FreeLibrary(dxgi);
        });
    PrintRow(dxgiName, 1, "SetupDXGI + FreeDXGI", cycle, 1.05);
    FreeLibrary(library);
    return 0;
}
