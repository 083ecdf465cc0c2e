// The library's behaviour, as one table of cases that vramtap_runner runs on
// every build. A case names its suite (the dxgi.dll the run was given, which
// tests/CMakeLists.txt sets up), what it shows, what the test double stages,
// and the steps that call the library and check what it answers.
//
// Steps, run in order, separated by spaces. Each kind of step is an entry in
// the table of the runner's file named before its group (runner.h says how a
// step is read):
// calls.cpp
//   S=r  F=r             SetupDXGI, FreeDXGI return r
//   unload, reload       the runner gives back its reference on vramtap.dll, as a host's
//                        FreeLibrary does, and loads it again
//   unloaded             no vramtap.dll is in the process
//   badwhileheld         while the double holds up a SetupDXGI in another thread, bad
//                        arguments to GetAdapterFromDXGI and GetPreferredAdapterFromDXGI
//                        answer -3 at once
//   unblocked            while another thread's GetMemoryFromDXGI(7), and then its
//                        GetPreferredAdapterFromDXGI(0), walks the list, a third thread's
//                        GetAdapterFromDXGI(0) returns once that one walk is over (counted in the
//                        double's EnumAdapters calls, not in time) and answers 0
//   Qm=r                 GetMemoryFromDXGI(m) returns r
//   Pp=r                 GetPreferredAdapterFromDXGI(p) returns r
// record.cpp
//   Ai=r  Ai,c=r         GetAdapterFromDXGI(i, info) returns r, with info->cbSize 452 or c
//                        (488 and more: the second version);
//   Ai,null=r            ... with a null info
//   .Field=v .Field!=v   a field of the struct of the last A step is (not) v; .Description=text
//                        compares with the case's text
// model.cpp
//   model:n              n masks from a fixed seed answer what bits 1, 2 and 4 select of the
//                        staged adapters
// loader.cpp
//   loaded, gone         the system directory's dxgi.dll is in the process; no dxgi.dll is
//   planted              a dxgi.dll waits beside the runner and in the current directory
//   refuse:e             from now on, the library's LoadLibraryExW calls that have
//                        LOAD_LIBRARY_SEARCH_SYSTEM32 fail with error e (0: none does); the
//                        runner takes over the library's import of LoadLibraryExW to record them
//   loads=n  loadN=f     the library called LoadLibraryExW n times in this cycle; its Nth call
//                        (from 1) named the system directory's dxgi.dll, with flags f
//   hold, drop           the runner takes, and gives back, a reference of its own on the
//                        system directory's dxgi.dll
//   gdi32loads=n         the library loaded the system directory's gdi32.dll n times in this
//                        case; the D3DKMT double answers for it, except in the wine suite
//   gdi32held=n          ... and holds it n times now
//   hide:Name            from now on the library's GetProcAddress finds no export Name
//   sysdir:n             from now on the library's GetSystemDirectoryW answers a directory of
//                        n characters as the platform does (0: it fails)
//   selfref:e            from now on the library's GetModuleHandleExW fails with error e (0: it
//                        does not)
// processes.cpp
//   Li,n=r  Li,n,s=r  Li,n,s,c=r
//                        GetProcessesFromDXGI(i, list, records, n) returns r, with the first
//                        record's cbSize s (276), the array's stride, and the list's c (28); s or c
//                        null: a null pointer. After it, no handle is open and the bytes that the
//                        result says stay untouched are untouched; written records are whole and in
//                        their order
//   list=c,ll,lnl,ml,mnl the last L step's list: Count, Listed(Non)LocalMiB, Machine(Non)LocalMiB
//   pN=id,l,nl  pN=id,l,nl,b
//                        its record N (from 0) is the staged process id, holding l and nl MiB, its
//                        name as the platform converts the staged one, cut at a whole character to
//                        fit 259 bytes (b bytes)
//   snapshot:e           from now on CreateToolhelp32Snapshot fails with error e (0: none does)
// The stage's processes are the stubs' snapshot: each opens, fails to open or answers its
// queries as staged (DoubleProcess), and what it has committed is keyed by its adapter's LUID.
// race.cpp
//   race                 eight threads: one switches the machine between the stage and the
//                        case's other one, seven query, GetAdapterFromDXGI with cbSize 452 and
//                        488, GetProcessesFromDXGI; every answer must be one that this thread, which asks first, saw
//                        on one of the two; it ends when they have made the queries and switches
//                        that race.cpp sets for the architecture, and fails where they did not
//   race+cycle           ... and one of the seven runs SetupDXGI and FreeDXGI over and over, as
//                        many times as race.cpp sets, so that a query may also answer -1
// double.cpp
//   #counter=n           a count of the double's is n (its table of counters); the counts
//                        of calls start again at each cycle; #factories is how many are alive
//   iid                  the last creation asked for IDXGIFactory
//   create:h end:h prefer:h
//                        from now on, creation, the walk's end, EnumAdapterByGpuPreference
//                        answer HRESULT h
//   empty:b              from now on, a successful creation hands out no factory (b = 1) or does
//   next:h               the next creation alone answers h and hands out no factory: a failure,
//                        or a success without one
//   factory:v            factories made from now on answer IDXGIFactory up to version v (0, 1, 6)
//   endless:n            from now on, past the adapters a factory lists, EnumAdapters answers S_OK
//                        for every index, with no adapter (n = 1) or the last one listed (2); 0
//                        ends the list again (the double ends it 2^24 indices on all the same)
// The machine's adapters change, and every factory made before says it is not current:
//   count:n              n adapters are enumerated: some plugged or unplugged at the end
//   unplug:i             adapter i goes; those after it move up an index
//   newluid:i            adapter i gets a new LUID, as after a driver update or a reset
// A factory lists the adapters as they were staged when it was made.
// A value r, v or n is a decimal or 0x hex number, $ (the command line's MIB), or walk: what
// the runner's own walk through DXGI 1.1 gives (Q: the sum; A: 0, with every field as the
// runner's own description).
//
// After every call no adapter reference is held and the factory's references are as they
// were; after every query every record reached GetDesc zeroed; after every A step the bytes that the result says
// stay untouched are untouched, also past cbSize. After each case, nothing is held, nothing
// was released too often, dxgi.dll never left the process while its objects were held, and
// no dxgi.dll is loaded. In the suites marked so, each case runs
// twice: once as staged, once with junk left in the out slots of every failing call.
#ifndef VRAMTAP_RUNNER_CASES_H
#define VRAMTAP_RUNNER_CASES_H

#include "dxgi-double/dxgi_double.h"

#include <dxgi1_6.h>

const SIZE_T MiB = 1 << 20;
const UINT64 MiB64 = 1 << 20;
const int Max = 2147483647;

// The byte count of `mib` MiB, for rows that only run where SIZE_T is 64 bits wide.
constexpr SIZE_T WideMiB(unsigned long long mib)
{
    return (SIZE_T)(mib << 20);
}

// Text of `count` copies of `unit` and then `tail`, NUL-terminated: long
// descriptions, staged as UTF-16 and expected as UTF-8.
template <class Char, size_t Size> struct Text {
    Char text[Size];
};
template <size_t Count, class Char, size_t Unit, size_t Tail = 1>
constexpr Text<Char, Count *(Unit - 1) + Tail> Repeat(const Char (&unit)[Unit], const Char (&tail)[Tail] = {})
{
    Text<Char, Count *(Unit - 1) + Tail> result = {};
    size_t at = 0;
    for (size_t copy = 0; copy < Count; ++copy)
        for (size_t i = 0; i + 1 < Unit; ++i)
            result.text[at++] = unit[i];
    for (size_t i = 0; i + 1 < Tail; ++i)
        result.text[at++] = tail[i];
    return result;
}
constexpr auto wide127 = Repeat<127>(L"a");
constexpr auto utf8127 = Repeat<127>("a");
// DXGI keeps 128 WCHARs, with no terminator, and VendorId follows them: the
// cases that stage these give it a low half that is not 0, so a conversion
// that reads one WCHAR too many shows.
constexpr auto wide129 = Repeat<129>(L"b");
constexpr auto utf8128 = Repeat<128>("b");
constexpr auto wideCjk = Repeat<128>(L"\u65e5");  // three UTF-8 bytes each: 384 in all
constexpr auto utf8Cjk = Repeat<128>("\u65e5");
constexpr auto widePairs = Repeat<64>(L"\U0001F5A5"); // surrogate pairs, four UTF-8 bytes each
constexpr auto utf8Pairs = Repeat<64>("\U0001F5A5");
constexpr auto wideCutPair = Repeat<127>(L"c", L"\U0001F5A5"); // the pair's second half falls past 128
constexpr auto utf8CutPair = Repeat<127>("c", "\uFFFD");

// Processes for the stubs of the library's process calls, in the order of their snapshot.
struct StagedProcesses {
    const DoubleProcess *list = 0;
    UINT count = 0;
};
template <size_t Count> constexpr StagedProcesses Staged(const DoubleProcess (&list)[Count])
{
    return {list, Count};
}

// The listed adapters are staged in order, each `copies` times in a row; the
// first count * copies of them are enumerated (count: changes that).
struct Stage {
    DoubleAdapter adapters[6];
    UINT count = 0;
    UINT copies = 1;
    UINT preferred[3] = {0, 0, 0}; // DoubleState::preferred
    bool only64 = false; // needs a 64-bit process: byte counts over 4 GiB, or unwinding by tables
    StagedProcesses processes = {}; // the same on both machines of a race
};

struct Case {
    const char *suite;
    const char *what;
    Stage stage;
    const char *steps;
    UINT cycles = 1;        // the steps run this many times in a row
    const char *text = 0;   // what .Description=text expects
    const Stage *other = 0; // the second machine of race steps
};

// The suites, and whether each case of a suite runs a second time with junk
// in the out slots of failing calls.
static const struct {
    const char *name;
    bool junk;
} suites[] = {
    {"query", true}, {"binding", true}, {"adapter", true}, {"preferred", true}, {"legacy", true},
    {"none", false}, {"missing", false}, {"wine", false}, {"win7", false}, {"loader", false}, {"soak", false}, {"threads", false},
    {"statistics", false},
    {"processes", true},
};

constexpr UINT software = DXGI_ADAPTER_FLAG_SOFTWARE;

// A described adapter whose every field differs from every other.
constexpr DoubleAdapter card = {
    .dedicatedVideo = 3000 * MiB + MiB - 1, .dedicatedSystem = 64 * MiB, .sharedSystem = 2047 * MiB + MiB / 2,
    .description = L"vramtap test GPU", .vendorId = 0x10de, .deviceId = 0x2684, .flags = 0,
    .subSysId = 0x16f11043, .revision = 0xa1, .luid = {0x89abcdef, 0x7654321},
    .budget = {2900 * MiB64 + MiB64 - 1, 1800 * MiB64}, .usage = {300 * MiB64 + 5, 12 * MiB64}};
constexpr DoubleAdapter basic = {.sharedSystem = 2047 * MiB, .description = L"Microsoft Basic Render Driver",
                             .vendorId = 0x1414, .deviceId = 0x8c, .flags = software};

