// vramtap-bench: what the library costs on top of the platform. In one
// process it interleaves each library call with the same work written
// directly against DXGI, the floor, and prints the ratio of the two.
//
//   vramtap-bench double   under the test double dxgi.dll, staging 1, 16 and
//                          256 adapters (a prefix with it and dxgi=n)
//   vramtap-bench wine     under Wine's own dxgi
#include "exports.h"
#include "dxgi-double/dxgi_double.h"

#include <dxgi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static DoubleState doubleState;

extern "C" __declspec(dllexport) DoubleState *__cdecl DxgiDoubleState(void)
{
    return &doubleState;
}

static const IID iidFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
typedef HRESULT(WINAPI *PFN_CreateDXGIFactory)(REFIID, void **);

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

// The floor of a query: the calls DXGI needs and nothing else.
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

static std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(0, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.rfind('\\') + 1);
}

static std::string SystemDxgiPath()
{
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0) + "\\dxgi.dll";
}

template <class T> static T Resolve(HMODULE module, const char *name)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    T function = (T)GetProcAddress(module, name);
#pragma GCC diagnostic pop
    if (!function) {
        std::fprintf(stderr, "vramtap-bench: %s is missing\n", name);
        std::exit(1);
    }
    return function;
}

static void PrintRow(const char *dxgi, UINT adapters, const char *call, const Comparison &c, double target)
{
    std::printf("%-7s %8u  %-22s %12.1f %12.1f %11.1f %7.3f %7.2f %s\n", dxgi, adapters, call, c.vramtap, c.direct,
                c.vramtap / adapters, c.ratio, target, c.ratio <= target ? "" : "over");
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
    if (!library) {
        std::fputs("vramtap-bench: cannot load vramtap.dll beside the program\n", stderr);
        return 1;
    }
    auto SetupDXGI = Resolve<PFN_SetupDXGI>(library, "SetupDXGI");
    auto GetMemoryFromDXGI = Resolve<PFN_GetMemoryFromDXGI>(library, "GetMemoryFromDXGI");
    auto FreeDXGI = Resolve<PFN_FreeDXGI>(library, "FreeDXGI");
    std::string dxgiPath = SystemDxgiPath();

    std::printf("%-7s %8s  %-22s %12s %12s %11s %7s %7s\n", "dxgi", "adapters", "call", "vramtap ns", "direct ns",
                "ns/adapter", "ratio", "target");

    // Queries: the library's factory against one of our own on the same
    // module. The double copies a whole description out of GetDesc, as a real
    // DXGI does, and reads nothing of the record it is given.
    for (UINT adapters : useDouble ? std::vector<UINT>{1, 16, 256} : std::vector<UINT>{0}) {
        doubleState = DoubleState();
        doubleState.endResult = DXGI_ERROR_NOT_FOUND;
        doubleState.adapterCount = adapters;
        for (UINT i = 0; i < adapters; ++i)
            doubleState.adapters[i] = {(SIZE_T)(i + 1) << 24, 0, (SIZE_T)1 << 30};

        if (SetupDXGI() != 0) {
            std::fputs("vramtap-bench: SetupDXGI failed\n", stderr);
            return 1;
        }
        HMODULE dxgi = LoadLibraryA(dxgiPath.c_str());
        IDXGIFactory *factory = 0;
        if (!dxgi || FAILED(Resolve<PFN_CreateDXGIFactory>(dxgi, "CreateDXGIFactory1")(iidFactory, (void **)&factory))) {
            std::fputs("vramtap-bench: cannot create a factory of its own\n", stderr);
            return 1;
        }
        if (!useDouble)
            for (IDXGIAdapter *adapter; SUCCEEDED(factory->EnumAdapters(adapters, &adapter)); ++adapters)
                adapter->Release();
        if (GetMemoryFromDXGI(7) != WalkDirectly(factory, 7)) {
            std::fputs("vramtap-bench: the library and the direct walk disagree\n", stderr);
            return 1;
        }
        Comparison query = Compare([&] { sink = GetMemoryFromDXGI(7); }, [&] { sink = WalkDirectly(factory, 7); });
        PrintRow(dxgiName, adapters, "GetMemoryFromDXGI(7)", query, 1.02);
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
            HMODULE dxgi = LoadLibraryA(dxgiPath.c_str());
            auto create = Resolve<PFN_CreateDXGIFactory>(dxgi, "CreateDXGIFactory1");
            IDXGIFactory *factory = 0;
            if (SUCCEEDED(create(iidFactory, (void **)&factory)))
                factory->Release();
            FreeLibrary(dxgi);
        });
    PrintRow(dxgiName, 1, "SetupDXGI + FreeDXGI", cycle, 1.05);
    FreeLibrary(library);
    return 0;
}
