// Robustness against the test double: every call order, any mask, long runs
// of cycles, and where dxgi.dll may come from.
#include "host.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

// The double holds nothing, and no copy of it is loaded.
static void CheckNothingHeld()
{
    // Callers run this after the block that holds their Vramtap has closed, because some call
    // orders end while a factory is still bound.
    CHECK(Double().factoryRefs == 0);
    CHECK(Double().adapterRefs == 0);
    CHECK(Double().overReleases == 0);
    CHECK(Double().loadsOutsideSystemDir == 0);
    CHECK(LoadedDxgiPath() == "");
}

// Runs a call order written as steps, each with the result it must give:
// "S=0" SetupDXGI, "F=0" FreeDXGI, "Q7=-1" GetMemoryFromDXGI(7). The steps
// "fail" and "heal" make factory creation fail or succeed from then on.
static void RunCalls(Vramtap &lib, const char *calls)
{
    std::istringstream steps(calls);
    std::string step;
    while (steps >> step) {
        CAPTURE(step);
        if (step == "fail" || step == "heal") {
            // Both words also clear createEmpty. A row staged with a creation that gives no
            // factory would otherwise still get none after "heal", although the result is now
            // S_OK.
            Double().createResult = step == "fail" ? E_FAIL : S_OK;
            Double().createEmpty = FALSE;
            continue;
        }
        size_t equals = step.find('=');
        REQUIRE(equals != std::string::npos);
        // For "Q7=-1" equals is 2, so atoi reads "-1" from index 3. The mask is read from index 1,
        // where atoi stops at the '=' and gives 7; "Q-1=-1" gives mask -1 in the same way.
        int expected = std::atoi(step.c_str() + equals + 1);
        if (step[0] == 'S')
            CHECK(lib.SetupDXGI() == expected);
        else if (step[0] == 'F')
            CHECK(lib.FreeDXGI() == expected);
        else if (step[0] == 'Q')
            CHECK(lib.GetMemoryFromDXGI(std::atoi(step.c_str() + 1)) == expected);
        else
            FAIL("unknown step");
    }
}

TEST_SUITE("double") {

TEST_CASE("every call order answers as the binding's state says, and leaves nothing behind")
{
    const struct {
        const char *order;
        HRESULT create;
        BOOL empty;
        const char *calls;
    } rows[] = {
        {"queries and releases before any set-up", S_OK, FALSE, "Q7=-1 F=0 Q-1=-1 Q0=-1 F=0"},
        {"queries and releases after a release", S_OK, FALSE, "S=0 Q1=8 F=0 Q1=-1 F=0 Q0=-1"},
        {"set-up twice", S_OK, FALSE, "S=0 S=0 Q1=8 F=0 Q1=-1"},
        {"set-up, release, set-up", S_OK, FALSE, "S=0 F=0 S=0 Q1=8 F=0"},
        {"set-up after a failed creation", E_FAIL, FALSE, "S=-1 Q1=-1 heal S=0 Q1=8 F=0"},
        {"set-up after a creation that gave no factory", S_OK, TRUE, "S=-1 Q1=-1 heal S=0 Q1=8 F=0"},
        {"a failed set-up after a good one", S_OK, FALSE, "S=0 fail S=-1 Q1=-1 F=0 Q1=-1"},
        {"failed set-ups and releases in a row", E_FAIL, FALSE, "S=-1 S=-1 Q7=-1 F=0 F=0 heal S=0 Q7=8"},
    };
    for (BOOL poison : {FALSE, TRUE}) {
        for (const auto &row : rows) {
            CAPTURE(row.order);
            CAPTURE(poison);
            StageAdapters({{8 * MiB}});
            // The "fail" and "heal" steps overwrite these fields, so each row sets them again
            // before its calls.
            Double().createResult = row.create;
            Double().createEmpty = row.empty;
            Double().poisonFailures = poison;
            {
                // The last row ends on "S=0 Q7=8" with no release, so the Vramtap has to be
                // destroyed before the check that nothing is held.
                Vramtap lib;
                RunCalls(lib, row.calls);
            }
            CheckNothingHeld();
        }
    }
}

TEST_CASE("any mask answers what its bits 1, 2 and 4 alone select")
{
    // Fields chosen so that every selection of kinds has its own total.
    StageAdapters({{3 * MiB, 5 * MiB, 9 * MiB}, {17 * MiB, 33 * MiB, 65 * MiB}});
    // 3 + 17, 5 + 33 and 9 + 65. The eight possible sums are 0, 20, 38, 58, 74, 94, 112 and 132,
    // so a swapped or missing bit cannot give the right answer by chance.
    const int video = 20, system = 38, shared = 74;
    Vramtap lib;
    REQUIRE(lib.SetupDXGI() == 0);
    unsigned x = 0x9e3779b9; // xorshift32 from a fixed seed: sign and high bits all get set
    int wrong = 0;
    for (int i = 0; i < 4096; ++i) {
        // The shifts need an unsigned x, whose high bits simply drop off. From a seed that is not
        // 0 this sequence never reaches 0, so mask 0 does not come up here.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        int mask = (int)x;
        // Mask 5 expects 20 + 74 = 94, and mask -1, with every bit set, expects 132.
        int expected = (mask & 1 ? video : 0) + (mask & 2 ? system : 0) + (mask & 4 ? shared : 0);
        int answer = lib.GetMemoryFromDXGI(mask);
        // The increment runs only on a mismatch, so the first wrong mask is reported with its
        // value and later ones are just counted.
        if (answer != expected && wrong++ == 0) {
            CAPTURE(mask);
            CHECK(answer == expected);
        }
    }
    CHECK(wrong == 0);
    // The binding is still set up here, so only adapters can be checked: each query must give back
    // those it walked.
    CHECK(Double().adapterRefs == 0);
}

} // TEST_SUITE

