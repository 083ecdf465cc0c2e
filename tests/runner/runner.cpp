// vramtap_runner: one table of cases, run on every architecture against the
// vramtap.dll beside it, ARM64 included, where no C or C++ runtime exists: it
// needs KERNEL32 alone and has its own entry point.
//
//   vramtap_runner SUITE [MIB]
//
// SUITE names the dxgi.dll the run was given (the test prefixes and overrides
// in tests/CMakeLists.txt): double, legacy, none, missing, wine, loader or
// soak. MIB is the VideoMemorySize of Wine's adapter, for the wine suite.
// The library is called through function types of the runner's own, not the
// header's, so the ABI is pinned here: cdecl, int results, and on x86 the
// stack pointer where the caller left it. Exit code 0 when every case passed.

#include "dxgi-double/dxgi_double.h"

#include <dxgi.h>

typedef int(__cdecl *Function0)(void);
typedef int(__cdecl *Function1)(int);

const SIZE_T MiB = 1 << 20;
const int Max = 2147483647;

// The byte count of `mib` MiB, for rows that only run where SIZE_T is 64 bits wide.
constexpr SIZE_T WideMiB(unsigned long long mib)
{
    return (SIZE_T)(mib << 20);
}

// The listed adapters are staged in order, each `copies` times in a row;
// the first count * copies of them are enumerated (count: changes that).
struct Stage {
    DoubleAdapter adapters[4];
    UINT count = 0;
    UINT copies = 1;
    BOOL poison = FALSE;
    bool only64 = false; // needs a 64-bit process: byte counts over 4 GiB, or unwinding by tables
};

// Steps, run in order, separated by spaces:
//   S=r  F=r  Qm=r   SetupDXGI, FreeDXGI, GetMemoryFromDXGI(m) return r ($: the MIB argument)
//   #name=n          a count of the double's is n (the names are in counters, below)
//   iid              the last creation asked for IDXGIFactory
//   loaded, gone     the system directory's dxgi.dll is in the process; no dxgi.dll is
//   planted          a dxgi.dll waits beside the runner and in the current directory
//   create:h end:h   from now on, creation or the walk's end answers HRESULT h
//   empty            from now on, a successful creation hands out no factory
//   count:n          from now on, n adapters are staged
// After each query no adapter reference is held and every record reached
// GetDesc zeroed; after each case, when the library has been freed, nothing
// is held, nothing was released too often, and no dxgi.dll is loaded.
struct Case {
    const char *suite;
    const char *what;
    Stage stage;
    const char *steps;
    UINT cycles = 1; // the steps run this many times in a row
};

