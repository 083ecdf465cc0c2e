// The query, against the test double: masks, flooring, the walk's end,
// failing and odd adapters, and the references each query gives back.
#include "host.h"

#include <doctest/doctest.h>

#include <climits>
#include <vector>

// After every query: each adapter handed out was released exactly once, and
// each record reached GetDesc zeroed.
static void CheckAdaptersGivenBack()
{
    CHECK(Double().adapterRefs == 0);
    CHECK(Double().overReleases == 0);
    CHECK(Double().dirtyRecords == 0);
}

TEST_SUITE("double") {

TEST_CASE("a binding without a factory answers -1 and asks DXGI nothing")
{
    StageAdapters({{64 * MiB}});
    Vramtap lib;
    for (int mask : {0, 1, 7, -1, 8}) {
        CAPTURE(mask);
        CHECK(lib.GetMemoryFromDXGI(mask) == -1);
    }
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(lib.GetMemoryFromDXGI(1) == 64);
    lib.FreeDXGI();
    for (int mask : {0, 1, 7, -1, 8}) {
        CAPTURE(mask);
        CHECK(lib.GetMemoryFromDXGI(mask) == -1);
    }
    CHECK(Double().enumCalls == 2);
}

TEST_CASE("one adapter's byte count is floored to whole MiB")
{
    const SIZE_T rows[][2] = {
        {0, 0},
        {1, 0},
        {MiB - 1, 0},
        {MiB, 1},
        {MiB + MiB / 2, 1},
        {256 * MiB, 256},
        {4095 * MiB + MiB - 1, 4095},
        {(SIZE_T)-1, (SIZE_T)-1 >> 20 > INT_MAX ? INT_MAX : (SIZE_T)-1 >> 20},
    };
    for (const auto &row : rows) {
        CAPTURE(row[0]);
        StageAdapters({{row[0], row[0], row[0]}});
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        for (int mask : {MEMKIND_DEDICATED_VIDEO, MEMKIND_DEDICATED_SYSTEM, MEMKIND_SHARED_SYSTEM}) {
            CAPTURE(mask);
            CHECK(lib.GetMemoryFromDXGI(mask) == (int)row[1]);
        }
        CheckAdaptersGivenBack();
    }
}

TEST_CASE("the mask's bits 1, 2 and 4 each add their own field, floored before adding")
{
    StageAdapters({
        {256 * MiB + MiB - 1, 3 * MiB, MiB + MiB / 2},
        {MiB - 1, MiB, MiB + MiB / 2},
    });
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    const struct {
        int mask;
        int mib;
    } rows[] = {
        {0, 0},
        {MEMKIND_DEDICATED_VIDEO, 256},
        {MEMKIND_DEDICATED_SYSTEM, 4},
        {MEMKIND_SHARED_SYSTEM, 2}, // 1.5 + 1.5 MiB floor to 1 + 1, not 3
        {MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM, 260},
        {MEMKIND_DEDICATED_VIDEO | MEMKIND_SHARED_SYSTEM, 258},
        {MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM, 6},
        {7, 262},
        {-1, 262},
        {8, 0},
        {256, 0},
        {0x7ffffff8, 0},
        {INT_MIN, 0},
        {INT_MIN | MEMKIND_SHARED_SYSTEM, 2},
        {~MEMKIND_DEDICATED_VIDEO, 6},
    };
    for (const auto &row : rows) {
        CAPTURE(row.mask);
        CHECK(lib.GetMemoryFromDXGI(row.mask) == row.mib);
    }
    // A mask that selects nothing still walks and describes every adapter.
    CHECK(Double().descCalls == 2 * (int)(sizeof rows / sizeof rows[0]));
    CheckAdaptersGivenBack();
}

TEST_CASE("the walk ends at the first index EnumAdapters refuses, whatever the code")
{
    const HRESULT ends[] = {DXGI_ERROR_NOT_FOUND, DXGI_ERROR_INVALID_CALL, E_FAIL, E_OUTOFMEMORY,
                            DXGI_ERROR_DEVICE_REMOVED, (HRESULT)0x80000000};
    for (HRESULT end : ends) {
        CAPTURE(end);
        StageAdapters({{MiB}, {2 * MiB}});
        Double().endResult = end;
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        CHECK(lib.GetMemoryFromDXGI(7) == 3);
        CHECK(Double().enumCalls == 3);

        // With no adapter at all, every mask answers 0.
        Double().adapterCount = 0;
        for (int mask : {0, 1, 7, -1}) {
            CAPTURE(mask);
            CHECK(lib.GetMemoryFromDXGI(mask) == 0);
        }
        CHECK(Double().enumCalls == 7);
        CheckAdaptersGivenBack();
    }
}

TEST_CASE("an adapter whose GetDesc fails adds nothing, is released, and the walk goes on")
{
    for (HRESULT failure : {E_FAIL, E_INVALIDARG, DXGI_ERROR_DEVICE_REMOVED}) {
        CAPTURE(failure);
        StageAdapters({{MiB, MiB, MiB}, {2 * MiB, 2 * MiB, 2 * MiB, S_OK, failure}, {4 * MiB, 4 * MiB, 4 * MiB}});
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        CHECK(lib.GetMemoryFromDXGI(7) == 15);
        CHECK(Double().descCalls == 3);
        CHECK(Double().adaptersHandedOut == 3);
        CheckAdaptersGivenBack();
    }
}

TEST_CASE("success codes other than S_OK count as success")
{
    const HRESULT successes[] = {S_FALSE, DXGI_STATUS_OCCLUDED, 0x7fffffff};
    for (HRESULT success : successes) {
        CAPTURE(success);
        StageAdapters({{MiB, 0, 0, success, success}, {2 * MiB, 0, 0, S_OK, success}});
        Double().createResult = success;
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        CHECK(lib.GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO) == 3);
        CheckAdaptersGivenBack();
    }
}