// An adapter that the kernel's statistics describe too: two local segments,
// the second fuller than its size, whose resident bytes floor to one MiB less
// each than their sum does, and one aperture segment; its driver version
// and PCI place. The D3DKMT double answers for whatever is staged with its LUID.
constexpr DoubleAdapter counted = {
    .dedicatedVideo = 3000 * MiB, .description = L"counted GPU", .vendorId = 0x10de, .deviceId = 0x2704,
    .luid = {0x4242, 0}, .interfaceResult = S_OK, .driverVersion = 0x001f000f00141e4e, .segmentCount = 3,
    .segments = {{6144 * MiB64, 1000 * MiB64 + MiB64 / 2}, {2047 * MiB64, 2047 * MiB64 + MiB64 / 2},
                 {16384 * MiB64, 300 * MiB64 + 1, TRUE}},
    .pci = {3, 0, 1}};
// The same adapter with the staged kernel's answers changed, under a LUID
// of its own, by which the D3DKMT double tells the adapters of a case apart.
constexpr DoubleAdapter Counted(DWORD luid, void (*change)(DoubleAdapter &))
{
    DoubleAdapter adapter = counted;
    adapter.luid.LowPart = luid;
    change(adapter);
    return adapter;
}
constexpr LONG statusUnsuccessful = (LONG)0xC0000001;
constexpr LONG statusInformational = 0x40000000, statusPending = 0x103; // successes, but not STATUS_SUCCESS

// A segment's SegmentProperties word as a Windows 11 24H2 kernel writes it
// (Microsoft's d3dkmthk.h): flags, then the type (aperture 0, memory 1,
// system memory 2) in bits 2 to 5, then the budget group (local 0,
// non-local 1) in bits 6 and 7. Older kernels write less of it, or none.
constexpr UINT64 systemMemory = 1, reservedDdr = 2;
constexpr UINT64 Properties(UINT64 flags, UINT type, UINT group)
{
    return flags | (UINT64)type << 2 | (UINT64)group << 6;
}
constexpr UINT64 memoryType = 1, localGroup = 0, nonLocalGroup = 1;
// The same adapter as an older kernel reports it: no properties, and the
// segment groups' sizes answered or not.
constexpr DoubleAdapter OlderKernel(DoubleAdapter adapter, bool groupSizes)
{
    for (DoubleSegment &segment : adapter.segments)
        segment.properties = 0;
    if (!groupSizes)
        adapter.groupsResult = (LONG)0xC00000BB;
    return adapter;
}

// An adapter under a LUID of its own, by which the D3DKMT double tells the
// adapters of a case apart, with one of the kernel's answers changed.
constexpr DoubleAdapter Luid(DoubleAdapter adapter, DWORD luid, void (*change)(DoubleAdapter &) = [](DoubleAdapter &) {})
{
    adapter.luid = {luid, 0};
    change(adapter);
    return adapter;
}
// A discrete GPU: two local segments, a part that the processor can map and
// the rest, and one aperture segment in the non-local group, whose global
// limit is its size. The sizes are the heaps that chiaki-ng issue #521 shows
// for an RTX 2080 without Resizable BAR under Windows (device-local 7987M
// and 214M, host 15G); that the kernel splits local memory so is AMD's word
// (ROCm/librocdxg PR #20: without Resizable BAR, "a visible framebuffer (FB)
// and an invisible framebuffer"). The resident bytes, budgets and
// properties are constructed.
constexpr DoubleAdapter discrete = {
    .dedicatedVideo = 8201 * MiB, .sharedSystem = 15360 * MiB, .description = L"discrete GPU", .vendorId = 0x10de,
    .deviceId = 0x1e87, .luid = {0x4401, 0}, .budget = {7500 * MiB64, 14000 * MiB64}, .usage = {600 * MiB64, 0},
    .segmentCount = 3,
    .segments = {{214 * MiB64, 200 * MiB64, FALSE, Properties(0, memoryType, localGroup)},
                 {7987 * MiB64, 3000 * MiB64, FALSE, Properties(0, memoryType, localGroup)},
                 {15360 * MiB64, 500 * MiB64, TRUE, Properties(systemMemory, 0, nonLocalGroup)}},
    .apertureLimit = 15360 * MiB64, .groupsResult = 0, .groupSizes = {8201 * MiB64, 15360 * MiB64, 0}};
// An integrated GPU: a small carve-out that the firmware took from DDR, and
// the aperture segment, both in the local group, as a UMA adapter has it.
// The sizes are an Intel Arc 140V's as DXCore reports them in
// microsoft/winml-cli PR #1421 (dedicated 128 MiB, shared 18,376 MiB);
// the resident bytes and this process's budget (8,000 MiB, 100 used) are
// constructed.
constexpr DoubleAdapter integrated = {
    .dedicatedVideo = 128 * MiB, .sharedSystem = 18376 * MiB, .description = L"integrated GPU", .vendorId = 0x8086,
    .deviceId = 0x64a0, .luid = {0x4402, 0}, .budget = {8000 * MiB64, 0}, .usage = {100 * MiB64, 0},
    .segmentCount = 2,
    .segments = {{128 * MiB64, 100 * MiB64, FALSE, Properties(systemMemory | reservedDdr, memoryType, localGroup)},
                 {18376 * MiB64, 2000 * MiB64, TRUE, Properties(systemMemory, 0, localGroup)}},
    .pci = {0, 2, 0}, .apertureLimit = 18376 * MiB64, .groupsResult = 0, .groupSizes = {18504 * MiB64, 0, 0}};
// The same, its shared memory mostly held: 6,404 MiB free in the group, less than the budget left.
constexpr DoubleAdapter Fuller(DoubleAdapter adapter)
{
    adapter.segments[1].resident = 12000 * MiB64;
    return adapter;
}
constexpr DoubleAdapter integratedFull = Luid(Fuller(integrated), 0x4403);
// An integrated GPU with no carve-out: the aperture segment alone, as
// dxdiag reports an HD 4600 under Windows 8.1 with 8 GiB (dedicated 0 MB,
// shared 1792 MB; the Ubuntu Forums thread "[Elementary OS] No GUI on
// Bootup", 2014-05-23). Resident bytes and budget constructed.
constexpr DoubleAdapter integratedBare = {
    .sharedSystem = 1792 * MiB, .description = L"integrated GPU, no carve-out", .vendorId = 0x8086, .deviceId = 0x0416,
    .luid = {0x4404, 0}, .budget = {1700 * MiB64, 0}, .usage = {100 * MiB64, 0}, .segmentCount = 1,
    .segments = {{1792 * MiB64, 1000 * MiB64, TRUE, Properties(systemMemory, 0, localGroup)}},
    .apertureLimit = 1792 * MiB64, .groupsResult = 0, .groupSizes = {1792 * MiB64, 0, 0}};
// An APU whose firmware reserves 64 GiB of its 128 GiB for the GPU, beside
// an aperture of half what the system keeps (63.65 GiB): a Ryzen AI Max+
// PRO 395 as unsloth PR #10418 reports it. Resident bytes and budget
// constructed.
constexpr DoubleAdapter apu = {
    .dedicatedVideo = 65536 * MiB, .sharedSystem = 32588 * MiB, .description = L"APU", .vendorId = 0x1002,
    .deviceId = 0x1586, .luid = {0x4405, 0}, .budget = {90000 * MiB64, 0}, .usage = {0, 0}, .segmentCount = 2,
    .segments = {{65536 * MiB64, 10000 * MiB64, FALSE, Properties(systemMemory | reservedDdr, memoryType, localGroup)},
                 {32588 * MiB64, 500 * MiB64, TRUE, Properties(systemMemory, 0, localGroup)}},
    .apertureLimit = 32588 * MiB64, .groupsResult = 0, .groupSizes = {98124 * MiB64, 0, 0}};
// An integrated GPU whose one aperture segment may commit more than the
// global limit allows, Microsoft's own example in "Calculating graphics
// memory" (a segment's limit of 1 GB under a global limit of 256 MB). The
// resident bytes are constructed.
constexpr DoubleAdapter CappedAperture(DoubleAdapter adapter)
{
    adapter.segments[1] = {1024 * MiB64, 100 * MiB64, TRUE, Properties(systemMemory, 0, localGroup)};
    adapter.apertureLimit = 256 * MiB64;
    return adapter;
}
constexpr DoubleAdapter cappedAperture = Luid(CappedAperture(integrated), 0x4409);
// Integrated GPUs whose local group is one segment that is no aperture:
// one populated from system memory, which the processor shares, and one
// that the firmware carved out of DDR, which it does not. Constructed.
constexpr DoubleAdapter OneSegment(DoubleAdapter adapter, DWORD luid, DoubleSegment segment)
{
    adapter.luid = {luid, 0};
    adapter.segmentCount = 1;
    adapter.segments[0] = segment;
    adapter.segments[1] = {};
    adapter.groupSizes[0] = segment.size;
    return adapter;
}
constexpr DoubleAdapter sharedSegment = OneSegment(
    integrated, 0x4407, {18376 * MiB64, 12000 * MiB64, FALSE, Properties(systemMemory, memoryType, localGroup)});
constexpr DoubleAdapter carvedSegment = OneSegment(
    integrated, 0x4408, {512 * MiB64, 100 * MiB64, FALSE, Properties(systemMemory | reservedDdr, memoryType, localGroup)});
// Two aperture segments of 16 GiB each under one global limit of 16 GiB,
// with 1,000 MiB resident in each: at most 14,384 MiB are free, not 30,768.
// Constructed: the shape follows AMD's note that its APUs have several
// aperture segments whose sizes can add up to more than the shared limit
// (ROCm/rocm-systems PR #6220).
constexpr DoubleAdapter TwoApertures(DoubleAdapter adapter)
{
    adapter.segmentCount = 4;
    adapter.segments[2] = {16384 * MiB64, 1000 * MiB64, TRUE, Properties(systemMemory, 0, nonLocalGroup)};
    adapter.segments[3] = adapter.segments[2];
    adapter.apertureLimit = 16384 * MiB64;
    return adapter;
}
constexpr DoubleAdapter twoApertures = Luid(TwoApertures(discrete), 0x4406);

// The processes of the races, the same on both machines, with memory on the
// second machine's third adapter alone, the one adapter whose kernel
// statistics list segments: there its list tells the machines apart, and
// since a process's figures follow no change of the machine, a change
// during a call can only make it answer -4, as its factory with the other
// machine's kernel does.
constexpr LUID raceLuid = {0x203, 5};
constexpr DoubleProcess raceProcesses[] = {
    {.id = 100, .name = L"render.exe", .adapter = raceLuid, .committed = {200 * MiB64, 5 * MiB64}},
    {.id = 101, .name = L"compose.exe", .adapter = raceLuid, .committed = {50 * MiB64, 20 * MiB64}},
    {.id = 102, .name = L"viewer.exe", .adapter = raceLuid, .committed = {60 * MiB64}},
};

