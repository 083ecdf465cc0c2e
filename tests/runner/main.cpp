// vramtap_runner: runs the table of cases in cases.h against the vramtap.dll
// beside it, on every architecture, ARM64 included, where no C or C++
// runtime exists: it needs KERNEL32 alone and has its own entry point.
//
//   vramtap_runner SUITE [MIB]
//
// SUITE names the dxgi.dll the run was given (the test prefixes and overrides
// in tests/CMakeLists.txt); MIB is the VideoMemorySize of Wine's adapter, for
// the wine suite. The library is called through function types of the
// runner's own, not the header's, and its struct is read at offsets of the
// runner's own, so the ABI is pinned here: cdecl, int results, one struct
// layout, and on x86 the stack pointer where the caller left it. Exit code 0
// when every case passed. runner.h says which file holds which job.

#include "runner/runner.h"

char folder[MAX_PATH];

static void RunCase(const Case &test, bool junk)
{
    current = &test;
    currentJunk = junk;
    StageDouble(test.stage, junk);
    char path[MAX_PATH + 16];
    lstrcpynA(path, folder, MAX_PATH);
    lstrcatA(path, "vramtap.dll");
    Library library = {LoadLibraryA(path), {}};
    if (!Expect(path, "loaded", 1, library.module != 0))
        return;
    ResetLoads();
    bool ready = Expect(path, "its imports of LoadLibraryExW, FreeLibrary, GetProcAddress and GetSystemDirectoryW taken over", 1, PatchLoads(library.module));
    for (int i = 0; i < ExportCount; ++i)
        ready = Expect(exportNames[i], "exported", 1, Resolve(library.module, exportNames[i], library.functions[i])) &&
                ready;
    if (ready) {
        bool right = true;
        for (UINT cycle = 0; right && cycle < test.cycles; ++cycle) {
            RestartCallCounts();
            RestartLoadCount();
            for (const char *step = test.steps; right && *step;) {
                UINT length = 0;
                while (step[length] && step[length] != ' ')
                    ++length;
                right = RunStep(library, step, length);
                step += length;
                while (*step == ' ')
                    ++step;
            }
        }
        Call("the closing FreeDXGI", library, Free, 0);
    }
    FreeLibrary(library.module);
    CheckHeldAfterCase();
    CheckDoubleAfterCase();
    Expect("after the case", "a dxgi.dll is loaded", 0, DxgiLoaded());
}

// The command line's words after the program's name: SUITE [MIB].
static UINT Arguments(char *words[2])
{
    char *at = GetCommandLineA();
    bool quoted = false;
    while (*at && (quoted || (*at != ' ' && *at != '\t'))) {
        if (*at == '"')
            quoted = !quoted;
        ++at;
    }
    UINT count = 0;
    while (*at) {
        while (*at == ' ' || *at == '\t')
            *at++ = 0;
        if (!*at)
            break;
        if (count == 2)
            return 3;
        words[count++] = at;
        while (*at && *at != ' ' && *at != '\t')
            ++at;
    }
    return count;
}

static void Usage()
{
    Put("usage: vramtap_runner SUITE [MIB], SUITE one of:");
    for (const auto &suite : suites) {
        Put(" ");
        Put(suite.name);
    }
    EndLine();
    ExitProcess(2);
}

extern "C" void __cdecl RunnerMain(void)
{
    char *words[2] = {0, 0};
    UINT count = Arguments(words);
    if (count < 1 || (count == 2 && !ParseNumber(words[1], lstrlenA(words[1]), commandValue)) || count > 2)
        Usage();
    int suite = -1;
    for (UINT i = 0; i < sizeof suites / sizeof suites[0]; ++i)
        if (lstrcmpA(suites[i].name, words[0]) == 0)
            suite = (int)i;
    if (suite < 0)
        Usage();
    DWORD length = GetModuleFileNameA(0, folder, MAX_PATH);
    while (length > 0 && folder[length - 1] != '\\')
        folder[--length] = 0;

    UINT ran = 0, skipped = 0;
    for (const Case &test : cases) {
        if (lstrcmpA(test.suite, words[0]) != 0)
            continue;
        if (test.stage.only64 && sizeof(void *) < 8) {
            ++skipped;
            continue;
        }
        for (int junk = 0; junk <= (suites[suite].junk ? 1 : 0); ++junk) {
            UINT before = failures;
            RunCase(test, junk);
            ++ran;
            Put(failures == before ? "ok     " : "FAILED ");
            Put(test.what);
            Put(junk ? " (junk in failing calls' out slots)" : "");
            EndLine();
        }
    }
    Put("vramtap_runner ");
    Put(words[0]);
    Put(": ");
    PutNumber(ran);
    Put(" runs, ");
    PutNumber(skipped);
    Put(" cases skipped (64-bit only), ");
    PutNumber(checks);
    Put(" checks, ");
    PutNumber(failures);
    Put(" failed");
    EndLine();
    ExitProcess(failures || ran == 0 ? 1 : 0);
}