TEST_CASE("an EnumAdapters success that hands out no adapter adds nothing, and the walk goes on")
{
    DoubleAdapter empty = {64 * MiB};
    empty.emptySlot = TRUE;
    StageAdapters({{MiB}, empty, {2 * MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(lib.GetMemoryFromDXGI(7) == 3);
    CHECK(Double().enumCalls == 4);
    CHECK(Double().descCalls == 2);
    CheckAdaptersGivenBack();
}

TEST_CASE("many adapters are each counted, and each is released before the next is taken")
{
    StageAdapters({});
    StageMore({MiB, 2 * MiB, 3 * MiB}, DOUBLE_MAX_ADAPTERS);
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(lib.GetMemoryFromDXGI(7) == 6 * DOUBLE_MAX_ADAPTERS);
    CHECK(lib.GetMemoryFromDXGI(MEMKIND_SHARED_SYSTEM) == 3 * DOUBLE_MAX_ADAPTERS);
    CHECK(Double().adaptersHandedOut == 2 * DOUBLE_MAX_ADAPTERS);
    CheckAdaptersGivenBack();
}

TEST_CASE("the answer follows adapters that appear and disappear between queries")
{
    StageAdapters({{MiB}, {2 * MiB}, {4 * MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    for (UINT count : {1u, 3u, 0u, 2u}) {
        CAPTURE(count);
        Double().adapterCount = count;
        CHECK(lib.GetMemoryFromDXGI(1) == (int)((1u << count) - 1));
    }
    CheckAdaptersGivenBack();
}

TEST_CASE("the total saturates at INT_MAX instead of wrapping")
{
    if (sizeof(SIZE_T) < 8) {
        // 32-bit fields floor to at most 4095 MiB: the largest stage sums exactly.
        StageAdapters({});
        StageMore({(SIZE_T)-1, (SIZE_T)-1, (SIZE_T)-1}, DOUBLE_MAX_ADAPTERS);
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        CHECK(lib.GetMemoryFromDXGI(7) == 3 * 4095 * DOUBLE_MAX_ADAPTERS);
        return;
    }
    const UINT64 mib = MiB;
    const struct {
        const char *what;
        std::vector<DoubleAdapter> adapters;
        int mask;
    } rows[] = {
        {"one field of exactly INT_MAX MiB", {{(SIZE_T)(INT_MAX * mib)}}, 1},
        {"one field of INT_MAX + 1 MiB", {{(SIZE_T)((INT_MAX + 1ull) * mib)}}, 1},
        {"a quotient of 2^32 MiB, which truncation would make 0", {{(SIZE_T)(mib << 32)}}, 1},
        {"the largest field", {{(SIZE_T)-1}}, 1},
        {"two adapters of 2^30 MiB", {{(SIZE_T)(mib << 30)}, {(SIZE_T)(mib << 30)}}, 1},
        {"two fields of one adapter", {{(SIZE_T)((INT_MAX - 1ull) * mib), 2 * MiB}}, 3},
        {"every field of every adapter", {{(SIZE_T)-1, (SIZE_T)-1, (SIZE_T)-1}, {(SIZE_T)-1, (SIZE_T)-1, (SIZE_T)-1}}, 7},
    };
    for (const auto &row : rows) {
        CAPTURE(row.what);
        StageAdapters({});
        for (const DoubleAdapter &adapter : row.adapters)
            StageMore(adapter, 1);
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        CHECK(lib.GetMemoryFromDXGI(row.mask) == INT_MAX);
        CheckAdaptersGivenBack();
    }
    // Just below the limit nothing is lost.
    StageAdapters({{(SIZE_T)((INT_MAX - 1ull) * mib), MiB}});
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    CHECK(lib.GetMemoryFromDXGI(1) == INT_MAX - 1);
    CHECK(lib.GetMemoryFromDXGI(3) == INT_MAX);
}

} // TEST_SUITE