static const Case cases[] = {
    // The query.
    {"double", "no factory: -1 for every mask, and DXGI is not asked", {{{64 * MiB}}, 1},
     "Q0=-1 Q1=-1 Q7=-1 Q-1=-1 Q8=-1 F=0 #enum=0 S=0 Q1=64 F=0 Q1=-1 Q0=-1 #enum=2"},
    {"double", "one byte short of 1 MiB floors to 0", {{{MiB - 1, MiB - 1, MiB - 1}}, 1}, "S=0 Q1=0 Q2=0 Q4=0 Q7=0"},
    {"double", "exactly 1 MiB is 1", {{{MiB, MiB, MiB}}, 1}, "S=0 Q1=1 Q2=1 Q4=1 Q7=3"},
    {"double", "1.5 MiB floors to 1", {{{MiB + MiB / 2, MiB + MiB / 2, MiB + MiB / 2}}, 1}, "S=0 Q1=1 Q2=1 Q4=1"},
    {"double", "256 MiB is 256", {{{256 * MiB, 256 * MiB, 256 * MiB}}, 1}, "S=0 Q1=256 Q2=256 Q4=256 Q7=768"},
    {"double", "the largest 32-bit byte count is 4095 MiB",
     {{{0xffffffff, 0xffffffff, 0xffffffff}}, 1}, "S=0 Q1=4095 Q2=4095 Q4=4095 Q7=12285"},
    {"double", "two adapters of 1.5 MiB floor to 1 + 1, not 3",
     {{{0, 0, MiB + MiB / 2}, {0, 0, MiB + MiB / 2}}, 2}, "S=0 Q4=2"},
    {"double", "bits 1, 2 and 4 each add their field; all other bits are ignored",
     {{{256 * MiB + MiB - 1, 3 * MiB, MiB + MiB / 2}, {MiB - 1, MiB, MiB + MiB / 2}}, 2},
     "S=0 Q0=0 Q1=256 Q2=4 Q4=2 Q3=260 Q5=258 Q6=6 Q7=262 Q-1=262 Q8=0 Q256=0 Q2147483640=0 "
     "Q-2147483648=0 Q-2147483644=2 Q-2=6 #desc=30"},
    {"double", "the total saturates at INT_MAX",
     {{{WideMiB(Max)}, {WideMiB(1ull << 32)}, {WideMiB(1ull << 30)}, {(SIZE_T)-1, (SIZE_T)-1, (SIZE_T)-1}},
      1, 1, FALSE, true},
     "S=0 Q1=2147483647 count:2 Q1=2147483647 count:3 Q1=2147483647 count:4 Q7=2147483647"},
    {"double", "a quotient of 2^32 MiB is not truncated to 0", {{{WideMiB(1ull << 32)}}, 1, 1, FALSE, true},
     "S=0 Q1=2147483647"},
    {"double", "two fields just over INT_MAX saturate, just under they add",
     {{{WideMiB(Max - 1), MiB}, {WideMiB(1ull << 30)}, {WideMiB(1ull << 30)}}, 3, 1, FALSE, true},
     "S=0 count:1 Q1=2147483646 Q3=2147483647 Q2=1 count:3 Q1=2147483647"},
    {"double", "the walk ends at the first index EnumAdapters refuses, whatever the code", {{{MiB}, {2 * MiB}}, 2},
     "S=0 Q7=3 #enum=3 end:0x887a0001 Q7=3 end:0x80004005 Q7=3 end:0x8007000e Q7=3 end:0x887a0005 Q7=3 "
     "end:0x80000000 Q7=3 #enum=18 count:0 Q0=0 Q7=0 Q-1=0 #enum=21"},
    {"double", "a failing GetDesc adds nothing; the adapter is released and the walk goes on",
     {{{MiB, MiB, MiB}, {2 * MiB, 2 * MiB, 2 * MiB, S_OK, E_FAIL}, {4 * MiB, 4 * MiB, 4 * MiB}}, 3},
     "S=0 Q7=15 #desc=3 #handed=3"},
    {"double", "an EnumAdapters success with no adapter adds nothing, and the walk goes on",
     {{{MiB}, {64 * MiB, 0, 0, S_OK, S_OK, TRUE}, {2 * MiB}}, 3}, "S=0 Q7=3 #enum=4 #desc=2"},
    {"double", "success codes other than S_OK count as success",
     {{{MiB, 0, 0, S_FALSE, DXGI_STATUS_OCCLUDED}, {2 * MiB, 0, 0, 0x7fffffff, S_FALSE}}, 2},
     "create:0x00000001 S=0 Q1=3"},
    {"double", "256 adapters are each counted and each released", {{{MiB, 2 * MiB, 3 * MiB}}, 1, 256},
     "S=0 Q7=1536 Q4=768 #handed=512"},
    {"double", "the code that calls into DXGI has unwind data", {{{MiB}, {MiB}}, 2, 1, FALSE, true},
     "S=0 Q7=2 #unwindable=2 Q0=0 #unwindable=4"},

    // Set-up and release.
    {"double", "with both entry points, CreateDXGIFactory1 is asked for IDXGIFactory", {{{8 * MiB}}, 1},
     "S=0 #new=1 #old=0 iid loaded #factories=1 Q1=8 F=0 gone #factories=0"},
    {"double", "a failed creation keeps the module until FreeDXGI", {{{MiB}}, 1},
     "create:0x80004005 S=-1 loaded Q7=-1 #enum=0 F=0 gone"},
    {"double", "a failed creation that leaves junk in its slot holds nothing", {{{MiB}}, 1, 1, TRUE},
     "create:0x887a0004 S=-1 loaded Q7=-1 F=0 gone"},
    {"double", "a creation that succeeds without a factory fails", {{{MiB}}, 1},
     "empty S=-1 loaded Q7=-1 F=0 gone"},
    {"double", "release on an empty binding, twice, returns 0", {{{MiB}}, 1}, "F=0 F=0 gone Q7=-1 S=0 F=0 F=0 gone"},
    {"double", "set-up, release, set-up binds afresh", {{{8 * MiB}}, 1}, "S=0 F=0 Q1=-1 S=0 Q1=8 #new=2 F=0"},
    {"double", "a second set-up gives back what the first took", {{{8 * MiB}}, 1},
     "S=0 S=0 #new=2 #factories=1 Q1=8 create:0x80004005 S=-1 #factories=0 Q1=-1 F=0"},
    {"double", "set-up heals after a failed creation", {{{8 * MiB}}, 1, 1, TRUE},
     "create:0x80004005 S=-1 S=-1 Q1=-1 create:0 S=0 Q1=8 F=0 F=0"},
    {"legacy", "only CreateDXGIFactory: it is asked for IDXGIFactory", {{{32 * MiB, 0, 16 * MiB}}, 1},
     "S=0 #old=1 #new=0 iid Q7=48 F=0 gone"},
    {"legacy", "only CreateDXGIFactory, failing", {{{MiB}}, 1}, "create:0x80004005 S=-1 loaded Q1=-1 F=0 gone"},
    {"none", "neither entry point: the module is freed again", {{{MiB}}, 1},
     "Q7=-1 S=-1 gone S=-1 Q7=-1 F=0 F=0 S=-1 Q0=-1"},
    {"missing", "no dxgi.dll in the system directory: set-up fails", {{{MiB}}, 1},
     "planted S=-1 gone Q7=-1 F=0 #new=0 #old=0"},

    // Wine's own dxgi, and where dxgi.dll is taken from.
    {"wine", "Wine's adapter has the prefix's VideoMemorySize", {}, "S=0 Q1=$ Q0=0 F=0 Q1=-1"},
    {"loader", "the dxgi.dll beside the runner or in the current directory is never loaded", {{{MiB}}, 1},
     "planted S=0 loaded F=0 gone"},
    {"soak", "1,000 cycles, every other one set up twice", {{{MiB}, {2 * MiB}, {4 * MiB}}, 3},
     "S=0 Q7=7 F=0 S=0 S=0 Q7=7 F=0", 500},
};

