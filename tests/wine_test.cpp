// The library against Wine's own dxgi, a real and independent DXGI.
#include "host.h"

#include <doctest/doctest.h>

#include <dxgi.h>

// The VideoMemorySize the prefix gives Wine's adapter, in MiB.
static int PrefixVideoMemorySize()
{
    // Holds 15 characters and the terminator. A longer value makes RegGetValueA fail rather than
    // cut it short, so the REQUIRE stops the test before atoi sees a wrong number.
    char text[16];
    DWORD size = sizeof text;
    LONG status = RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\Direct3D", "VideoMemorySize", RRF_RT_REG_SZ, 0,
                               text, &size);
    REQUIRE(status == ERROR_SUCCESS);
    return atoi(text);
}

// The same sum, walked here through IDXGIFactory1::EnumAdapters1, a different
// route from the library's.
static int WalkOurselves(int mask)
{
    HMODULE dxgi = LoadLibraryA(SystemDxgiPath().c_str());
    REQUIRE(dxgi);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    auto create = (HRESULT(WINAPI *)(REFIID, void **))GetProcAddress(dxgi, "CreateDXGIFactory1");
#pragma GCC diagnostic pop
    // The extra parentheses hand doctest a plain bool instead of a function pointer to take apart
    // and print.
    REQUIRE((create != nullptr));
    IDXGIFactory1 *factory = 0;
    REQUIRE(SUCCEEDED(create(__uuidof(IDXGIFactory1), (void **)&factory)));
    int total = 0;
    IDXGIAdapter1 *adapter = 0;
    // Ends at the first index EnumAdapters1 refuses. Each adapter it hands out carries a reference
    // that the loop must release.
    for (UINT i = 0; SUCCEEDED(factory->EnumAdapters1(i, &adapter)); ++i) {
        DXGI_ADAPTER_DESC1 desc;
        REQUIRE(SUCCEEDED(adapter->GetDesc1(&desc)));
        // Division comes before adding, so every adapter rounds down by itself: two with 1.5 MiB
        // each count as 2, not 3. The library's sum must round the same way to match.
        if (mask & MEMKIND_DEDICATED_VIDEO)
            total += (int)(desc.DedicatedVideoMemory / MiB);
        if (mask & MEMKIND_DEDICATED_SYSTEM)
            total += (int)(desc.DedicatedSystemMemory / MiB);
        if (mask & MEMKIND_SHARED_SYSTEM)
            total += (int)(desc.SharedSystemMemory / MiB);
        adapter->Release();
    }
    // Release runs code inside dxgi, so it has to come before FreeLibrary.
    factory->Release();
    FreeLibrary(dxgi);
    return total;
}

TEST_SUITE("wine") {

TEST_CASE("Wine's dxgi: mask 1 is the prefix's VideoMemorySize, and every mask agrees with our own walk")
{
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    // Checks against a figure from outside DXGI. The walk below reads the same dxgi as the
    // library, so agreement between those two alone would not show that the amount is right.
    CHECK(lib.GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO) == PrefixVideoMemorySize());
    for (int mask : {0, 1, 2, 3, 4, 5, 6, 7, -1, 8}) {
        CAPTURE(mask);
        CHECK(lib.GetMemoryFromDXGI(mask) == WalkOurselves(mask));
    }
    CHECK(lib.FreeDXGI() == 0);
    // After FreeDXGI a query must report -1, not a sum left over from before.
    CHECK(lib.GetMemoryFromDXGI(7) == -1);
}

} // TEST_SUITE