// Two machines for the threads to switch between, which differ in every
// total, every field of every adapter both list, and every preference.
constexpr Stage firstMachine = {
    .adapters = {{.dedicatedVideo = 1000 * MiB, .dedicatedSystem = 10 * MiB, .sharedSystem = 3000 * MiB,
                  .description = L"first machine, card", .vendorId = 0x10de, .deviceId = 0x1001, .flags = 0,
                  .subSysId = 0x11, .revision = 1, .luid = {0x101, 1}, .budget = {900 * MiB64, 800 * MiB64},
                  .usage = {90 * MiB64, 80 * MiB64}},
                 {.dedicatedVideo = 20 * MiB, .dedicatedSystem = 200 * MiB, .sharedSystem = 2000 * MiB,
                  .description = L"first machine, software", .vendorId = 0x1414, .deviceId = 0x8c, .flags = software,
                  .subSysId = 0x12, .revision = 2, .luid = {0x102, 2}, .budget = {700 * MiB64, 600 * MiB64},
                  .usage = {70 * MiB64, 60 * MiB64}}},
    .count = 2,
    .preferred = {1, 0, 1},
    .processes = Staged(raceProcesses)};
constexpr Stage secondMachine = {
    .adapters = {{.dedicatedVideo = 4000 * MiB, .dedicatedSystem = 40 * MiB, .sharedSystem = 1500 * MiB,
                  .description = L"second machine, card", .vendorId = 0x1002, .deviceId = 0x2001, .flags = 1,
                  .subSysId = 0x21, .revision = 3, .luid = {0x201, 3}, .budget = {3900 * MiB64, 3800 * MiB64},
                  .usage = {390 * MiB64, 380 * MiB64}},
                 {.dedicatedVideo = 500 * MiB, .dedicatedSystem = 400 * MiB, .sharedSystem = 1000 * MiB,
                  .description = L"second machine, integrated", .vendorId = 0x8086, .deviceId = 0x2002, .flags = 3,
                  .subSysId = 0x22, .revision = 4, .luid = {0x202, 4}, .budget = {500 * MiB64, 400 * MiB64},
                  .usage = {50 * MiB64, 40 * MiB64}},
                 {.dedicatedVideo = 200 * MiB, .dedicatedSystem = 30 * MiB, .sharedSystem = 2000 * MiB,
                  .description = L"second machine, third", .vendorId = 0x5143, .deviceId = 0x2003,
                  .luid = raceLuid, .segmentCount = 2, .segments = {{1024 * MiB64, 300 * MiB64}, {4096 * MiB64, 25 * MiB64, TRUE}},
                  .committed = {320 * MiB64, 30 * MiB64}}},
    .count = 3,
    .preferred = {2, 1, 0}};

// An adapter whose kernel statistics list its processes: the segments of
// counted, with what every process has committed in each, the two local ones
// summing to a whole 2101 MiB; and the processes of a snapshot, in its
// order. Five hold memory there, two of them tied at 210 MiB and two, below
// a MiB each, at 0, and their bytes sum to a MiB more than their floored
// figures do; a process that cannot be opened, one gone before its open,
// one gone before its query, one that holds nothing and one that holds
// memory on another adapter are not listed there.
constexpr LUID hostingLuid = {0x4400, 0}, otherLuid = {0x4401, 0};
constexpr DoubleAdapter hosting = Counted(hostingLuid.LowPart, [](DoubleAdapter &a) {
    a.committed[0] = 1500 * MiB64 + MiB64 / 2;
    a.committed[1] = 600 * MiB64 + MiB64 / 2;
    a.committed[2] = 400 * MiB64;
});
constexpr DoubleAdapter otherHosting = Counted(otherLuid.LowPart, [](DoubleAdapter &a) { a.committed[0] = 100 * MiB64; });
constexpr LONG statusProcessIsTerminating = (LONG)0xC000010A;
constexpr DoubleProcess hosted[] = {
    {.id = 40, .name = L"game.exe", .adapter = hostingLuid, .committed = {900 * MiB64, 100 * MiB64, 50 * MiB64}},
    {.id = 12, .name = L"browser.exe", .adapter = hostingLuid, .committed = {200 * MiB64 + MiB64 / 2, 0, 10 * MiB64}},
    {.id = 5, .name = L"System", .adapter = hostingLuid, .committed = {64 * MiB64}, .openError = ERROR_ACCESS_DENIED},
    {.id = 9, .name = L"editor.exe", .adapter = hostingLuid, .committed = {150 * MiB64, 0, 60 * MiB64}},
    {.id = 77, .name = L"gone.exe", .adapter = hostingLuid, .committed = {8 * MiB64}, .openError = ERROR_INVALID_PARAMETER},
    {.id = 31, .name = L"helper.exe", .adapter = hostingLuid, .committed = {MiB64 / 2 + MiB64 / 4}},
    {.id = 78, .name = L"exiting.exe", .adapter = hostingLuid, .committed = {8 * MiB64}, .queryResult = statusProcessIsTerminating},
    {.id = 30, .name = L"tray.exe", .adapter = hostingLuid, .committed = {MiB64 / 2, 0, MiB64 / 4}},
    {.id = 80, .name = L"idle.exe", .adapter = hostingLuid},
    {.id = 81, .name = L"other.exe", .adapter = otherLuid, .committed = {64 * MiB64}},
};
constexpr DoubleProcess unhosted[] = {{.id = 80, .name = L"idle.exe", .adapter = hostingLuid},
                                      {.id = 81, .name = L"other.exe", .adapter = otherLuid, .committed = {64 * MiB64}}};

// Names at the edge of the record's 259 bytes, with three- and four-byte
// characters; the longest name a snapshot holds; unpaired surrogates; a
// pair, and letters of two and three bytes, inside a name. The smallest
// comes first, so that each one moves every record before it, shorter
// names over longer ones.
constexpr auto nameCjkFits = Repeat<256>(L"a", L"\u65e5");       // 259 bytes
constexpr auto nameCjkCut = Repeat<257>(L"a", L"\u65e5");        // 260: the character goes, 257 stay
constexpr auto namePairFits = Repeat<255>(L"a", L"\U0001F5A5");  // 259
constexpr auto namePairCut = Repeat<256>(L"a", L"\U0001F5A5");   // 260: the pair goes whole, 256 stay
constexpr auto nameLongest = Repeat<259>(L"n");
constexpr DoubleProcess named[] = {
    {.id = 7, .name = L"\U0001F5A5 Gr\u00f6\u00dfe \u65e5\u672c.exe", .adapter = hostingLuid, .committed = {4 * MiB64}},
    {.id = 6, .name = L"a\xdc00" L"b\xd800" L"c.exe", .adapter = hostingLuid, .committed = {5 * MiB64}},
    {.id = 5, .name = nameLongest.text, .adapter = hostingLuid, .committed = {6 * MiB64}},
    {.id = 4, .name = namePairCut.text, .adapter = hostingLuid, .committed = {7 * MiB64}},
    {.id = 3, .name = namePairFits.text, .adapter = hostingLuid, .committed = {8 * MiB64}},
    {.id = 2, .name = nameCjkCut.text, .adapter = hostingLuid, .committed = {9 * MiB64}},
    {.id = 1, .name = nameCjkFits.text, .adapter = hostingLuid, .committed = {10 * MiB64}},
};

// Adapters whose kernel gives no per-process figures, and one that gives no
// machine figure for its aperture segments; the processes of the last two,
// one of them answering without its figures in the middle of a walk.
constexpr DoubleProcess unanswered[] = {
    {.id = 50, .name = L"kept.exe", .adapter = {0x4414, 0}, .committed = {10 * MiB64}},
    {.id = 51, .name = L"first.exe", .adapter = {0x4415, 0}, .committed = {20 * MiB64}},
    {.id = 52, .name = L"silent.exe", .adapter = {0x4415, 0}, .committed = {30 * MiB64}, .silent = TRUE},
    {.id = 53, .name = L"after.exe", .adapter = {0x4415, 0}, .committed = {40 * MiB64}},
};