// Output, a line at a time, through the kernel alone.

static char line[512];
static UINT lineLength;

static void Put(const char *text)
{
    while (*text && lineLength < sizeof line - 1)
        line[lineLength++] = *text++;
}

// 32 bits wide, so that x86 needs no 64-bit division from a compiler runtime.
static void PutNumber(long value)
{
    char digits[16];
    int at = sizeof digits;
    unsigned long magnitude = value < 0 ? 0 - (unsigned long)value : (unsigned long)value;
    digits[--at] = 0;
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        digits[--at] = '-';
    Put(digits + at);
}

static void EndLine()
{
    line[lineLength++] = '\n';
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, lineLength, &written, 0);
    lineLength = 0;
}

// The state the double reads and counts into.

static constinit DoubleState doubleState;

extern "C" __declspec(dllexport) DoubleState *__cdecl DxgiDoubleState(void)
{
    return &doubleState;
}

static const struct {
    const char *name;
    LONG DoubleState::*count;
} counters[] = {
    {"new", &DoubleState::create1Calls},   {"old", &DoubleState::createCalls},
    {"enum", &DoubleState::enumCalls},     {"desc", &DoubleState::descCalls},
    {"handed", &DoubleState::adaptersHandedOut}, {"factories", &DoubleState::factoryRefs},
    {"unwindable", &DoubleState::unwindableCallers},
};

static const IID iidFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

static void StageDouble(const Stage &stage)
{
    static const DoubleState fresh; // a copy from here, not a temporary on a stack that has no guard probes
    doubleState = fresh;
    doubleState.checkCallers = TRUE;
    doubleState.poisonFailures = stage.poison;
    UINT staged = 0;
    for (const DoubleAdapter &adapter : stage.adapters)
        for (UINT copy = 0; copy < stage.copies && staged < DOUBLE_MAX_ADAPTERS; ++copy)
            doubleState.adapters[staged++] = adapter;
    doubleState.adapterCount = stage.count * stage.copies;
}

// Calls into the library, as a cdecl caller does.

#if defined(__i386__)
// Calls function with argc (0 or 1) arguments and reports how far the stack
// pointer moved across the call itself: a cdecl function leaves it where the
// caller had it; one that removes its own arguments (stdcall) moves it up.
extern "C" int __cdecl CallCdecl(void *function, int argc, int argument, int *moved);
__asm__(".text\n"
        ".globl _CallCdecl\n"
        "_CallCdecl:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    subl $4, %esp\n"         // -4(%ebp): the stack pointer at the call
        "    cmpl $0, 12(%ebp)\n"
        "    je 1f\n"
        "    pushl 16(%ebp)\n"
        "1:  movl %esp, -4(%ebp)\n"
        "    call *8(%ebp)\n"
        "    movl %esp, %ecx\n"
        "    subl -4(%ebp), %ecx\n"
        "    movl 20(%ebp), %edx\n"
        "    movl %ecx, (%edx)\n"
        "    movl %ebp, %esp\n"
        "    popl %ebp\n"
        "    ret\n");
