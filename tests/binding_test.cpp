// Set-up and release against the test double: which dxgi.dll is bound, which
// entry point is called, and what each state of the binding holds.
#include "host.h"

#include <doctest/doctest.h>

// Compared with createIid, where the double records the interface each creation asked for, so a
// request for a different one fails the test even if the factory would answer it.
static const IID iidFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

static bool SamePath(const std::string &a, const std::string &b)
{
    // Case is ignored because Windows may report one path in different case. Nothing else is
    // normalised, so a short name or another slash counts as a different path.
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// After FreeDXGI: the factory was released exactly once, and the double has
// left the process.
static void CheckAllGivenBack()
{
    CHECK(Double().factoryRefs == 0);
    CHECK(Double().adapterRefs == 0);
    // Needed beside the zero counts: the double undoes a release below zero and tallies it here,
    // so one release too many would still leave factoryRefs at 0.
    CHECK(Double().overReleases == 0);
    CHECK(LoadedDxgiPath() == "");
}

TEST_SUITE("double") {

TEST_CASE("set-up binds the system directory's dxgi.dll, never the one beside the host")
{
    // Without a decoy beside the host, a wrong search order would go unnoticed.
    REQUIRE(GetFileAttributesA((ProgramFolder() + "dxgi.dll").c_str()) != INVALID_FILE_ATTRIBUTES);
    StageAdapters({{64 * MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(SamePath(LoadedDxgiPath(), SystemDxgiPath()));
    CHECK(Double().factoryRefs == 1);
    CHECK(lib.GetMemoryFromDXGI(1) == 64);
    CHECK(lib.FreeDXGI() == 0);
    CheckAllGivenBack();
}

TEST_CASE("with both entry points exported, CreateDXGIFactory1 is asked for IDXGIFactory")
{
    StageAdapters({});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(Double().create1Calls == 1);
    CHECK(Double().createCalls == 0);
    CHECK(Double().createIid == iidFactory);
}

TEST_CASE("a failed factory creation leaves the module held until FreeDXGI")
{
    // The last two rows report success but leave the out slot null, and S_FALSE also passes
    // SUCCEEDED, so set-up has to check the pointer as well as the result.
    const struct {
        HRESULT result;
        BOOL empty;
    } rows[] = {{E_FAIL, FALSE}, {DXGI_ERROR_UNSUPPORTED, FALSE}, {E_NOINTERFACE, FALSE},
                {S_OK, TRUE}, {S_FALSE, TRUE}};
    for (const auto &row : rows) {
        CAPTURE(row.result);
        CAPTURE(row.empty);
        StageAdapters({{MiB}});
        Double().createResult = row.result;
        Double().createEmpty = row.empty;
        Vramtap lib;
        CHECK(lib.SetupDXGI() == -1);
        CHECK(SamePath(LoadedDxgiPath(), SystemDxgiPath()));
        CHECK(lib.GetMemoryFromDXGI(7) == -1);
        // One adapter is staged, so the -1 above comes from the missing factory and not from an
        // empty list.
        CHECK(Double().enumCalls == 0);
        CHECK(lib.FreeDXGI() == 0);
        CheckAllGivenBack();
    }
}

TEST_CASE("FreeDXGI on an empty binding returns 0 and releases nothing")
{
    StageAdapters({});
    // Our own reference keeps the double loaded, so a FreeLibrary too many shows.
    HMODULE own = LoadLibraryA(SystemDxgiPath().c_str());
    REQUIRE(own);
    {
        // The inner scope destroys the object before the module is checked, so its destructor is
        // covered too.
        Vramtap lib;
        CHECK(lib.FreeDXGI() == 0);
        REQUIRE(lib.SetupDXGI() == 0);
        CHECK(lib.FreeDXGI() == 0);
        CHECK(lib.FreeDXGI() == 0);
        CHECK(Double().factoryRefs == 0);
        CHECK(Double().overReleases == 0);
    }
    // GetModuleHandleA adds no reference, so this holds only while our own one keeps the double
    // loaded.
    CHECK(GetModuleHandleA("dxgi.dll") == own);
    FreeLibrary(own);
    CheckAllGivenBack();
}

TEST_CASE("set-up after FreeDXGI binds afresh")
{
    StageAdapters({{8 * MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    REQUIRE(lib.FreeDXGI() == 0);
    CHECK(lib.GetMemoryFromDXGI(1) == -1);
    CHECK(lib.SetupDXGI() == 0);
    CHECK(lib.GetMemoryFromDXGI(1) == 8);
    CHECK(Double().create1Calls == 2);
    CHECK(lib.FreeDXGI() == 0);
    CheckAllGivenBack();
}

TEST_CASE("a second set-up without FreeDXGI gives back what the first one took")
{
    StageAdapters({{8 * MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(lib.SetupDXGI() == 0);
    CHECK(Double().create1Calls == 2);
    // Two creations but one reference left: the first factory was released.
    CHECK(Double().factoryRefs == 1);
    CHECK(lib.GetMemoryFromDXGI(1) == 8);

    // After a failed second set-up, the first factory is gone as well.
    Double().createResult = E_FAIL;
    CHECK(lib.SetupDXGI() == -1);
    CHECK(Double().factoryRefs == 0);
    CHECK(lib.GetMemoryFromDXGI(1) == -1);
    CHECK(lib.FreeDXGI() == 0);
    // A module reference leaked by either set-up would keep the double loaded and fail here.
    CheckAllGivenBack();
}

} // TEST_SUITE

// Needs the double built with CreateDXGIFactory alone, whose factories are DXGI 1.0 and refuse
// IDXGIFactory1.
TEST_SUITE("legacy") {

TEST_CASE("a dxgi.dll that exports only CreateDXGIFactory is bound through it")
{
    StageAdapters({{32 * MiB, 0, 16 * MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(Double().createCalls == 1);
    CHECK(Double().create1Calls == 0);
    CHECK(Double().createIid == iidFactory);
    // 32 + 0 + 16 MiB, so 7 takes in all three staged sizes.
    CHECK(lib.GetMemoryFromDXGI(7) == 48);
    CHECK(lib.FreeDXGI() == 0);
    CheckAllGivenBack();
}

} // TEST_SUITE

TEST_SUITE("none") {

TEST_CASE("a dxgi.dll that exports neither entry point is freed again")
{
    StageAdapters({{MiB}});
    Vramtap lib;
    CHECK(lib.SetupDXGI() == -1);
    // Unlike after a failed creation, the module is already gone before FreeDXGI runs.
    CHECK(LoadedDxgiPath() == "");
    CHECK(lib.GetMemoryFromDXGI(7) == -1);
    CHECK(lib.FreeDXGI() == 0);
}

} // TEST_SUITE

TEST_SUITE("missing") {

TEST_CASE("without dxgi.dll in the system directory, set-up fails even with one beside the host")
{
    // The copy beside the host must exist, or this could not show that set-up refuses to fall back
    // to it.
    REQUIRE(GetFileAttributesA((ProgramFolder() + "dxgi.dll").c_str()) != INVALID_FILE_ATTRIBUTES);
    StageAdapters({{MiB}});
    Vramtap lib;
    CHECK(lib.SetupDXGI() == -1);
    CHECK(LoadedDxgiPath() == "");
    CHECK(Double().create1Calls + Double().createCalls == 0);
    CHECK(lib.GetMemoryFromDXGI(7) == -1);
    CHECK(lib.FreeDXGI() == 0);
}

} // TEST_SUITE
