// vramtap-query: prints how much graphics memory the machine has, through the
// vramtap.dll that sits beside it.
//
//   vramtap-query            a table of the three memory kinds and their total
//   vramtap-query --mask N   only what GetMemoryFromDXGI(N) returns
//   vramtap-query --json     the same as the table, as one JSON object
//
// Exit codes: 0 done, 1 vramtap.dll or DXGI unavailable, 2 bad command line.

#include "exports.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

static const char usage[] = "usage: vramtap-query [--mask N | --json | --help]\n";

// The entry points main resolves from the DLL. They point into the loaded module, so none may be
// called after FreeLibrary.
struct Library {
    PFN_SetupDXGI SetupDXGI;
    PFN_GetMemoryFromDXGI GetMemoryFromDXGI;
    PFN_FreeDXGI FreeDXGI;
};

// Returns the exit code for main to pass on. Usage goes to stderr here, while --help prints it to
// stdout and exits 0.
static int BadCommandLine(const char *problem, const char *argument)
{
    std::fprintf(stderr, "vramtap-query: %s%s\n%s", problem, argument, usage);
    return 2;
}

// A mask is 32 bits, written in decimal or as 0x hex; 0xffffffff means -1.
static bool ParseMask(const char *text, int &mask)
{
    errno = 0;
    char *end = 0;
    // Parses in 64 bits because long is 32 bits on Windows and could not hold 0xffffffff.
    long long value = std::strtoll(text, &end, 0);
    // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges joined. end == text
    // catches input with no digits, and *end catches trailing characters, as in "7x".
    if (errno || end == text || *end || value < INT_MIN || value > (long long)UINT_MAX)
        return false;
    // Going through unsigned keeps the low 32 bits, so 4294967295 becomes -1 and -1 stays -1.
    mask = (int)(unsigned)value;
    return true;
}

// vramtap.dll by the full path of this program's folder, never by search.
static HMODULE LoadBesideProgram(wchar_t (&path)[MAX_PATH])
{
    static const wchar_t file[] = L"vramtap.dll";
    DWORD length = GetModuleFileNameW(0, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, so the folder in it can't be relied on.
    if (length == 0 || length >= MAX_PATH)
        return 0;
    wchar_t *name = std::wcsrchr(path, L'\\') + 1;
    // ARRAYSIZE counts the terminator, 12 characters in all, so the name may start at index 248 at
    // the latest: 248 + 12 = 260, which is MAX_PATH.
    if (name + ARRAYSIZE(file) > path + MAX_PATH)
        return 0;
    std::wmemcpy(name, file, ARRAYSIZE(file));
    return LoadLibraryW(path);
}

// T is deduced from the field passed in, so each pointer gets its own signature without a cast at
// the call. A missing export leaves the field null and returns false.
template <class T> static bool Resolve(HMODULE module, const char *name, T &function)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    function = (T)GetProcAddress(module, name);
#pragma GCC diagnostic pop
    return function != 0;
}

// The total is a fourth query with all three bits set, not a sum of the rows above it. Names are
// padded to 24 columns; the longest has 23 characters.
static void PrintTable(const Library &vramtap)
{
    const struct {
        const char *name;
        int mask;
    } rows[] = {
        {"Dedicated video memory", MEMKIND_DEDICATED_VIDEO},
        {"Dedicated system memory", MEMKIND_DEDICATED_SYSTEM},
        {"Shared system memory", MEMKIND_SHARED_SYSTEM},
        {"Total", MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM},
    };
    for (const auto &row : rows)
        std::printf("%-24s %10d MiB\n", row.name, vramtap.GetMemoryFromDXGI(row.mask));
}

static void PrintJson(const Library &vramtap)
{
    std::printf("{\"dedicated_video_mib\":%d,\"dedicated_system_mib\":%d,\"shared_system_mib\":%d,\"total_mib\":%d}\n",
                vramtap.GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO), vramtap.GetMemoryFromDXGI(MEMKIND_DEDICATED_SYSTEM),
                vramtap.GetMemoryFromDXGI(MEMKIND_SHARED_SYSTEM),
                vramtap.GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM));
}

int main(int argc, char **argv)
{
    // TABLE also stands for "no output option yet", which is how the loop notices a second one.
    enum { TABLE, MASK, JSON } output = TABLE;
    int mask = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Tested before the one-option rule, so "--json --help" still prints the usage. A bad
        // argument further left has already ended the run with 2.
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (output != TABLE)
            return BadCommandLine("one output option at most: ", arg);
        if (!std::strcmp(arg, "--json")) {
            output = JSON;
        } else if (!std::strcmp(arg, "--mask")) {
            // Steps onto the number, so the loop won't read it as an option. With "--mask --json",
            // the second word is taken as the number and refused.
            if (++i == argc)
                return BadCommandLine("--mask needs a number", "");
            if (!ParseMask(argv[i], mask))
                return BadCommandLine("not a 32-bit mask: ", argv[i]);
            output = MASK;
        } else {
            return BadCommandLine("unknown option: ", arg);
        }
    }

    // Starts as a printable name because the failure message prints path even if no full path was
    // built.
    wchar_t path[MAX_PATH] = L"vramtap.dll";
    HMODULE module = LoadBesideProgram(path);
    if (!module) {
        std::fprintf(stderr, "vramtap-query: cannot load %ls (error %lu)\n", path, GetLastError());
        return 1;
    }
    Library vramtap;
    // Stops at the first missing export. No DXGI setup has happened yet, so unloading the module
    // is the only cleanup.
    if (!Resolve(module, "SetupDXGI", vramtap.SetupDXGI) ||
        !Resolve(module, "GetMemoryFromDXGI", vramtap.GetMemoryFromDXGI) ||
        !Resolve(module, "FreeDXGI", vramtap.FreeDXGI)) {
        std::fprintf(stderr, "vramtap-query: %ls lacks the vramtap exports\n", path);
        FreeLibrary(module);
        return 1;
    }
    // Has to succeed before any query. Diagnostics go to stderr, so a script reading stdout gets
    // only results.
    if (vramtap.SetupDXGI() != 0) {
        std::fputs("vramtap-query: SetupDXGI failed: no usable dxgi.dll or DXGI factory\n", stderr);
        vramtap.FreeDXGI();
        FreeLibrary(module);
        return 1;
    }

    if (output == MASK)
        std::printf("%d\n", vramtap.GetMemoryFromDXGI(mask));
    else if (output == JSON)
        PrintJson(vramtap);
    else
        PrintTable(vramtap);

    // FreeDXGI lives in the module, so it must be called before FreeLibrary unloads it.
    vramtap.FreeDXGI();
    FreeLibrary(module);
    return 0;
}