#else
static int CallCdecl(void *function, int argc, int argument, int *moved)
{
    *moved = 0;
    return argc ? ((Function1)function)(argument) : ((Function0)function)();
}
#endif

struct Library {
    HMODULE module;
    void *SetupDXGI, *GetMemoryFromDXGI, *FreeDXGI;
};

static char folder[MAX_PATH]; // the runner's own, with a trailing backslash
static long commandValue;
static const Case *current;
static UINT failures, checks;

static void Fail(const char *step, const char *problem, long expected, long got)
{
    ++failures;
    Put("FAIL ");
    Put(current->suite);
    Put(": ");
    Put(current->what);
    Put(": ");
    Put(step);
    Put(": ");
    Put(problem);
    Put(" (expected ");
    PutNumber(expected);
    Put(", got ");
    PutNumber(got);
    Put(")");
    EndLine();
}

static bool Expect(const char *step, const char *problem, long expected, long got)
{
    ++checks;
    if (expected == got)
        return true;
    Fail(step, problem, expected, got);
    return false;
}

static int Call(const char *step, void *function, int argc, int argument)
{
    int moved;
    int result = CallCdecl(function, argc, argument, &moved);
    Expect(step, "the stack pointer moved across the call by", 0, moved);
    return result;
}

static bool SameText(const char *a, const char *b, UINT length)
{
    for (UINT i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return b[length] == 0;
}

// A decimal number, negative or not, 0x hex, or $ for the command line's value.
static bool ParseNumber(const char *text, UINT length, long &value)
{
    if (length == 1 && *text == '$') {
        value = commandValue;
        return true;
    }
    bool negative = length > 0 && *text == '-';
    UINT at = negative ? 1 : 0;
    unsigned base = length > at + 2 && text[at] == '0' && (text[at + 1] == 'x') ? 16 : 10;
    at += base == 16 ? 2 : 0;
    if (at == length)
        return false;
    unsigned long magnitude = 0;
    for (; at < length; ++at) {
        char c = text[at];
        unsigned digit = c >= '0' && c <= '9' ? (unsigned)(c - '0')
                         : base == 16 && c >= 'a' && c <= 'f' ? (unsigned)(c - 'a' + 10) : base;
        if (digit >= base)
            return false;
        magnitude = magnitude * base + digit;
    }
    value = (long)(negative ? 0 - magnitude : magnitude);
    return true;
}

static bool DxgiLoaded()
{
    return GetModuleHandleA("dxgi.dll") != 0;
}

static bool LoadedFromSystemDirectory()
{
    char loaded[MAX_PATH], expected[MAX_PATH];
    HMODULE dxgi = GetModuleHandleA("dxgi.dll");
    UINT length = GetSystemDirectoryA(expected, MAX_PATH - 10);
    if (!dxgi || !GetModuleFileNameA(dxgi, loaded, MAX_PATH) || length == 0 || length >= MAX_PATH - 10)
        return false;
    lstrcatA(expected, "\\dxgi.dll");
    return lstrcmpiA(loaded, expected) == 0;
}

static bool Planted()
{
    char path[MAX_PATH + 16];
    lstrcpynA(path, folder, MAX_PATH);
    lstrcatA(path, "dxgi.dll");
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH)
        return false;
    lstrcatA(path, "\\dxgi.dll");
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Runs one step; false when it failed, which ends the case.
static bool Step(const Library &library, const char *step, UINT length)
{
    char text[64];
    lstrcpynA(text, step, length + 1 < sizeof text ? length + 1 : sizeof text);
    UINT equals = 0;
    while (equals < length && step[equals] != '=' && step[equals] != ':')
        ++equals;
    long value = 0;
    bool hasValue = equals < length && ParseNumber(step + equals + 1, length - equals - 1, value);
    if (equals < length && !hasValue) {
        Fail(text, "not a number", 0, 0);
        return false;
    }

    if (step[0] == 'S' && equals == 1)
        return Expect(text, "SetupDXGI returned", value, Call(text, library.SetupDXGI, 0, 0));
    if (step[0] == 'F' && equals == 1)
        return Expect(text, "FreeDXGI returned", value, Call(text, library.FreeDXGI, 0, 0));
    if (step[0] == 'Q' && equals > 1) {
        long mask;
        if (!ParseNumber(step + 1, equals - 1, mask)) {
            Fail(text, "not a mask", 0, 0);
            return false;
        }
        bool right = Expect(text, "GetMemoryFromDXGI returned", value, Call(text, library.GetMemoryFromDXGI, 1, (int)mask));
        right = Expect(text, "adapter references still held", 0, doubleState.adapterRefs) && right;
        return Expect(text, "records that reached GetDesc not zeroed", 0, doubleState.dirtyRecords) && right;
    }
    if (step[0] == '#') {
        for (const auto &counter : counters)
            if (SameText(step + 1, counter.name, equals - 1))
                return Expect(text, "the count is", value, doubleState.*counter.count);
    } else if (step[equals] == ':' && SameText(step, "create", equals)) {
        doubleState.createResult = (HRESULT)value;
        return true;
    } else if (step[equals] == ':' && SameText(step, "end", equals)) {
        doubleState.endResult = (HRESULT)value;
        return true;
    } else if (step[equals] == ':' && SameText(step, "count", equals)) {
        doubleState.adapterCount = (UINT)value;
        return true;
    } else if (SameText(step, "empty", length)) {
        doubleState.createEmpty = TRUE;
        return true;
    } else if (SameText(step, "iid", length)) {
        return Expect(text, "the creation asked for IDXGIFactory", 1, SameIid(doubleState.createIid, iidFactory));
    } else if (SameText(step, "loaded", length)) {
        return Expect(text, "the system directory's dxgi.dll is loaded", 1, LoadedFromSystemDirectory());
    } else if (SameText(step, "gone", length)) {
        return Expect(text, "a dxgi.dll is loaded", 0, DxgiLoaded());
    } else if (SameText(step, "planted", length)) {
        return Expect(text, "dxgi.dll is planted beside the runner and in the current directory", 1, Planted());
    }
    Fail(text, "unknown step", 0, 0);
    return false;
}

static bool Resolve(HMODULE module, const char *name, void *&function)
{
    function = (void *)GetProcAddress(module, name);
    return Expect(name, "exported", 1, function != 0);
}

static void RunCase(const Case &test)
{
    current = &test;
    StageDouble(test.stage);
    char path[MAX_PATH + 16];
    lstrcpynA(path, folder, MAX_PATH);
    lstrcatA(path, "vramtap.dll");
    Library library = {LoadLibraryA(path), 0, 0, 0};
    if (!Expect(path, "loaded", 1, library.module != 0))
        return;
    if (Resolve(library.module, "SetupDXGI", library.SetupDXGI) &&
        Resolve(library.module, "GetMemoryFromDXGI", library.GetMemoryFromDXGI) &&
        Resolve(library.module, "FreeDXGI", library.FreeDXGI)) {
        bool right = true;
        for (UINT cycle = 0; right && cycle < test.cycles; ++cycle) {
            for (const char *step = test.steps; right && *step;) {
                UINT length = 0;
                while (step[length] && step[length] != ' ')
                    ++length;
                right = Step(library, step, length);
                step += length;
                while (*step == ' ')
                    ++step;
            }
        }
        Call("the closing FreeDXGI", library.FreeDXGI, 0, 0);
    }
    FreeLibrary(library.module);

    Expect("after the case", "factory references held", 0, doubleState.factoryRefs);
    Expect("after the case", "adapter references held", 0, doubleState.adapterRefs);
    Expect("after the case", "releases of an object with no reference left", 0, doubleState.overReleases);
    Expect("after the case", "copies of dxgi.dll loaded from outside the system directory", 0,
           doubleState.loadsOutsideSystemDir);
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

extern "C" void __cdecl RunnerMain(void)
{
    char *words[2] = {0, 0};
    UINT count = Arguments(words);
    if (count < 1 || (count == 2 && !ParseNumber(words[1], lstrlenA(words[1]), commandValue)) || count > 2) {
        Put("usage: vramtap_runner double|legacy|none|missing|wine|loader|soak [MIB]");
        EndLine();
        ExitProcess(2);
    }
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
        UINT before = failures;
        RunCase(test);
        ++ran;
        Put(failures == before ? "ok   " : "FAILED ");
        Put(test.what);
        EndLine();
    }
    if (ran + skipped == 0) {
        Put("vramtap_runner: no cases in suite ");
        Put(words[0]);
        EndLine();
        ExitProcess(2);
    }
    Put("vramtap_runner ");
    Put(words[0]);
    Put(": ");
    PutNumber(ran);
    Put(" cases, ");
    PutNumber(skipped);
    Put(" skipped (64-bit only), ");
    PutNumber(checks);
    Put(" checks, ");
    PutNumber(failures);
    Put(" failed");
    EndLine();
    ExitProcess(failures ? 1 : 0);
}