static constinit const Case cases[] = {
    // The sum over all adapters.
    {"query", "no factory: -1 for every mask, and DXGI is not asked", {.adapters = {{64 * MiB}}, .count = 1},
     "Q0=-1 Q1=-1 Q7=-1 Q-1=-1 Q8=-1 F=0 #enum=0 S=0 Q1=64 F=0 Q1=-1 Q0=-1 Q7=-1 Q-1=-1 Q8=-1 #enum=2"},
    {"query", "0 bytes and one byte floor to 0", {.adapters = {{0, 1, 1}}, .count = 1}, "S=0 Q1=0 Q2=0 Q4=0 Q7=0"},
    {"query", "one byte short of 1 MiB floors to 0", {.adapters = {{MiB - 1, MiB - 1, MiB - 1}}, .count = 1},
     "S=0 Q1=0 Q2=0 Q4=0 Q7=0"},
    {"query", "exactly 1 MiB is 1", {.adapters = {{MiB, MiB, MiB}}, .count = 1}, "S=0 Q1=1 Q2=1 Q4=1 Q7=3"},
    {"query", "1.5 MiB floors to 1", {.adapters = {{MiB + MiB / 2, MiB + MiB / 2, MiB + MiB / 2}}, .count = 1},
     "S=0 Q1=1 Q2=1 Q4=1"},
    {"query", "256 MiB is 256", {.adapters = {{256 * MiB, 256 * MiB, 256 * MiB}}, .count = 1},
     "S=0 Q1=256 Q2=256 Q4=256 Q7=768"},
    {"query", "the largest 32-bit byte count is 4095 MiB", {.adapters = {{0xffffffff, 0xffffffff, 0xffffffff}}, .count = 1},
     "S=0 Q1=4095 Q2=4095 Q4=4095 Q7=12285"},
    {"query", "the largest 32-bit byte counts of 256 adapters sum exactly",
     {.adapters = {{0xffffffff, 0xffffffff, 0xffffffff}}, .count = 1, .copies = 256}, "S=0 Q7=3144960"},
    {"query", "two adapters of 1.5 MiB floor to 1 + 1, not 3",
     {.adapters = {{0, 0, MiB + MiB / 2}, {0, 0, MiB + MiB / 2}}, .count = 2}, "S=0 Q4=2"},
    {"query", "bits 1, 2 and 4 each add their field; all other bits are ignored",
     {.adapters = {{256 * MiB + MiB - 1, 3 * MiB, MiB + MiB / 2}, {MiB - 1, MiB, MiB + MiB / 2}}, .count = 2},
     "S=0 Q0=0 Q1=256 Q2=4 Q4=2 Q3=260 Q5=258 Q6=6 Q7=262 Q-1=262 Q8=0 Q256=0 Q2147483640=0 "
     "Q-2147483648=0 Q-2147483644=2 Q-2=6 #desc=30"},
    {"query", "any mask answers what its bits 1, 2 and 4 alone select",
     {.adapters = {{3 * MiB, 5 * MiB, 9 * MiB}, {17 * MiB, 33 * MiB, 65 * MiB}}, .count = 2}, "S=0 model:4096"},
    {"query", "a field of exactly INT_MAX MiB is INT_MAX", {.adapters = {{WideMiB(Max)}}, .count = 1, .only64 = true},
     "S=0 Q1=2147483647"},
    {"query", "a field of INT_MAX + 1 MiB saturates", {.adapters = {{WideMiB(Max + 1ull)}}, .count = 1, .only64 = true},
     "S=0 Q1=2147483647"},
    {"query", "a quotient of 2^32 MiB is not truncated to 0", {.adapters = {{WideMiB(1ull << 32)}}, .count = 1, .only64 = true},
     "S=0 Q1=2147483647"},
    {"query", "the largest field saturates", {.adapters = {{(SIZE_T)-1}}, .count = 1, .only64 = true}, "S=0 Q1=2147483647"},
    {"query", "two adapters of 2^30 MiB saturate",
     {.adapters = {{WideMiB(1ull << 30)}, {WideMiB(1ull << 30)}}, .count = 2, .only64 = true}, "S=0 Q1=2147483647"},
    {"query", "two fields just over INT_MAX saturate, just under they add",
     {.adapters = {{WideMiB(Max - 1), MiB}, {WideMiB(1ull << 30)}, {WideMiB(1ull << 30)}}, .count = 3, .only64 = true},
     "S=0 count:1 Q1=2147483646 Q3=2147483647 Q2=1 count:3 Q1=2147483647"},
    {"query", "every field of every adapter at its largest saturates",
     {.adapters = {{(SIZE_T)-1, (SIZE_T)-1, (SIZE_T)-1}, {(SIZE_T)-1, (SIZE_T)-1, (SIZE_T)-1}}, .count = 2, .only64 = true},
     "S=0 Q7=2147483647"},
    {"query", "the walk ends at the first index EnumAdapters refuses, whatever the code",
     {.adapters = {{MiB}, {2 * MiB}}, .count = 2},
     "S=0 Q7=3 #enum=3 end:0x887a0001 Q7=3 end:0x80004005 Q7=3 end:0x8007000e Q7=3 end:0x887a0005 Q7=3 "
     "end:0x80000000 Q7=3 #enum=18 count:0 Q0=0 Q7=0 Q-1=0 #enum=21"},
    {"query", "an adapter whose GetDesc fails adds nothing, is released, and the walk goes on",
     {.adapters = {{MiB, MiB, MiB}, {2 * MiB, 2 * MiB, 2 * MiB, S_OK, E_FAIL}, {4 * MiB, 4 * MiB, 4 * MiB},
                   {8 * MiB, 8 * MiB, 8 * MiB, S_OK, E_INVALIDARG}, {16 * MiB, 16 * MiB, 16 * MiB, S_OK, DXGI_ERROR_DEVICE_REMOVED},
                   {32 * MiB, 32 * MiB, 32 * MiB}},
      .count = 6},
     "S=0 Q7=111 #desc=6 #handed=6"},
    {"query", "an EnumAdapters success with no adapter adds nothing, and the walk goes on",
     {.adapters = {{MiB}, {64 * MiB, 0, 0, S_OK, S_OK, TRUE}, {2 * MiB}}, .count = 3}, "S=0 Q7=3 #enum=4 #desc=2"},
    {"query", "success codes other than S_OK count as success",
     {.adapters = {{MiB, 0, 0, S_FALSE, DXGI_STATUS_OCCLUDED}, {2 * MiB, 0, 0, 0x7fffffff, S_FALSE},
                   {4 * MiB, 0, 0, DXGI_STATUS_OCCLUDED, 0x7fffffff}},
      .count = 3},
     "create:0x00000001 S=0 Q1=7 create:0x087a0001 S=0 Q1=7 create:0x7fffffff S=0 Q1=7"},
    {"query", "256 adapters are each counted and each released", {.adapters = {{MiB, 2 * MiB, 3 * MiB}}, .count = 1, .copies = 256},
     "S=0 Q7=1536 Q4=768 #handed=512"},
    {"query", "an endless list, with adapters or without: the walk stops after 1024 indices",
     {.adapters = {{MiB}}, .count = 1},
     "S=0 endless:1 Q1=1 #enum=1024 endless:2 Q1=1024 Q7=1024 #enum=3072 #handed=2049"},
    {"query", "the answer follows adapters that are plugged, unplugged and given a new LUID",
     {.adapters = {{MiB}, {2 * MiB}, {4 * MiB}}, .count = 3},
     "S=0 count:1 Q1=1 #create1=2 #factories=1 count:3 Q1=7 count:0 Q1=0 count:2 Q1=3 #create1=5 count:3 unplug:0 "
     "Q1=6 newluid:0 Q1=6 #create1=7 #factories=1 #current=6"},
    {"query", "adapters that do not change: no new factory over many queries",
     {.adapters = {{3 * MiB, 5 * MiB, 9 * MiB}, {17 * MiB, 33 * MiB, 65 * MiB}}, .count = 2},
     "S=0 model:4096 A1=0 P2=0 #create1=1 #current=4098"},
    {"query", "a DXGI 1.1 factory, without 1.6, follows changes too", {.adapters = {{MiB}, {2 * MiB}}, .count = 1},
     "factory:1 S=0 Q1=1 count:2 Q1=3 #current=2 #create1=2 A1=0 .DedicatedVideoMiB=2 count:1 A1=-2 #create1=3 #factories=1"},
    {"query", "a re-creation that answers S_FALSE is a success, as is one that answers S_OK",
     {.adapters = {{MiB}, {2 * MiB}, {4 * MiB}}, .count = 1},
     "S=0 create:0x00000001 count:2 Q1=3 #create1=2 #factories=1 create:0 count:3 Q1=7 #create1=3 #factories=1"},
    {"query", "a renewed factory without DXGI 1.1: nothing of the old one is kept, and it is never asked IsCurrent",
     {.adapters = {{MiB}, {2 * MiB}, {4 * MiB}}, .count = 1},
     "S=0 factory:0 count:2 Q1=3 #current=1 #create1=2 #factories=1 A1=0 .Flags=0x40000000 P2=0 #prefer=0 "
     "count:3 Q1=3 A2=-2 #current=1 #create1=2"},
    {"query", "a renewed factory without DXGI 1.6: nothing of the old one is kept, and the preference falls back",
     {.adapters = {card, basic, card}, .count = 2, .preferred = {1, 1, 1}},
     "S=0 P2=1 #prefer=1 factory:1 count:3 P2=0 #prefer=1 #create1=2 #factories=1 A2=0 .Flags=0"},
    {"query", "the code that calls into DXGI has unwind data", {.adapters = {{MiB}, {MiB}}, .count = 2, .only64 = true},
     "S=0 Q7=2 #unwindable=2 Q0=0 #unwindable=4"},

    // Set-up and release.
    {"binding", "with both entry points, CreateDXGIFactory1 is asked for IDXGIFactory", {.adapters = {{8 * MiB}}, .count = 1},
     "S=0 #create1=1 #create=0 iid loaded #factories=1 Q1=8 F=0 gone #factories=0"},
    {"binding", "a failed creation keeps the module until FreeDXGI, whatever the code", {.adapters = {{MiB}}, .count = 1},
     "create:0x80004005 S=-1 loaded Q7=-1 #enum=0 F=0 gone create:0x887a0004 S=-1 loaded Q7=-1 F=0 gone "
     "create:0x80004002 S=-1 loaded Q7=-1 F=0 gone"},
    {"binding", "a creation that succeeds without a factory fails", {.adapters = {{MiB}}, .count = 1},
     "empty:1 S=-1 loaded Q7=-1 F=0 gone create:0x00000001 S=-1 loaded Q7=-1 F=0 gone"},
    {"binding", "release on an empty binding, twice, returns 0 and frees nothing", {.adapters = {{MiB}}, .count = 1},
     "F=0 F=0 gone Q7=-1 hold F=0 S=0 F=0 F=0 #factories=0 loaded drop gone"},
    {"binding", "set-up, release, set-up binds afresh", {.adapters = {{8 * MiB}}, .count = 1},
     "S=0 F=0 Q1=-1 S=0 Q1=8 #create1=2 F=0"},
    {"binding", "a second set-up gives back what the first took", {.adapters = {{8 * MiB}}, .count = 1},
     "S=0 S=0 #create1=2 #factories=1 Q1=8 create:0x80004005 S=-1 #factories=0 Q1=-1 F=0 Q1=-1"},
    {"binding", "a failed re-creation keeps the old answers, leaks nothing, and the next call makes it",
     {.adapters = {{MiB}, {2 * MiB}}, .count = 1},
     "S=0 count:2 next:0x887a0001 Q1=1 #create1=2 #factories=1 Q1=3 #create1=3 #factories=1 "
     "count:1 next:0x80004005 A1=0 #create1=4 A1=-2 #create1=5 count:2 next:0 P2=0 #create1=6 Q1=3 #create1=7 #factories=1"},
    {"binding", "while creation keeps failing, every call answers from the old factory and tries again",
     {.adapters = {{MiB}, {2 * MiB}}, .count = 1},
     "S=0 create:0x80004005 count:2 Q1=1 A1=-2 P2=0 #create1=4 empty:1 create:0 Q1=1 #create1=5 #factories=1 empty:0 "
     "Q1=3 #create1=6"},
    {"binding", "after a new factory, release gives it back, then dxgi.dll, which leaves the process",
     {.adapters = {{MiB}}, .count = 1}, "S=0 count:0 Q1=0 #create1=2 #factories=1 F=0 #factories=0 gone S=0 Q1=0"},
    {"binding", "set-up heals after a failed or an empty creation", {.adapters = {{8 * MiB}}, .count = 1},
     "create:0x80004005 S=-1 S=-1 Q1=-1 F=0 F=0 create:0 S=0 Q1=8 F=0 empty:1 S=-1 Q1=-1 empty:0 S=0 Q1=8 F=0"},

    // One adapter, described.
    {"adapter", "no factory: -1, and nothing is written", {.adapters = {card}, .count = 1},
     "A0=-1 A1=-1 S=0 F=0 A0=-1 #enum=0"},
    {"adapter", "a null info, a negative index or a short cbSize: -3 before anything else",
     {.adapters = {card}, .count = 1},
     "A0,null=-3 A-1=-3 A-2147483648=-3 A0,0=-3 A0,451=-3 S=0 A0,null=-3 A-1=-3 A0,0=-3 A0,451=-3 "
     "#enum=0 A0,452=0"},
    {"adapter", "bad arguments on a stale factory: no IsCurrent and no creation, until a good call renews it",
     {.adapters = {card, basic}, .count = 1},
     "S=0 count:2 A0,null=-3 A-1=-3 A0,451=-3 P3=-3 #current=0 #create1=1 A1=0 .VendorId=0x1414 #current=1 #create1=2"},
    {"adapter", "every field of a described adapter", {.adapters = {card}, .count = 1},
     "S=0 A0=0 .cbSize=452 .Index=0 .VendorId=0x10de .DeviceId=0x2684 .SubSysId=0x16f11043 .Revision=0xa1 "
     ".LuidLowPart=0x89abcdef .LuidHighPart=0x7654321 .Flags=0 .DedicatedVideoMiB=3000 .DedicatedSystemMiB=64 "
     ".SharedSystemMiB=2047 .LocalBudgetMiB=2900 .LocalUsageMiB=300 .NonLocalBudgetMiB=1800 .NonLocalUsageMiB=12 "
     ".Description=text #enum=1 #desc1=1 #memory=2",
     1, "vramtap test GPU"},
    {"adapter", "a larger cbSize: the library writes the largest version that fits, nothing past it", {.adapters = {card}, .count = 1},
     "S=0 A0,453=0 .cbSize=452 A0,456=0 .cbSize=452 A0,487=0 .cbSize=452 A0,488=0 .cbSize=488 A0,495=0 .cbSize=488 "
     "A0,496=0 .cbSize=496 A0,960=0 .cbSize=496 .VendorId=0x10de"},
    {"adapter", "past the last adapter, at INT_MAX, or with none: -2",
     {.adapters = {card, card}, .count = 2},
     "S=0 A1=0 A2=-2 A2147483647=-2 end:0x80004005 A2=-2 count:0 A0=-2 count:1 A0=0 A1=-2"},
    {"adapter", "an endless list: 1023 is the last index described, at 1024 and past it -2, with nothing asked",
     {.adapters = {card}, .count = 1},
     "S=0 endless:2 A1023=0 .Index=1023 .VendorId=0x10de #enum=1 A1024=-2 A2147483647=-2 #enum=1 endless:1 A1023=1 "
     ".Index=1023 A1024=-2 #enum=2"},
    {"adapter", "indices follow adapters that are plugged, unplugged and given a new LUID",
     {.adapters = {card, basic}, .count = 1},
     "S=0 A1=-2 count:2 A1=0 #create1=2 #factories=1 .VendorId=0x1414 unplug:0 A0=0 #create1=3 .VendorId=0x1414 "
     ".LuidLowPart=1 A1=-2 newluid:0 A0=0 #create1=4 .LuidLowPart=0x10000 #current=5"},
    {"adapter", "an adapter DXGI cannot describe: 1, and only Index is written",
     {.adapters = {card, {MiB, 0, 0, S_OK, DXGI_ERROR_DEVICE_REMOVED}, {MiB, 0, 0, S_OK, S_OK, TRUE}, card}, .count = 4},
     "S=0 A1=1 .Index=1 A2=1 .Index=2 A3=0 .Index=3 A0=0 .Index=0"},
    {"adapter", "success codes other than S_OK count as success",
     {.adapters = {{.dedicatedVideo = MiB, .enumResult = S_FALSE, .descResult = DXGI_STATUS_OCCLUDED,
                    .memoryResult = S_FALSE, .budget = {5 * MiB64}}},
      .count = 1},
     "S=0 A0=0 .DedicatedVideoMiB=1 .LocalBudgetMiB=5 .NonLocalBudgetMiB=0"},
    {"adapter", "the remote and software flags are kept, every other bit cleared",
     {.adapters = {{.flags = 0}, {.flags = 1}, {.flags = 2}, {.flags = 3}, {.flags = 0xfffffffc}, {.flags = 0xffffffff}},
      .count = 6},
     "S=0 A0=0 .Flags=0 A1=0 .Flags=1 A2=0 .Flags=2 A3=0 .Flags=3 A4=0 .Flags=0 A5=0 .Flags=3 #desc1=6"},
    {"adapter", "a DXGI 1.0 factory: flags unknown, no budgets, described through GetDesc",
     {.adapters = {{.dedicatedVideo = 8 * MiB, .flags = software, .budget = {8 * MiB64}}}, .count = 1},
     "factory:0 S=0 A0=0 .Flags=0x40000000 .DedicatedVideoMiB=8 .LocalBudgetMiB=-1 #desc1=0 #desc=1 #memory=0"},
    {"adapter", "a DXGI 1.0 factory is never asked whether it is current, and keeps its list",
     {.adapters = {{MiB}, card}, .count = 1},
     "factory:0 S=0 count:2 Q1=1 A1=-2 P2=0 newluid:0 A0=0 .LuidLowPart=1 #current=0 #create1=1 S=0 A1=0 "
     ".VendorId=0x10de"},
    {"adapter", "budgets and usages are -1 without IDXGIAdapter3 or when it cannot say",
     {.adapters = {{.noAdapter3 = TRUE, .budget = {MiB64, MiB64}, .usage = {MiB64, MiB64}},
                   {.memoryResult = DXGI_ERROR_UNSUPPORTED, .budget = {MiB64, MiB64}, .usage = {MiB64, MiB64}}},
      .count = 2},
     "S=0 A0=0 .LocalBudgetMiB=-1 .LocalUsageMiB=-1 .NonLocalBudgetMiB=-1 .NonLocalUsageMiB=-1 #memory=0 "
     "A1=0 .LocalBudgetMiB=-1 .LocalUsageMiB=-1 .NonLocalBudgetMiB=-1 .NonLocalUsageMiB=-1 #memory=2"},
    {"adapter", "the largest 32-bit byte counts floor to 4095 MiB",
     {.adapters = {{0xffffffff, 0xffffffff, 0xffffffff}}, .count = 1},
     "S=0 A0=0 .DedicatedVideoMiB=4095 .DedicatedSystemMiB=4095 .SharedSystemMiB=4095"},
    {"adapter", "64-bit byte counts saturate at INT_MAX MiB",
     {.adapters = {{WideMiB(Max + 1ull), (SIZE_T)-1, WideMiB(Max) + MiB - 1}}, .count = 1, .only64 = true},
     "S=0 A0=0 .DedicatedVideoMiB=2147483647 .DedicatedSystemMiB=2147483647 .SharedSystemMiB=2147483647"},
    {"adapter", "budgets and usages over 2^31 MiB saturate, at 2^31 - 1 MiB they do not",
     {.adapters = {{.budget = {MiB64 << 31, (UINT64)-1}, .usage = {(MiB64 << 31) - MiB64, (MiB64 << 32) + 5}}}, .count = 1},
     "S=0 A0=0 .LocalBudgetMiB=2147483647 .NonLocalBudgetMiB=2147483647 .LocalUsageMiB=2147483647 "
     ".NonLocalUsageMiB=2147483647"},
    {"adapter", "an empty description", {.adapters = {{MiB}}, .count = 1}, "S=0 A0=0 .Description=text", 1, ""},
    {"adapter", "a description of 127 WCHARs", {.adapters = {{.description = wide127.text}}, .count = 1},
     "S=0 A0=0 .Description=text", 1, utf8127.text},
    {"adapter", "a description of 128 WCHARs, with no terminator, is taken whole",
     {.adapters = {{.description = wide129.text, .vendorId = 0x10de}}, .count = 1}, "S=0 A0=0 .Description=text", 1, utf8128.text},
    {"adapter", "128 WCHARs of three UTF-8 bytes each fit whole", {.adapters = {{.description = wideCjk.text, .vendorId = 0x1002}}, .count = 1},
     "S=0 A0=0 .Description=text", 1, utf8Cjk.text},
    {"adapter", "surrogate pairs become four-byte sequences", {.adapters = {{.description = widePairs.text, .vendorId = 0x8086}}, .count = 1},
     "S=0 A0=0 .Description=text", 1, utf8Pairs.text},
    {"adapter", "a pair cut by the 128-WCHAR end becomes U+FFFD", {.adapters = {{.description = wideCutPair.text, .vendorId = 0x1414}}, .count = 1},
     "S=0 A0=0 .Description=text", 1, utf8CutPair.text},
    {"adapter", "unpaired surrogates become U+FFFD", {.adapters = {{.description = L"a\xdc00" L"b\xd800" L"c"}}, .count = 1},
     "S=0 A0=0 .Description=text", 1, "a\uFFFDb\uFFFDc"},
    {"adapter", "names in several scripts, a zero-width space and a right-to-left override among them, pass as they are", {.adapters = {{.description = L"Gr\u00f6\u00dfe\u200b \u00e9t\u00e9 \u202e\u65e5\u672c \u0420\u0430\u0434\u0435\u043e\u043d"}}, .count = 1},
     "S=0 A0=0 .Description=text", 1, "Größe\u200b été \u202e日本 Радеон"},

    // The second version: what every process uses, the driver's version, the PCI place.
    {"adapter", "488 bytes: resident bytes summed over local and aperture segments, then floored; free floored at 0",
     {.adapters = {card, counted}, .count = 2},
     "S=0 A1,488=0 .cbSize=488 .Index=1 .DedicatedVideoMiB=3000 .MachineLocalUsageMiB=3048 .MachineLocalFreeMiB=5143 "
     ".MachineNonLocalUsageMiB=300 .MachineNonLocalFreeMiB=16083 .DriverVersionHigh=0x1f000f "
     ".DriverVersionLow=0x141e4e .PciBus=3 .PciDevice=0 .PciFunction=1 #statistics=4 #opens=1 #opened=0 #address=1 "
     "#sizes=1 #groups=0 #unclean=0 "
     "A0,488=0 .MachineLocalUsageMiB=-1 .DriverVersionHigh=0 .DriverVersionLow=0 .PciBus=0 F=0"},
    {"adapter", "452 bytes, or up to 487: the first version, and neither gdi32 nor the driver's version is asked",
     {.adapters = {counted}, .count = 1},
     "S=0 A0=0 .cbSize=452 A0,460=0 .cbSize=452 A0,487=0 .cbSize=452 gdi32loads=0 #interface=0 #statistics=0 #sizes=0 F=0"},
    {"adapter", "the machine's figures saturate at INT_MAX MiB, their sums never wrap",
     {.adapters = {Counted(0x4301, [](DoubleAdapter &a) {
                       a.segments[0] = {~0ull, 1ull << 63};
                       a.segments[1] = {~0ull, 1ull << 63};
                       a.segments[2] = {(2147483647ull << 20) + MiB64 - 1, 0, TRUE};
                   })},
      .count = 1},
     "S=0 A0,488=0 .MachineLocalUsageMiB=2147483647 .MachineLocalFreeMiB=2147483647 .MachineNonLocalUsageMiB=0 "
     ".MachineNonLocalFreeMiB=2147483647 F=0"},
    {"adapter", "the room left saturates too: two segments of 2^64 - 1 bytes, 2^63 - 1 resident in each",
     {.adapters = {Counted(0x4311, [](DoubleAdapter &a) {
                       a.segmentCount = 2;
                       a.segments[0] = {~0ull, (1ull << 63) - 1};
                       a.segments[1] = {~0ull, (1ull << 63) - 1};
                   })},
      .count = 1},
     "S=0 A0,488=0 .MachineLocalFreeMiB=2147483647 .MachineLocalUsageMiB=2147483647 .MachineNonLocalFreeMiB=0 F=0"},
    {"adapter", "the largest counts believed: exactly 64 segments, and PCI numbers of exactly INT_MAX",
     {.adapters = {Counted(0x4312, [](DoubleAdapter &a) {
                       a.segmentCount = 64;
                       a.pci[0] = a.pci[1] = a.pci[2] = 0x7fffffffu;
                   })},
      .count = 1},
     "S=0 A0,488=0 .MachineLocalUsageMiB=3048 .MachineLocalFreeMiB=5143 .MachineNonLocalUsageMiB=300 "
     ".MachineNonLocalFreeMiB=16083 #statistics=65 .PciBus=2147483647 .PciDevice=2147483647 .PciFunction=2147483647 F=0"},
    {"adapter", "no segment of a kind: 0 used and 0 free of it",
     {.adapters = {Counted(0x4302, [](DoubleAdapter &a) { a.segmentCount = 1; })}, .count = 1},
     "S=0 A0,488=0 .MachineLocalUsageMiB=1000 .MachineLocalFreeMiB=5143 .MachineNonLocalUsageMiB=0 "
     ".MachineNonLocalFreeMiB=0 F=0"},
    {"adapter", "no segments, more than 64, or a failing query: the machine's figures unknown, the rest stands",
     {.adapters = {Counted(0x4303, [](DoubleAdapter &a) { a.segmentCount = 0; }), Counted(0x4304, [](DoubleAdapter &a) { a.segmentCount = 65; }),
                   Counted(0x4305, [](DoubleAdapter &a) { a.statisticsResult = statusUnsuccessful; }),
                   Counted(0x4306, [](DoubleAdapter &a) { a.failingSegment = 2; })},
      .count = 4},
     "S=0 A0,488=0 .MachineLocalUsageMiB=-1 .MachineLocalFreeMiB=-1 .MachineNonLocalUsageMiB=-1 "
     ".MachineNonLocalFreeMiB=-1 .PciBus=3 .DriverVersionLow=0x141e4e #statistics=1 "
     "A1,488=0 .MachineLocalUsageMiB=-1 .MachineNonLocalFreeMiB=-1 #statistics=2 "
     "A2,488=0 .MachineLocalUsageMiB=-1 .MachineNonLocalFreeMiB=-1 #statistics=3 "
     "A3,488=0 .MachineLocalUsageMiB=-1 .MachineLocalFreeMiB=-1 .MachineNonLocalUsageMiB=-1 "
     ".MachineNonLocalFreeMiB=-1 .PciFunction=1 #statistics=7 F=0"},
    {"adapter", "the PCI place unknown where the open or the query fails, or a number does not fit an int",
     {.adapters = {Counted(0x4307, [](DoubleAdapter &a) { a.openResult = statusUnsuccessful; }),
                   Counted(0x4308, [](DoubleAdapter &a) { a.addressResult = statusUnsuccessful; }),
                   Counted(0x4309, [](DoubleAdapter &a) { a.pci[0] = 0x80000000u; a.pci[1] = 31; a.pci[2] = 7; })},
      .count = 3},
     "S=0 A0,488=0 .PciBus=-1 .PciDevice=-1 .PciFunction=-1 .MachineLocalUsageMiB=3048 #opens=0 "
     "A1,488=0 .PciBus=-1 .PciDevice=-1 .PciFunction=-1 #opens=1 #opened=0 "
     "A2,488=0 .PciBus=-1 .PciDevice=31 .PciFunction=7 #opened=0 F=0"},
    {"adapter", "without D3DKMTQueryStatistics, the machine's figures alone are unknown",
     {.adapters = {counted}, .count = 1},
     "hide:D3DKMTQueryStatistics S=0 A0,488=0 .MachineLocalUsageMiB=-1 .MachineNonLocalFreeMiB=-1 .PciBus=3 "
     "#statistics=0 F=0"},
    {"adapter", "without D3DKMTOpenAdapterFromLuid, the PCI place alone is unknown", {.adapters = {counted}, .count = 1},
     "hide:D3DKMTOpenAdapterFromLuid S=0 A0,488=0 .PciBus=-1 .PciFunction=-1 .MachineLocalUsageMiB=3048 F=0"},
    {"adapter", "without D3DKMTQueryAdapterInfo, no adapter is opened and the PCI place is unknown",
     {.adapters = {counted}, .count = 1},
     "hide:D3DKMTQueryAdapterInfo S=0 A0,488=0 .PciBus=-1 .MachineLocalUsageMiB=3048 #opens=0 F=0"},
    {"adapter", "without D3DKMTCloseAdapter, no adapter is opened and the PCI place is unknown",
     {.adapters = {counted}, .count = 1},
     "hide:D3DKMTCloseAdapter S=0 A0,488=0 .PciBus=-1 .MachineLocalUsageMiB=3048 #opens=0 #address=0 F=0"},
    {"adapter", "gdi32 is loaded on the first 488-byte call that describes an adapter, and held until FreeDXGI or SetupDXGI",
     {.adapters = {counted, {.descResult = DXGI_ERROR_DEVICE_REMOVED}}, .count = 2},
     "A0,488=-1 S=0 A0=0 A1,488=1 A2,488=-2 A-1,488=-3 gdi32loads=0 A0,488=0 gdi32loads=1 gdi32held=1 loads=2 "
     "A0,488=0 Q7=3000 gdi32loads=1 F=0 gdi32held=0 A0,488=-1 S=0 A0,488=0 gdi32loads=2 S=0 gdi32held=0 "
     "A0,488=0 gdi32loads=3 F=0 gdi32held=0"},
    {"adapter", "a failed load of gdi32 leaves the figures unknown, and is tried again only after the binding is given back",
     {.adapters = {counted}, .count = 1},
     "S=0 refuse:5 A0,488=0 .MachineLocalUsageMiB=-1 .PciBus=-1 .DriverVersionLow=0x141e4e loads=2 refuse:0 "
     "A0,488=0 .MachineLocalUsageMiB=-1 loads=2 F=0 S=0 A0,488=0 .MachineLocalUsageMiB=3048 .PciBus=3 loads=4 F=0"},
    {"adapter", "after the binding is given back, a refused load of gdi32 leaves the figures unknown: nothing of the last one is kept",
     {.adapters = {counted}, .count = 1},
     "S=0 A0,488=0 .MachineLocalUsageMiB=3048 .PciBus=3 F=0 S=0 refuse:5 A0,488=0 .MachineLocalUsageMiB=-1 "
     ".MachineLocalFreeMiB=-1 .MachineNonLocalUsageMiB=-1 .MachineNonLocalFreeMiB=-1 .PciBus=-1 .PciDevice=-1 "
     ".PciFunction=-1 gdi32loads=1 F=0"},
    {"adapter", "gdi32 is held across a renewal of the factory: one load",
     {.adapters = {counted, card}, .count = 1},
     "S=0 A0,488=0 gdi32loads=1 count:2 A0,488=0 .MachineLocalUsageMiB=3048 .PciBus=3 #create1=2 gdi32loads=1 gdi32held=1 "
     "F=0 gdi32held=0"},

    // The third version: how much this process may load into the local group now, on every kind of GPU.
    {"adapter", "496 bytes: a discrete GPU whose kernel names each segment's group: its own memory bounds the answer",
     {.adapters = {discrete}, .count = 1},
     "S=0 A0,496=0 .cbSize=496 .UnifiedMemory=0 .LocalAvailableMiB=5001 .MachineLocalUsageMiB=3200 "
     ".MachineLocalFreeMiB=5001 .MachineNonLocalUsageMiB=500 .MachineNonLocalFreeMiB=14860 #groups=1 #sizes=1 "
     "#address=1 #unclean=0 A0,495=0 .cbSize=488 .MachineLocalFreeMiB=5001 #groups=1 A0,2000=0 .cbSize=496 F=0"},
    {"adapter", "an integrated GPU: the shared memory of its local group counts, not the carve-out's",
     {.adapters = {integrated, integratedFull, integratedBare}, .count = 3},
     "S=0 A0,496=0 .UnifiedMemory=1 .LocalAvailableMiB=7900 .MachineLocalFreeMiB=28 .MachineNonLocalFreeMiB=16376 "
     ".PciBus=0 .PciDevice=2 .PciFunction=0 A1,496=0 .UnifiedMemory=1 .LocalAvailableMiB=6404 .MachineLocalFreeMiB=28 "
     "A2,496=0 .UnifiedMemory=1 .LocalAvailableMiB=792 .MachineLocalUsageMiB=0 .MachineLocalFreeMiB=0 "
     ".MachineNonLocalFreeMiB=792 #unclean=0 F=0"},
    {"adapter", "an APU whose firmware reserves 64 GiB: the carve-out and the shared memory together",
     {.adapters = {apu}, .count = 1},
     "S=0 A0,496=0 .UnifiedMemory=1 .LocalAvailableMiB=87624 .MachineLocalFreeMiB=55536 .MachineNonLocalFreeMiB=32088 F=0"},
    {"adapter", "aperture segments that add up to more than their global limit, or one that may commit more: the "
                "limit holds, for 488 bytes too",
     {.adapters = {twoApertures, cappedAperture}, .count = 2},
     "S=0 A0,488=0 .MachineNonLocalUsageMiB=2000 .MachineNonLocalFreeMiB=14384 A0,496=0 .MachineNonLocalFreeMiB=14384 "
     ".LocalAvailableMiB=5001 .UnifiedMemory=0 A1,488=0 .MachineNonLocalFreeMiB=156 A1,496=0 .MachineNonLocalFreeMiB=156 "
     ".LocalAvailableMiB=184 .UnifiedMemory=1 F=0"},
    {"adapter", "an older kernel that names no group: the group sizes decide where they leave no other group, else the "
                "budget left alone answers and the kind is unknown",
     {.adapters = {Luid(OlderKernel(integratedFull, true), 0x4501), Luid(OlderKernel(integratedFull, false), 0x4502),
                   Luid(OlderKernel(integratedBare, false), 0x4503), Luid(OlderKernel(apu, false), 0x4504),
                   Luid(OlderKernel(discrete, true), 0x4505), Luid(OlderKernel(discrete, false), 0x4506)},
      .count = 6},
     "S=0 A0,496=0 .UnifiedMemory=1 .LocalAvailableMiB=6404 A1,496=0 .UnifiedMemory=-1 .LocalAvailableMiB=7900 "
     "A2,496=0 .UnifiedMemory=-1 .LocalAvailableMiB=1600 A3,496=0 .UnifiedMemory=-1 .LocalAvailableMiB=90000 "
     "A4,496=0 .UnifiedMemory=-1 .LocalAvailableMiB=6900 .MachineLocalFreeMiB=5001 A5,496=0 .UnifiedMemory=-1 "
     ".LocalAvailableMiB=6900 F=0"},
    {"adapter", "a local segment populated from system memory is shared, a carve-out is not, and with no properties written neither is known",
     {.adapters = {sharedSegment, carvedSegment, Luid(OlderKernel(sharedSegment, true), 0x4507)}, .count = 3},
     "S=0 A0,496=0 .UnifiedMemory=1 .LocalAvailableMiB=6376 .MachineLocalFreeMiB=6376 A1,496=0 .UnifiedMemory=0 "
     ".LocalAvailableMiB=412 A2,496=0 .UnifiedMemory=-1 .LocalAvailableMiB=6376 F=0"},
    {"adapter", "no budget: the machine's free memory of the group alone; neither known: -1",
     {.adapters = {Luid(integratedFull, 0x4601, [](DoubleAdapter &a) { a.noAdapter3 = TRUE; }),
                   Luid(OlderKernel(integratedFull, false), 0x4602, [](DoubleAdapter &a) { a.noAdapter3 = TRUE; })},
      .count = 2},
     "S=0 A0,496=0 .LocalBudgetMiB=-1 .LocalAvailableMiB=6404 .UnifiedMemory=1 A1,496=0 .LocalAvailableMiB=-1 "
     ".UnifiedMemory=-1 F=0"},
    {"adapter", "a usage past the budget leaves 0", {.adapters = {Luid(integratedFull, 0x4603, [](DoubleAdapter &a) {
                                                         a.usage[0] = 9000 * MiB64;
                                                     })},
                                                     .count = 1},
     "S=0 A0,496=0 .LocalAvailableMiB=0 F=0"},
    {"adapter", "STATUS_SUCCESS alone is an answer: an informational status or STATUS_PENDING, with the answer written, is not",
     {.adapters = {Luid(integratedFull, 0x4604, [](DoubleAdapter &a) { a.statisticsResult = statusInformational; }),
                   Luid(integratedFull, 0x4605, [](DoubleAdapter &a) { a.failingSegment = 1; a.segmentResult = statusPending; }),
                   Luid(integratedFull, 0x4606, [](DoubleAdapter &a) { a.addressResult = statusInformational; }),
                   Luid(twoApertures, 0x4607, [](DoubleAdapter &a) { a.sizesResult = statusPending; }),
                   Luid(integratedFull, 0x4608, [](DoubleAdapter &a) { a.groupsResult = statusInformational; })},
      .count = 5},
     "S=0 A0,496=0 .MachineLocalFreeMiB=-1 .MachineNonLocalFreeMiB=-1 .LocalAvailableMiB=7900 .UnifiedMemory=-1 "
     "A1,496=0 .MachineLocalUsageMiB=-1 .LocalAvailableMiB=7900 .UnifiedMemory=-1 "
     "A2,496=0 .PciBus=-1 .PciDevice=-1 .PciFunction=-1 .LocalAvailableMiB=6404 "
     "A3,496=0 .MachineNonLocalFreeMiB=30768 A4,496=0 .LocalAvailableMiB=7900 .UnifiedMemory=-1 F=0"},
    {"adapter", "a query that answers success and writes nothing gives no figure: -1, or the figure it would have bounded",
     {.adapters = {Luid(integratedFull, 0x4609, [](DoubleAdapter &a) { a.silent = SILENT_ADAPTER; }),
                   Luid(integratedFull, 0x460a, [](DoubleAdapter &a) { a.silentSegment = 1; }),
                   Luid(integratedFull, 0x460b, [](DoubleAdapter &a) { a.silent = SILENT_ADDRESS; }),
                   Luid(twoApertures, 0x460c, [](DoubleAdapter &a) { a.silent = SILENT_SIZES; }),
                   Luid(integratedFull, 0x460d, [](DoubleAdapter &a) { a.silent = SILENT_GROUPS; })},
      .count = 5},
     "S=0 A0,496=0 .MachineLocalUsageMiB=-1 .MachineNonLocalFreeMiB=-1 .LocalAvailableMiB=7900 .UnifiedMemory=-1 "
     "A1,496=0 .MachineLocalFreeMiB=-1 .MachineNonLocalUsageMiB=-1 .LocalAvailableMiB=7900 .UnifiedMemory=-1 "
     "A2,496=0 .PciBus=-1 .PciDevice=-1 .PciFunction=-1 A3,496=0 .MachineNonLocalFreeMiB=30768 "
     "A4,496=0 .LocalAvailableMiB=7900 .UnifiedMemory=-1 #unclean=0 F=0"},
    {"adapter", "junk that a failing size query leaves is not read: no limit of 0, no adapter without a non-local group",
     {.adapters = {Luid(twoApertures, 0x460e, [](DoubleAdapter &a) { a.sizesResult = statusUnsuccessful; }),
                   Luid(OlderKernel(discrete, true), 0x460f, [](DoubleAdapter &a) { a.groupsResult = statusUnsuccessful; })},
      .count = 2},
     "S=0 A0,496=0 .MachineNonLocalFreeMiB=30768 A1,496=0 .UnifiedMemory=-1 .LocalAvailableMiB=6900 F=0"},

    // The preferred adapter.
    {"preferred", "a preference other than 0, 1 and 2: -3 before anything else", {.adapters = {card}, .count = 1},
     "P3=-3 P-1=-3 P2147483647=-3 P-2147483648=-3 S=0 P3=-3 P-1=-3 #prefer=0 #enum=0"},
    {"preferred", "no factory: -1", {.adapters = {card}, .count = 1}, "P0=-1 P1=-1 P2=-1 S=0 F=0 P2=-1 #enum=0"},
    {"preferred", "each preference goes to DXGI 1.6 as it is",
     {.adapters = {{MiB}, {MiB}, {MiB}}, .count = 3, .preferred = {1, 2, 0}}, "S=0 P0=1 P1=2 P2=0 #prefer=3"},
    {"preferred", "no adapter at all: -2", {.adapters = {card}, .count = 0}, "S=0 P0=-2 P1=-2 P2=-2"},
    {"preferred", "DXGI 1.1: the first adapter not flagged software",
     {.adapters = {basic, card, card}, .count = 3, .preferred = {2, 2, 2}}, "factory:1 S=0 P0=1 P1=1 P2=1 #prefer=0"},
    {"preferred", "DXGI 1.0, which has no flags: the first adapter that can be described",
     {.adapters = {basic, card}, .count = 2, .preferred = {1, 1, 1}},
     "factory:0 S=0 P2=0 #prefer=0 #desc1=0 count:0 P2=0 S=0 P2=-2"},
    {"preferred", "DXGI 1.0 past an adapter it cannot describe: the next one, whatever the stack held",
     {.adapters = {{.descResult = E_FAIL}, card}, .count = 2}, "factory:0 S=0 P2=1"},
    {"preferred", "a failing EnumAdapterByGpuPreference: the first adapter not flagged software",
     {.adapters = {basic, card}, .count = 2}, "prefer:0x887a0002 S=0 P2=1 P0=1 #prefer=2"},
    {"preferred", "an answer that EnumAdapters does not list: the first adapter not flagged software",
     {.adapters = {basic, card, card}, .count = 2, .preferred = {2, 2, 2}}, "S=0 P2=1"},
    {"preferred", "a LUID listed twice: the first index wins",
     {.adapters = {basic, {.luid = {5, 0}}, {.luid = {5, 0}}, {.luid = {6, 0}}}, .count = 4, .preferred = {3, 2, 1}},
     "S=0 P0=3 P1=1 P2=1"},
    {"preferred", "LUIDs that differ in their high part alone are two adapters",
     {.adapters = {basic, {.luid = {5, 1}}, {.luid = {5, 0}}, {.luid = {5, 2}}}, .count = 4, .preferred = {2, 3, 1}},
     "S=0 P0=2 P1=3 P2=1"},
    {"preferred", "a software adapter that DXGI 1.6 prefers is the answer", {.adapters = {card, basic}, .count = 2, .preferred = {1, 1, 1}},
     "S=0 P1=1"},
    {"preferred", "only the software adapter: that one", {.adapters = {basic}, .count = 1}, "S=0 P2=0 factory:1 S=0 P2=0"},
    {"preferred", "the preferred adapter follows the adapters that are plugged and their new LUIDs",
     {.adapters = {basic, {.luid = {5, 0}}, {.luid = {6, 0}}}, .count = 2, .preferred = {2, 2, 2}},
     "S=0 P2=1 count:3 P2=2 #create1=2 #factories=1 newluid:2 P2=2 #create1=3 A2=0 .LuidLowPart=0x10006"},
    {"preferred", "an endless list: the walks for the LUID DXGI 1.6 names and for hardware stop after 1024 indices",
     {.adapters = {basic}, .count = 1, .preferred = {1, 1, 1}},
     "S=0 endless:2 P2=0 #enum=1024 factory:1 S=0 P2=0 #enum=2048 endless:1 P2=0 #enum=3072"},
    {"preferred", "adapters DXGI cannot describe are passed over",
     {.adapters = {{.descResult = E_FAIL}, {.emptySlot = TRUE}, basic, card}, .count = 4, .preferred = {0, 0, 0}},
     "S=0 P2=3 count:3 P2=0"},

    // DXGI 1.0: only CreateDXGIFactory is exported, and the factory is IDXGIFactory alone.
    {"legacy", "only CreateDXGIFactory: it is asked for IDXGIFactory", {.adapters = {{32 * MiB, 0, 16 * MiB}}, .count = 1},
     "S=0 #create=1 #create1=0 iid Q7=48 F=0 gone"},
    {"legacy", "DXGI 1.0 cannot tell that adapters changed: its factory keeps its list until set-up",
     {.adapters = {{MiB}, {2 * MiB}}, .count = 1},
     "S=0 Q1=1 count:2 Q1=1 A1=-2 P2=0 unplug:0 A0=0 .DedicatedVideoMiB=1 #create=1 #current=0 S=0 Q1=2 #create=2"},
    {"legacy", "only CreateDXGIFactory, failing", {.adapters = {{MiB}}, .count = 1},
     "create:0x80004005 S=-1 loaded Q1=-1 A0=-1 P2=-1 F=0 gone"},
    {"legacy", "DXGI 1.0 adapters: flags unknown, no budgets, the first adapter preferred",
     {.adapters = {basic, card}, .count = 2, .preferred = {1, 1, 1}},
     "S=0 A0=0 .Flags=0x40000000 .SharedSystemMiB=2047 .LocalBudgetMiB=-1 .NonLocalUsageMiB=-1 A1=0 "
     ".Flags=0x40000000 .VendorId=0x10de #desc1=0 #memory=0 P2=0 #prefer=0"},
    {"none", "neither entry point: the module is freed again", {.adapters = {{MiB}}, .count = 1},
     "Q7=-1 S=-1 gone S=-1 Q7=-1 A0=-1 P2=-1 F=0 F=0 S=-1 Q0=-1"},
    {"missing", "no dxgi.dll in the system directory: set-up fails", {.adapters = {{MiB}}, .count = 1},
     "planted Q7=-1 S=-1 S=-1 gone Q7=-1 A0=-1 P2=-1 F=0 F=0 S=-1 Q0=-1 #create1=0 #create=0 gone"},

    // Wine's own dxgi, and where dxgi.dll is taken from.
    {"wine", "Wine's adapter has the prefix's VideoMemorySize, and every mask agrees with a walk of DXGI 1.1", {},
     "S=0 Q1=$ Q0=walk Q1=walk Q2=walk Q3=walk Q4=walk Q5=walk Q6=walk Q7=walk Q-1=walk Q8=walk F=0 Q1=-1"},
    {"wine", "Wine's adapter described: the prefix's VideoMemorySize as size and budget, a LUID, no flags", {},
     "S=0 A0=walk .DedicatedVideoMiB=$ .LocalBudgetMiB=$ .Flags=0 .LuidLowPart!=0 A1=-2 P0=0 P1=0 P2=0 F=0 A0=-1"},
    {"wine", "Wine's gdi32 and dxgi: its statistics answer no segments, it has no adapter information query, the "
             "headless renderer gives no driver version, and the budget left alone says how much may be loaded", {},
     "S=0 A0,488=0 .cbSize=488 .DedicatedVideoMiB=$ .MachineLocalUsageMiB=-1 .MachineLocalFreeMiB=-1 "
     ".MachineNonLocalUsageMiB=-1 .MachineNonLocalFreeMiB=-1 .DriverVersionHigh=0 .DriverVersionLow=0 .PciBus=-1 "
     ".PciDevice=-1 .PciFunction=-1 A0,496=0 .cbSize=496 .UnifiedMemory=-1 .LocalAvailableMiB=$ gdi32loads=1 F=0 "
     "gdi32held=0"},
    {"win7", "Windows 7: the machine's figures and the PCI place unknown, no statistics asked, nothing loaded for them",
     {.adapters = {counted}, .count = 1},
     "S=0 A0,488=0 .cbSize=488 .MachineLocalUsageMiB=-1 .MachineLocalFreeMiB=-1 .MachineNonLocalUsageMiB=-1 "
     ".MachineNonLocalFreeMiB=-1 .PciBus=-1 .PciDevice=-1 .PciFunction=-1 .DriverVersionHigh=0x1f000f "
     ".DriverVersionLow=0x141e4e gdi32loads=0 loads=1 #statistics=0 #opens=0 F=0"},
    {"statistics", "Windows 8 and later, whatever version the program is told: the machine's figures and the PCI place",
     {.adapters = {counted}, .count = 1},
     "S=0 A0,488=0 .cbSize=488 .MachineLocalUsageMiB=3048 .MachineLocalFreeMiB=5143 .MachineNonLocalUsageMiB=300 "
     ".MachineNonLocalFreeMiB=16083 .PciBus=3 .PciDevice=0 .PciFunction=1 gdi32loads=1 loads=2 #statistics=4 #opens=1 F=0"},
    {"loader", "the dxgi.dll beside the runner or in the current directory is never loaded", {.adapters = {{MiB}}, .count = 1},
     "planted S=0 loaded A0=0 F=0 gone"},
    {"loader", "dxgi.dll is loaded by its system-directory path, and its own imports from there alone",
     {.adapters = {{MiB}}, .count = 1}, "S=0 loads=1 load1=0x800 loaded A0=0 F=0 gone"},
    {"loader", "a loader that refuses the flag as an invalid parameter: the same path again, its imports searched "
               "from the system directory",
     {.adapters = {{MiB}}, .count = 1}, "refuse:87 S=0 loads=2 load1=0x800 load2=0x8 loaded A0=0 F=0 gone"},
    {"loader", "any other refusal is final: -1, and no second load",
     {.adapters = {{MiB}}, .count = 1},
     "refuse:126 S=-1 loads=1 gone Q7=-1 refuse:5 S=-1 loads=2 load2=0x800 gone refuse:0 S=0 loads=3 loaded F=0 gone"},
    {"binding", "a host that frees the library without FreeDXGI leaves it, and its binding, for its next load",
     {.adapters = {{64 * MiB}}, .count = 1}, "S=0 Q1=64 unload reload Q1=64 #factories=1", 10},
    {"binding", "FreeDXGI, then the host's FreeLibrary, unloads the library; so after two set-ups and one FreeDXGI",
     {.adapters = {{64 * MiB}}, .count = 1},
     "S=0 F=0 unload unloaded reload S=0 S=0 F=0 unload unloaded reload create:0x80004005 S=-1 unload reload loaded Q1=-1 "
     "F=0 unload unloaded reload"},
    {"loader", "a system directory that cannot be had, or leaves no room for the file's name: -1, nothing loaded",
     {.adapters = {counted}, .count = 1},
     "sysdir:0 S=-1 loads=0 sysdir:255 S=-1 loads=0 sysdir:260 S=-1 loads=0 sysdir:1000 S=-1 loads=0 gone"},
    {"loader", "a reference on itself that the library cannot take: -1, and dxgi.dll is freed again",
     {.adapters = {{MiB}}, .count = 1},
     "selfref:126 S=-1 loads=1 gone Q1=-1 A0=-1 selfref:0 S=0 loaded A0=0 F=0 gone"},
    {"loader", "a system directory that cannot be had for gdi32: the machine's figures and the PCI place unknown",
     {.adapters = {counted}, .count = 1},
     "S=0 sysdir:0 A0,488=0 .MachineLocalUsageMiB=-1 .PciBus=-1 loads=1 gdi32loads=0 F=0"},
    {"threads", "bad arguments answer -3 at once, while another thread's SetupDXGI holds the lock",
     {.adapters = {card}, .count = 1}, "badwhileheld A0=0 F=0"},
    {"threads", "a call waits for one walk at most while another thread walks an endless list",
     {.adapters = {card}, .count = 1, .preferred = {1, 1, 1}}, "S=0 endless:1 unblocked endless:2 unblocked F=0"},
    {"soak", "5,000 cycles, every other one set up twice", {.adapters = {{MiB}, {2 * MiB}, {4 * MiB}}, .count = 3},
     "S=0 Q7=7 A2=0 P2=0 F=0 S=0 S=0 Q7=7 F=0 #create1=3 #handed=9 #factories=0", 2500},
    {"soak", "2,000 cycles, the adapters changing at every call",
     {.adapters = {{MiB}, {2 * MiB}, {4 * MiB}}, .count = 3, .preferred = {2, 2, 2}},
     "S=0 Q7=7 count:1 Q7=1 A0=0 count:3 P2=2 newluid:2 A2=0 count:2 P2=0 count:3 Q7=7 F=0 #create1=6 "
     "#current=7 #factories=0", 2000},

    // Who holds the memory: the processes of one adapter.
    {"processes", "bad arguments: -3 and nothing written, before anything else, with or without a factory",
     {.adapters = {hosting}, .count = 1, .processes = Staged(hosted)},
     "L-1,4=-3 L-2147483648,0,null=-3 L0,-1=-3 L0,4,null=-3 L0,4,275=-3 L0,4,0=-3 L0,4,276,null=-3 L0,4,276,27=-3 "
     "L0,0,null,27=-3 L0,4,276,0=-3 S=0 L-1,4=-3 L0,-1=-3 L0,1,null=-3 L0,4,275=-3 L0,4,276,null=-3 L0,4,276,27=-3 "
     "#enum=0 #snapshots=0 L0,0,null=0 L0,0,275=0 #snapshots=2"},
    {"processes", "largest first, ties by process id; the listed figures summed in bytes, the machine's; only those "
                  "that may be opened and hold memory there; a room of fewer, of 0, of more",
     {.adapters = {hosting, otherHosting}, .count = 2, .processes = Staged(hosted)},
     "S=0 L0,8=0 list=5,1351,120,2101,400 p0=40,1000,50 p1=9,150,60 p2=12,200,10 p3=30,0,0 p4=31,0,0 #snapshots=1 "
     "#processopens=8 L0,2=0 list=5,1351,120,2101,400 p0=40,1000,50 p1=9,150,60 L0,4=0 p3=30,0,0 L0,1=0 p0=40,1000,50 "
     "L0,0,null=0 list=5,1351,120,2101,400 L0,0=0 list=5,1351,120,2101,400 L0,2147483647=0 p4=31,0,0 "
     "L1,8=0 list=1,64,0,100,0 p0=81,64,0 F=0"},
    {"processes", "a larger cbSize: the records at its stride, nothing past either version written",
     {.adapters = {hosting}, .count = 1, .processes = Staged(hosted)},
     "S=0 L0,3,300,40=0 list=5,1351,120,2101,400 p0=40,1000,50 p1=9,150,60 p2=12,200,10 L0,8,277=0 p4=31,0,0 F=0"},
    {"processes", "none at all: 0, Count 0", {.adapters = {hosting}, .count = 1},
     "S=0 L0,4=0 list=0,0,0,2101,400 #snapshots=1 #processopens=0 F=0"},
    {"processes", "none that holds memory there: 0, Count 0", {.adapters = {hosting}, .count = 1, .processes = Staged(unhosted)},
     "S=0 L0,4=0 list=0,0,0,2101,400 #processopens=2 F=0"},
    {"processes", "names cut only at a whole character, three- and four-byte ones at the edge; unpaired surrogates",
     {.adapters = {hosting}, .count = 1, .processes = Staged(named)},
     "S=0 L0,8=0 list=7,49,0,2101,400 p0=1,10,0,259 p1=2,9,0,257 p2=3,8,0,259 p3=4,7,0,256 p4=5,6,0,259 "
     "p5=6,5,0,13 p6=7,4,0,23 F=0"},
    {"processes", "no factory -1; an adapter DXGI cannot describe 1, Index alone; past the last adapter -2",
     {.adapters = {hosting, {.descResult = DXGI_ERROR_DEVICE_REMOVED}}, .count = 2, .processes = Staged(hosted)},
     "L0,4=-1 S=0 L1,4=1 L2,4=-2 L2147483647,4=-2 #snapshots=0 F=0 L0,4=-1"},
    {"processes", "an endless list: 1023 is the last index listed, at 1024 and past it -2, with nothing asked",
     {.adapters = {hosting}, .count = 1, .processes = Staged(hosted)},
     "S=0 endless:2 L1023,8=0 list=5,1351,120,2101,400 #enum=1 L1024,4=-2 L2147483647,4=-2 #enum=1 #snapshots=1 F=0"},
    {"processes", "-4: no segments, more than 64, a failing or a silent segment query, a process answering without its "
                  "figures mid-walk, every handle closed; a segment without its committed bytes: that machine figure -1",
     {.adapters = {Counted(0x4410, [](DoubleAdapter &a) { a.segmentCount = 0; }),
                   Counted(0x4411, [](DoubleAdapter &a) { a.segmentCount = 65; }),
                   Counted(0x4412, [](DoubleAdapter &a) { a.failingSegment = 1; }),
                   Counted(0x4413, [](DoubleAdapter &a) { a.silentSegment = 2; }),
                   Counted(0x4414, [](DoubleAdapter &a) { a.committed[0] = 10 * MiB64; a.committed[2] = ~0ull; }),
                   Counted(0x4415, [](DoubleAdapter &a) { a.committed[0] = 90 * MiB64; })},
      .count = 6, .processes = Staged(unanswered)},
     "S=0 L0,4=-4 L1,4=-4 L2,4=-4 L3,4=-4 #snapshots=0 L4,4=0 list=1,10,0,10,-1 p0=50,10,0 L5,4=-4 #snapshots=2 "
     "#processopens=7 F=0"},
    {"processes", "-4 without D3DKMTQueryStatistics, and no snapshot", {.adapters = {hosting}, .count = 1, .processes = Staged(hosted)},
     "hide:D3DKMTQueryStatistics S=0 L0,4=-4 #snapshots=0 gdi32loads=1 F=0 gdi32held=0"},
    {"processes", "-4 where no snapshot can be made; gdi32 loaded once per binding, as for the adapter record",
     {.adapters = {hosting}, .count = 1, .processes = Staged(hosted)},
     "S=0 snapshot:8 L0,4=-4 #snapshots=1 #processopens=0 snapshot:0 L0,4=0 A0,488=0 L0,4=0 gdi32loads=1 gdi32held=1 "
     "F=0 gdi32held=0 S=0 L0,4=0 gdi32loads=2 F=0"},
    {"wine", "Wine's gdi32: no per-process figures, -4, and no snapshot", {},
     "S=0 L0,4=-4 #snapshots=0 #processopens=0 gdi32loads=1 F=0 gdi32held=0"},
    {"win7", "Windows 7: no per-process figures, -4, and nothing loaded for them",
     {.adapters = {hosting}, .count = 1, .processes = Staged(hosted)}, "S=0 L0,4=-4 gdi32loads=0 #snapshots=0 F=0"},

    // Any thread, at any time.
    {"threads", "seven threads query while one switches between two machines", firstMachine,
     "S=0 race #factories=1 F=0 gone", 1, 0, &secondMachine},
    {"threads", "six threads query while one switches machines and one sets up and releases", firstMachine,
     "S=0 race+cycle F=0 #factories=0 gone", 1, 0, &secondMachine},
};

#endif