TEST_SUITE("soak") {

TEST_CASE("thousands of set-up, query and release cycles leave nothing behind")
{
    StageAdapters({{MiB}, {2 * MiB}, {4 * MiB}});
    const int cycles = 5000;
    int wrong = 0;
    {
        Vramtap lib;
        for (int i = 0; i < cycles; ++i) {
            bool twice = i % 2; // every other cycle sets up again without releasing first
            // The chain stops at the first wrong answer, which also skips that cycle's FreeDXGI;
            // the next cycle then starts on whatever is still bound. The expected 7 is 1 + 2 + 4
            // MiB.
            if (lib.SetupDXGI() != 0 || (twice && lib.SetupDXGI() != 0) || lib.GetMemoryFromDXGI(7) != 7 ||
                lib.FreeDXGI() != 0)
                ++wrong;
        }
    }
    CHECK(wrong == 0);
    // 5000 first set-ups and 2500 second ones make 7500 creations, so a query that created a
    // factory of its own would show here.
    CHECK(Double().create1Calls == cycles + cycles / 2);
    // One query per cycle walks three adapters, 15000 in all; set-up and release must ask for
    // none.
    CHECK(Double().adaptersHandedOut == 3 * cycles);
    CheckNothingHeld();
}

} // TEST_SUITE

TEST_SUITE("loader") {

TEST_CASE("neither the dxgi.dll beside the host nor the one in the current directory is loaded")
{
    char cwd[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, cwd);
    // The call returns 0 on failure and the needed size when the buffer is too small, so only a
    // length between the two means that cwd holds the path. The extra parentheses are there
    // because doctest cannot take apart an expression with &&.
    REQUIRE((length > 0 && length < MAX_PATH));
    std::string planted = std::string(cwd) + "\\dxgi.dll";
    // Without a file in both places the test would pass and prove nothing.
    REQUIRE(GetFileAttributesA(planted.c_str()) != INVALID_FILE_ATTRIBUTES);
    REQUIRE(GetFileAttributesA((ProgramFolder() + "dxgi.dll").c_str()) != INVALID_FILE_ATTRIBUTES);

    StageAdapters({{MiB}});
    {
        Vramtap lib;
        REQUIRE(lib.SetupDXGI() == 0);
        // This has to be asked while the library is still set up, since release unloads the
        // module. Windows paths ignore case, hence the comparison without it.
        CHECK(lstrcmpiA(LoadedDxgiPath().c_str(), SystemDxgiPath().c_str()) == 0);
        CHECK(lib.GetMemoryFromDXGI(1) > 0);
    }
    CheckNothingHeld();
}

} // TEST_SUITE

TEST_SUITE("none") {

TEST_CASE("without a creation entry point, every call order holds nothing")
{
    StageAdapters({{MiB}});
    {
        Vramtap lib;
        // Mask 0 must answer -1 too: a sum of 0 would mean a working factory. The order ends on a
        // failed set-up with no release after it, so that failure may leave nothing behind once
        // lib is gone.
        RunCalls(lib, "Q7=-1 S=-1 S=-1 Q7=-1 F=0 F=0 S=-1 Q0=-1");
    }
    CheckNothingHeld();
}

} // TEST_SUITE

TEST_SUITE("missing") {

TEST_CASE("without dxgi.dll, every call order holds nothing")
{
    StageAdapters({{MiB}});
    {
        Vramtap lib;
        RunCalls(lib, "Q7=-1 S=-1 S=-1 Q7=-1 F=0 F=0 S=-1 Q0=-1");
    }
    CheckNothingHeld();
    // Set-up has to fail before it reaches either creation function, whichever of the two it would
    // have picked.
    CHECK(Double().create1Calls + Double().createCalls == 0);
}

} // TEST_SUITE
