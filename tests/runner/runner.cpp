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
// when every case passed.

#include "runner/cases.h"

#include "exports.h"

#include <stddef.h>

typedef int(__cdecl *Function0)(void);
typedef int(__cdecl *Function1)(int);
typedef int(__cdecl *Function2)(int, void *);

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
DXGI_DOUBLE_STATE(doubleState)

static const struct {
    const char *name;
    LONG DoubleState::*count;
    bool perCall; // a count of calls, which starts again at each cycle; the others count what is held
} counters[] = {
    {"create1", &DoubleState::create1Calls, true},  {"create", &DoubleState::createCalls, true},
    {"enum", &DoubleState::enumCalls, true},        {"desc", &DoubleState::descCalls, true},
    {"desc1", &DoubleState::desc1Calls, true},      {"prefer", &DoubleState::preferCalls, true},
    {"memory", &DoubleState::memoryCalls, true},    {"handed", &DoubleState::adaptersHandedOut, true},
    {"unwindable", &DoubleState::unwindableCallers, true}, {"current", &DoubleState::currentCalls, true},
    {"factories", &DoubleState::liveFactories, false},
};

// The stage's adapters and preferences in the double's state.
static void PutMachine(const Stage &stage)
{
    for (UINT i = 0; i < 3; ++i)
        doubleState.preferred[i] = stage.preferred[i];
    UINT staged = 0;
    for (const DoubleAdapter &adapter : stage.adapters)
        for (UINT copy = 0; copy < stage.copies && staged < DOUBLE_MAX_ADAPTERS; ++copy)
            doubleState.adapters[staged++] = adapter;
    doubleState.adapterCount = stage.count * stage.copies;
}

static void StageDouble(const Stage &stage, bool junk)
{
    static const DoubleState fresh; // a copy from here, not a temporary on a stack that has no guard probes
    doubleState = fresh;
    doubleState.checkCallers = TRUE;
    doubleState.poisonFailures = junk;
    PutMachine(stage);
}

// The machine changes, under the double's lock, so that a factory made in
// another thread meanwhile lists it as it was or as it is, never half of each.
static void BeginChange()
{
    AcquireSRWLockExclusive(&doubleState.lock);
}

static void EndChange()
{
    InterlockedIncrement(&doubleState.changes); // every factory made before is stale
    ReleaseSRWLockExclusive(&doubleState.lock);
}

// The library's calls of LoadLibraryExW, through a stub that takes the place
// of its import: each call's flags and whether its path was the system
// directory's dxgi.dll, and a refusal that a case stages.
static struct {
    DWORD refusal; // the error of every call with LOAD_LIBRARY_SEARCH_SYSTEM32; 0: none
    UINT calls;    // since the cycle began
    DWORD flags[4];
    bool systemPath[4];
} loads;

static void RestartCallCounts()
{
    for (const auto &counter : counters)
        if (counter.perCall)
            doubleState.*counter.count = 0;
    loads.calls = 0;
}

// The struct of GetAdapterFromDXGI, by the runner's own offsets.

// The first version ends with the description; the second adds nine fields.
const UINT infoSize = 452, descriptionAt = 64, secondSize = 488;
static const struct {
    const char *name;
    UINT offset;
} fields[] = {
    {"cbSize", 0},           {"Index", 4},           {"VendorId", 8},           {"DeviceId", 12},
    {"SubSysId", 16},        {"Revision", 20},       {"LuidLowPart", 24},       {"LuidHighPart", 28},
    {"Flags", 32},           {"DedicatedVideoMiB", 36}, {"DedicatedSystemMiB", 40}, {"SharedSystemMiB", 44},
    {"LocalBudgetMiB", 48},  {"LocalUsageMiB", 52},  {"NonLocalBudgetMiB", 56}, {"NonLocalUsageMiB", 60},
    {"MachineLocalUsageMiB", 452}, {"MachineLocalFreeMiB", 456}, {"MachineNonLocalUsageMiB", 460},
    {"MachineNonLocalFreeMiB", 464}, {"DriverVersionHigh", 468}, {"DriverVersionLow", 472},
    {"PciBus", 476},         {"PciDevice", 480},     {"PciFunction", 484},
};
static_assert(sizeof(VRAMTAP_ADAPTER_INFO) == secondSize && offsetof(VRAMTAP_ADAPTER_INFO, Description) == descriptionAt &&
              offsetof(VRAMTAP_ADAPTER_INFO, Index) == 4 && offsetof(VRAMTAP_ADAPTER_INFO, LuidLowPart) == 24 &&
              offsetof(VRAMTAP_ADAPTER_INFO, Flags) == 32 && offsetof(VRAMTAP_ADAPTER_INFO, LocalBudgetMiB) == 48 &&
              offsetof(VRAMTAP_ADAPTER_INFO, NonLocalUsageMiB) == 60 &&
              offsetof(VRAMTAP_ADAPTER_INFO, MachineLocalUsageMiB) == infoSize &&
              offsetof(VRAMTAP_ADAPTER_INFO, DriverVersionHigh) == 468 && offsetof(VRAMTAP_ADAPTER_INFO, PciBus) == 476 &&
              offsetof(VRAMTAP_ADAPTER_INFO, PciFunction) == 484 && VRAMTAP_ADAPTER_INFO_SIZE_V1 == infoSize &&
              VRAMTAP_ADAPTER_INFO_SIZE_V2 == secondSize,
              "the header's struct has the layout the runner pins");

// The size that a described adapter's record has for a caller's cbSize.
static UINT WrittenSize(long cbSize)
{
    return (unsigned long)cbSize >= secondSize ? secondSize : infoSize;
}

// The caller's memory, larger than any cbSize a case passes, so that a write
// past cbSize shows; filled with a pattern before every call.
static unsigned char info[1024], infoBefore[sizeof info];

static long Field(const unsigned char *bytes, UINT offset)
{
    return (long)(bytes[offset] | (DWORD)bytes[offset + 1] << 8 | (DWORD)bytes[offset + 2] << 16 |
                  (DWORD)bytes[offset + 3] << 24);
}

static void SetField(unsigned char *bytes, UINT offset, long value)
{
    for (UINT i = 0; i < 4; ++i)
        bytes[offset + i] = (unsigned char)((DWORD)value >> (8 * i));
}

// Calls into the library, as a cdecl caller does.

#if defined(__i386__)
// Calls function with argc (0 to 2) arguments and reports how far the stack
// pointer moved across the call itself: a cdecl function leaves it where the
// caller had it; one that removes its own arguments (stdcall) moves it up.
extern "C" int __cdecl CallCdecl(void *function, int argc, ULONG_PTR first, ULONG_PTR second, int *moved);
__asm__(".text\n"
        ".globl _CallCdecl\n"
        "_CallCdecl:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    subl $4, %esp\n"         // -4(%ebp): the stack pointer at the call
        "    cmpl $2, 12(%ebp)\n"
        "    jb 1f\n"
        "    pushl 20(%ebp)\n"
        "1:  cmpl $1, 12(%ebp)\n"
        "    jb 2f\n"
        "    pushl 16(%ebp)\n"
        "2:  movl %esp, -4(%ebp)\n"
        "    call *8(%ebp)\n"
        "    movl %esp, %ecx\n"
        "    subl -4(%ebp), %ecx\n"
        "    movl 24(%ebp), %edx\n"
        "    movl %ecx, (%edx)\n"
        "    movl %ebp, %esp\n"
        "    popl %ebp\n"
        "    ret\n");
#else
static int CallCdecl(void *function, int argc, ULONG_PTR first, ULONG_PTR second, int *moved)
{
    *moved = 0;
    if (argc == 0)
        return ((Function0)function)();
    if (argc == 1)
        return ((Function1)function)((int)first);
    return ((Function2)function)((int)first, (void *)second);
}
#endif

// The library's exports, in the order of this table.
static const char *const exportNames[] = {"SetupDXGI", "FreeDXGI", "GetMemoryFromDXGI", "GetAdapterFromDXGI",
                                          "GetPreferredAdapterFromDXGI"};
enum { Setup, Free, Query, Adapter, Preferred, ExportCount };
struct Library {
    HMODULE module;
    void *functions[ExportCount];
};

static char folder[MAX_PATH]; // the runner's own, with a trailing backslash
static long commandValue;
static const Case *current;
static bool currentJunk;
static UINT failures, checks;

static void Fail(const char *step, const char *problem, long expected, long got)
{
    ++failures;
    Put("FAIL ");
    Put(current->suite);
    Put(": ");
    Put(current->what);
    Put(currentJunk ? " (junk in failing calls' out slots): " : ": ");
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

// Where dxgi.dll is, and is not.

static bool DxgiLoaded()
{
    return GetModuleHandleA("dxgi.dll") != 0;
}

static bool LoadedFromSystemDirectory()
{
    char loaded[MAX_PATH], expected[MAX_PATH];
    HMODULE dxgi = GetModuleHandleA("dxgi.dll");
    return dxgi && GetModuleFileNameA(dxgi, loaded, MAX_PATH) && SystemDxgiPath(expected) &&
           lstrcmpiA(loaded, expected) == 0;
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

static HMODULE held; // the runner's own reference on the system directory's dxgi.dll

// In place of the library's LoadLibraryExW: records the call, and refuses it where the case says so.
static HMODULE WINAPI RecordLoad(LPCWSTR path, HANDLE file, DWORD flags)
{
    UINT call = loads.calls++;
    if (call < ARRAYSIZE(loads.flags)) {
        char narrow[MAX_PATH], expected[MAX_PATH];
        loads.flags[call] = flags;
        loads.systemPath[call] = WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, MAX_PATH, 0, 0) > 0 &&
                                 SystemDxgiPath(expected) && lstrcmpiA(narrow, expected) == 0;
    }
    if (loads.refusal && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SetLastError(loads.refusal);
        return 0;
    }
    return LoadLibraryExW(path, file, flags);
}

// Points the library's import of KERNEL32's LoadLibraryExW at RecordLoad;
// false where it imports no such function.
static bool PatchLoads(HMODULE library)
{
    BYTE *base = (BYTE *)library;
    const IMAGE_NT_HEADERS *headers = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (const IMAGE_IMPORT_DESCRIPTOR *module = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports); imports && module->Name;
         ++module) {
        if (lstrcmpiA((const char *)(base + module->Name), "KERNEL32.dll") != 0)
            continue;
        const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + module->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
                lstrcmpA((const char *)((const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name,
                         "LoadLibraryExW") != 0)
                continue;
            DWORD protection;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            slots->u1.Function = (ULONG_PTR)RecordLoad;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

// loadN=flags: the Nth load of the cycle, from 1, was of the system
// directory's dxgi.dll with these flags.
static bool LoadStep(const char *step, UINT nth, long flags)
{
    if (nth < 1 || nth > loads.calls || nth > ARRAYSIZE(loads.flags)) {
        Fail(step, "no such load in this cycle: loads so far", (long)nth, (long)loads.calls);
        return false;
    }
    bool right = Expect(step, "the load's path is the system directory's dxgi.dll", 1, loads.systemPath[nth - 1]);
    return Expect(step, "the load's flags", flags, (long)loads.flags[nth - 1]) && right;
}

// The runner's own walk, through DXGI 1.1's EnumAdapters1 and GetDesc1: a
// different route from the library's, against Wine's own dxgi.

static long AddSaturated(long total, UINT64 mib)
{
    UINT64 sum = (UINT64)total + mib;
    return sum > (UINT64)Max ? Max : (long)sum;
}

static long FloorMiB(UINT64 bytes)
{
    return AddSaturated(0, bytes >> 20);
}

class Direct {
public:
    Direct()
    {
        char path[MAX_PATH];
        PFN_CreateDXGIFactory create;
        if (SystemDxgiPath(path) && (module = LoadLibraryA(path)) && Resolve(module, "CreateDXGIFactory1", create) &&
            FAILED(create(iidFactory1, (void **)&factory)))
            factory = 0;
    }
    ~Direct()
    {
        if (factory)
            factory->Release();
        if (module)
            FreeLibrary(module);
    }

    // The sum of the kinds in mask over every adapter, floored per field; -2 when DXGI fails.
    long Sum(int mask)
    {
        if (!factory)
            return -2;
        long total = 0;
        IDXGIAdapter1 *adapter;
        for (UINT index = 0; SUCCEEDED(factory->EnumAdapters1(index, &adapter)); ++index) {
            DXGI_ADAPTER_DESC1 desc = {};
            HRESULT described = adapter->GetDesc1(&desc);
            adapter->Release();
            if (FAILED(described))
                return -2;
            const SIZE_T kinds[3] = {desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory};
            for (int kind = 0; kind < 3; ++kind)
                if (mask & (1 << kind))
                    total = AddSaturated(total, kinds[kind] >> 20);
        }
        return total;
    }

    // The adapter's struct as the library must write it; false when DXGI cannot describe it.
    bool Describe(UINT index, unsigned char (&expected)[sizeof info])
    {
        IDXGIAdapter1 *adapter;
        if (!factory || FAILED(factory->EnumAdapters1(index, &adapter)))
            return false;
        DXGI_ADAPTER_DESC1 desc = {};
        bool described = SUCCEEDED(adapter->GetDesc1(&desc));
        const long values[] = {(long)infoSize, (long)index, (long)desc.VendorId, (long)desc.DeviceId,
                               (long)desc.SubSysId, (long)desc.Revision, (long)desc.AdapterLuid.LowPart,
                               desc.AdapterLuid.HighPart, (long)(desc.Flags & 3), FloorMiB(desc.DedicatedVideoMemory),
                               FloorMiB(desc.DedicatedSystemMemory), FloorMiB(desc.SharedSystemMemory)};
        for (UINT i = 0; i < sizeof values / sizeof values[0]; ++i)
            SetField(expected, fields[i].offset, values[i]);
        IDXGIAdapter3 *adapter3 = 0;
        bool version3 = SUCCEEDED(adapter->QueryInterface(iidAdapter3, (void **)&adapter3));
        for (UINT group = 0; group < 2; ++group) {
            DXGI_QUERY_VIDEO_MEMORY_INFO memory = {};
            bool known = version3 && SUCCEEDED(adapter3->QueryVideoMemoryInfo(0, (DXGI_MEMORY_SEGMENT_GROUP)group, &memory));
            SetField(expected, 48 + 8 * group, known ? FloorMiB(memory.Budget) : -1);
            SetField(expected, 52 + 8 * group, known ? FloorMiB(memory.CurrentUsage) : -1);
        }
        if (version3)
            adapter3->Release();
        adapter->Release();
        int length = 0;
        while (length < 128 && desc.Description[length])
            ++length;
        int written = WideCharToMultiByte(CP_UTF8, 0, desc.Description, length, (char *)expected + descriptionAt,
                                          infoSize - descriptionAt - 1, 0, 0);
        for (UINT at = descriptionAt + (written > 0 ? written : 0); at < infoSize; ++at)
            expected[at] = 0;
        return described;
    }

private:
    HMODULE module = 0;
    IDXGIFactory1 *factory = 0;
};

// What the staged adapters answer for a mask: the fields of bits 1, 2 and 4,
// floored, of every adapter the walk reaches and can describe.
static long ModelAnswer(int mask)
{
    long total = 0;
    for (UINT i = 0; i < doubleState.adapterCount && i < DOUBLE_MAX_ADAPTERS; ++i) {
        const DoubleAdapter &adapter = doubleState.adapters[i];
        if (FAILED(adapter.enumResult))
            break;
        if (adapter.emptySlot || FAILED(adapter.descResult))
            continue;
        const SIZE_T kinds[3] = {adapter.dedicatedVideo, adapter.dedicatedSystem, adapter.sharedSystem};
        for (int kind = 0; kind < 3; ++kind)
            if (mask & (1 << kind))
                total = AddSaturated(total, kinds[kind] >> 20);
    }
    return total;
}

// The steps.

// count:n, unplug:i, newluid:i: the machine's adapters change, which makes
// every factory made before stale.
static void ChangeAdapters(const char *step, UINT op, UINT number)
{
    DoubleAdapter *adapters = doubleState.adapters;
    BeginChange();
    if (SameText(step, "count", op)) {
        doubleState.adapterCount = number;
    } else if (SameText(step, "unplug", op)) {
        for (UINT i = number; i + 1 < DOUBLE_MAX_ADAPTERS; ++i)
            adapters[i] = adapters[i + 1];
        --doubleState.adapterCount;
    } else {
        adapters[number].luid.LowPart += 0x10000; // from all zero, too: the double would give index + 1
    }
    EndChange();
}

static LONG creationsAtCall; // the double's creations when the last call began

static LONG Creations()
{
    return doubleState.create1Calls + doubleState.createCalls;
}

// The references on a factory made now, held once through each interface
// it answers: a renewed factory of a lower version is held by fewer.
static LONG HeldOnNewFactory()
{
    UINT version = doubleState.factoryVersion;
    return 1 + (version >= 1 ? 1 : 0) + (version >= 6 ? 1 : 0);
}

// The checks after every call: references given back, and after a query
// every record that reached GetDesc zeroed (the other calls need not zero
// theirs, so what they leave is not counted). A query keeps the factory's
// references as they were, or, where it made a new factory, holds that one
// alone.
static bool CheckAfterCall(const char *step, LONG factoryRefsBefore, bool keepsFactory, bool query = false)
{
    bool right = Expect(step, "adapter references still held", 0, doubleState.adapterRefs);
    if (query)
        right = Expect(step, "records that reached GetDesc not zeroed", 0, doubleState.dirtyRecords) && right;
    doubleState.dirtyRecords = 0;
    if (keepsFactory) {
        LONG refs = doubleState.factoryRefs;
        bool renewed = Creations() != creationsAtCall && refs != factoryRefsBefore;
        right = Expect(step, "factory references afterwards", renewed ? HeldOnNewFactory() : factoryRefsBefore, refs) &&
                right;
    }
    return right;
}

// Fills the stack below the caller's frame with ones, so that a local the
// library reads before it writes holds junk, not a lucky zero.
__attribute__((noinline)) static void DirtyStack()
{
    volatile unsigned char junk[2048];
    for (UINT i = 0; i < sizeof junk; ++i)
        junk[i] = 0xff;
}

static int Call(const char *step, const Library &library, int which, int argc, ULONG_PTR first = 0, ULONG_PTR second = 0)
{
    DirtyStack();
    creationsAtCall = Creations();
    int moved;
    int result = CallCdecl(library.functions[which], argc, first, second, &moved);
    Expect(step, "the stack pointer moved across the call by", 0, moved);
    return result;
}

// GetAdapterFromDXGI(index, info), and what it may have written: nothing, or
// Index alone, or the whole struct and nothing past it.
static bool AdapterStep(const char *step, const Library &library, long index, bool null, long cbSize, long expected,
                        bool walk)
{
    for (UINT i = 0; i < sizeof info; ++i)
        info[i] = (unsigned char)(0xa5 ^ i);
    SetField(info, 0, cbSize);
    for (UINT i = 0; i < sizeof info; ++i)
        infoBefore[i] = info[i];
    LONG factoryRefs = doubleState.factoryRefs;
    int result = Call(step, library, Adapter, 2, (ULONG_PTR)index, null ? 0 : (ULONG_PTR)info);
    bool right = Expect(step, "GetAdapterFromDXGI returned", walk ? 0 : expected, result);
    right = CheckAfterCall(step, factoryRefs, true) && right;

    UINT from = result == 0 ? WrittenSize(cbSize) : 0;
    for (UINT i = from; i < sizeof info; ++i) {
        bool indexField = result == 1 && i >= 4 && i < 8;
        if (!indexField && info[i] != infoBefore[i]) {
            Fail(step, "a byte that must stay untouched was written, at offset", 0, (long)i);
            return false;
        }
    }
    if (result == 1)
        right = Expect(step, "Index", index, Field(info, 4)) && right;
    if (result == 0) {
        UINT end = descriptionAt;
        while (end < infoSize && info[end])
            ++end;
        right = Expect(step, "the description ends before the struct does", 1, end < infoSize) && right;
        for (UINT at = end; at < infoSize; ++at)
            if (info[at]) {
                Fail(step, "a byte after the description's end is not zero, at offset", 0, (long)at);
                return false;
            }
    }
    if (!walk || result != 0)
        return right;

    unsigned char expectedInfo[sizeof info];
    if (!Direct().Describe((UINT)index, expectedInfo))
        return Expect(step, "DXGI describes the adapter itself", 1, 0);
    for (const auto &field : fields)
        if (field.offset < infoSize)
            right = Expect(field.name, "the field differs from DXGI's own answer", Field(expectedInfo, field.offset),
                           Field(info, field.offset)) && right;
    for (UINT at = descriptionAt; at < infoSize; ++at)
        if (info[at] != expectedInfo[at]) {
            Fail(step, "the description differs from DXGI's own at offset", 0, (long)at);
            return false;
        }
    return right;
}

// .Field=v, .Field!=v, .Description=text
static bool FieldStep(const char *step, UINT length)
{
    UINT equals = 1;
    while (equals < length && step[equals] != '=')
        ++equals;
    bool differs = equals > 1 && step[equals - 1] == '!';
    UINT nameLength = equals - 1 - (differs ? 1 : 0);
    const char *value = step + equals + 1;
    UINT valueLength = equals < length ? length - equals - 1 : 0;
    if (SameText(step + 1, "Description", nameLength) && SameText(value, "text", valueLength) && current->text) {
        const unsigned char *text = (const unsigned char *)current->text;
        for (UINT at = 0;; ++at) {
            if (descriptionAt + at >= infoSize || info[descriptionAt + at] != text[at]) {
                Fail(step, "the description differs at byte", text[at], info[descriptionAt + at]);
                return false;
            }
            if (!text[at])
                return Expect(step, "the description", 1, 1);
        }
    }
    long expected;
    for (const auto &field : fields) {
        if (!SameText(step + 1, field.name, nameLength))
            continue;
        if (!ParseNumber(value, valueLength, expected))
            break;
        long got = Field(info, field.offset);
        if (differs)
            return Expect(step, "the field equals what it must not", 1, got != expected);
        return Expect(step, "the field is", expected, got);
    }
    Fail(step, "unknown field or value", 0, 0);
    return false;
}

static bool ModelStep(const char *step, const Library &library, long count)
{
    unsigned x = 0x9e3779b9; // xorshift32 from a fixed seed: sign and high bits all get set
    long wrong = 0;
    for (long i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        int mask = (int)x;
        long expected = ModelAnswer(mask);
        long got = Call(step, library, Query, 1, (ULONG_PTR)(LONG_PTR)mask);
        if (got != expected && wrong++ == 0) {
            Put("  first wrong mask: ");
            PutNumber(mask);
            EndLine();
            Expect(step, "GetMemoryFromDXGI returned", expected, got);
        }
    }
    return Expect(step, "masks answered wrong", 0, wrong) && CheckAfterCall(step, 0, false, true);
}

// Threads: while one switches the double between the case's two machines,
// the others call the library, and with race+cycle one of them runs
// SetupDXGI and FreeDXGI over and over. Every answer must be one that a
// single thread sees on one of the machines, or -1 while no factory is held.

const UINT raceIndices = 4; // every index that either machine lists, and one past the larger

// What a single thread sees on one machine, for each mask, index and preference.
struct Answers {
    long memory[8];
    long adapter[raceIndices];
    unsigned char info[raceIndices][infoSize];
    long preferred[3];
};
static Answers answers[2];

// One thread's calls, and the first answer that neither machine gives.
struct Racer {
    unsigned seed;
    LONG calls;
    LONG seen[2];   // answers that only this machine gives
    LONG noFactory; // -1 answers
    const char *wrong;
    long argument, first, got;
};

const long noFactory = -1; // what every query answers while no factory is held

static const Library *raceLibrary;
static const Stage *raceMachines[2];
static volatile LONG raceOver;

static void RecordAnswers(const char *step, const Library &library, Answers &seen)
{
    for (int mask = 0; mask < 8; ++mask)
        seen.memory[mask] = Call(step, library, Query, 1, (ULONG_PTR)mask);
    for (UINT index = 0; index < raceIndices; ++index) {
        SetField(seen.info[index], 0, infoSize);
        seen.adapter[index] = Call(step, library, Adapter, 2, index, (ULONG_PTR)seen.info[index]);
    }
    for (int preference = 0; preference < 3; ++preference)
        seen.preferred[preference] = Call(step, library, Preferred, 1, (ULONG_PTR)preference);
}

// The two machines differ in every answer the threads check, so that any mix of them shows.
static bool MachinesDiffer(const char *step)
{
    bool totals = true, adapters = true, preferences = true;
    for (int mask = 1; mask < 8; ++mask)
        totals = totals && answers[0].memory[mask] != answers[1].memory[mask];
    for (UINT index = 0; index < raceIndices; ++index) {
        const unsigned char *first = answers[0].info[index], *second = answers[1].info[index];
        if (answers[0].adapter[index] != 0 || answers[1].adapter[index] != 0)
            continue;
        for (const auto &field : fields)
            if (field.offset != 0 && field.offset != 4 && field.offset < infoSize) // cbSize and Index are alike
                adapters = adapters && Field(first, field.offset) != Field(second, field.offset);
        adapters = adapters && !SameText((const char *)first + descriptionAt, (const char *)second + descriptionAt,
                                         (UINT)lstrlenA((const char *)first + descriptionAt));
    }
    for (int preference = 0; preference < 3; ++preference)
        preferences = preferences && answers[0].preferred[preference] != answers[1].preferred[preference];
    return Expect(step, "the two machines differ in the total of every mask", 1, totals) &&
           Expect(step, "the two machines differ in every field of every adapter that both list", 1, adapters) &&
           Expect(step, "the two machines differ in every preference", 1, preferences);
}

// The caller's memory of a thread's GetAdapterFromDXGI, with room past cbSize.
static void FillPattern(unsigned char (&bytes)[infoSize + 16])
{
    for (UINT i = 0; i < sizeof bytes; ++i)
        bytes[i] = (unsigned char)(0x5a ^ i);
    SetField(bytes, 0, infoSize);
}

static bool SameBytes(const unsigned char *a, const unsigned char *b, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The machine whose answer this is: 0 or 1, 2 where both give it, -1 where neither does.
static int Whose(long got, long first, long second)
{
    return got == first ? (got == second ? 2 : 0) : got == second ? 1 : -1;
}

// GetAdapterFromDXGI in a thread: which machine's answer it gave, the
// whole struct of one when it describes, nothing written when it does not.
static int WhoseAdapter(const Library &library, UINT index, long &got, int &moved)
{
    unsigned char info[infoSize + 16], before[sizeof info];
    FillPattern(info);
    FillPattern(before);
    got = CallCdecl(library.functions[Adapter], 2, index, (ULONG_PTR)info, &moved);
    if (got != 0)
        return SameBytes(info, before, sizeof info) ? Whose(got, answers[0].adapter[index], answers[1].adapter[index])
                                                     : -1;
    if (!SameBytes(info + infoSize, before + infoSize, sizeof info - infoSize))
        return -1;
    for (int machine = 0; machine < 2; ++machine)
        if (answers[machine].adapter[index] == 0 && SameBytes(info, answers[machine].info[index], infoSize))
            return machine;
    return -1;
}

static DWORD WINAPI QueryLoop(void *parameter)
{
    Racer &racer = *(Racer *)parameter;
    const Library &library = *raceLibrary;
    unsigned x = racer.seed;
    while (!raceOver) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        UINT pick = x % 14; // seven masks, four indices, three preferences
        long argument, got, first;
        int whose, moved;
        const char *call;
        if (pick < 7) {
            argument = (long)pick + 1;
            call = "GetMemoryFromDXGI answered what neither machine does: the first machine's total";
            got = CallCdecl(library.functions[Query], 1, (ULONG_PTR)argument, 0, &moved);
            first = answers[0].memory[argument];
            whose = Whose(got, first, answers[1].memory[argument]);
        } else if (pick < 11) {
            argument = (long)pick - 7;
            call = "GetAdapterFromDXGI answered or wrote what neither machine does: the first machine's result";
            first = answers[0].adapter[argument];
            whose = WhoseAdapter(library, (UINT)argument, got, moved);
        } else {
            argument = (long)pick - 11;
            call = "GetPreferredAdapterFromDXGI answered what neither machine does: the first machine's index";
            got = CallCdecl(library.functions[Preferred], 1, (ULONG_PTR)argument, 0, &moved);
            first = answers[0].preferred[argument];
            whose = Whose(got, first, answers[1].preferred[argument]);
        }
        ++racer.calls;
        if (whose == 0 || whose == 1)
            ++racer.seen[whose];
        else if (whose < 0 && got == noFactory)
            ++racer.noFactory;
        if ((whose < 0 && got != noFactory) || moved) {
            if (!racer.wrong) {
                racer.wrong = moved ? "the stack pointer moved across a call by" : call;
                racer.argument = argument;
                racer.first = moved ? 0 : first;
                racer.got = moved ? moved : got;
            }
        }
    }
    return 0;
}

// The thread that keeps switching machines; each switch makes the held factory stale.
static DWORD WINAPI SwitchLoop(void *parameter)
{
    LONG &switches = *(LONG *)parameter;
    for (UINT machine = 1; !raceOver; machine ^= 1) {
        BeginChange();
        PutMachine(*raceMachines[machine]);
        EndChange();
        ++switches;
    }
    return 0;
}

// The thread that keeps binding afresh and releasing. It pauses after each
// call, as a host does between them: an SRW lock is not fair, and a thread
// that takes it again at once may keep it from the queries for good.
static DWORD WINAPI CycleLoop(void *parameter)
{
    Racer &racer = *(Racer *)parameter;
    const Library &library = *raceLibrary;
    while (!raceOver) {
        int moved, movedToo;
        long bound = CallCdecl(library.functions[Setup], 0, 0, 0, &moved);
        Sleep(1);
        long freed = CallCdecl(library.functions[Free], 0, 0, 0, &movedToo);
        Sleep(1);
        ++racer.calls;
        if (!racer.wrong && (bound || moved))
            racer.wrong = moved ? "the stack pointer moved across SetupDXGI by" : "SetupDXGI returned";
        else if (!racer.wrong && (freed || movedToo))
            racer.wrong = movedToo ? "the stack pointer moved across FreeDXGI by" : "FreeDXGI returned";
        else
            continue;
        racer.got = moved ? moved : bound ? bound : movedToo ? movedToo : freed;
    }
    return 0;
}

// race:ms, race+cycle:ms: eight threads for ms milliseconds, after each
// machine's answers are taken from this one.
static bool RaceStep(const char *step, const Library &library, long ms, bool cycling)
{
    if (!current->other) {
        Fail(step, "the case stages no second machine", 0, 0);
        return false;
    }
    raceMachines[0] = &current->stage;
    raceMachines[1] = current->other;
    for (UINT machine = 0; machine < 2; ++machine) {
        BeginChange();
        PutMachine(*raceMachines[machine]);
        EndChange();
        RecordAnswers(step, library, answers[machine]);
    }
    if (!MachinesDiffer(step))
        return false;

    enum { Threads = 8 };
    static Racer racers[Threads];
    HANDLE threads[Threads];
    LONG switches = 0;
    raceLibrary = &library;
    raceOver = 0;
    UINT started = 0;
    for (; started < Threads; ++started) {
        racers[started] = Racer();
        racers[started].seed = 0x9e3779b9u * (started + 1);
        LPTHREAD_START_ROUTINE loop = started == 0 ? SwitchLoop : started == 1 && cycling ? CycleLoop : QueryLoop;
        threads[started] = CreateThread(0, 0, loop, started ? (void *)&racers[started] : (void *)&switches, 0, 0);
        if (!threads[started])
            break;
    }
    Sleep(started == Threads ? (DWORD)ms : 0);
    InterlockedExchange(&raceOver, 1);
    WaitForMultipleObjects(started, threads, TRUE, INFINITE);
    for (UINT i = 0; i < started; ++i)
        CloseHandle(threads[i]);
    bool right = Expect(step, "threads started", Threads, (long)started);

    LONG calls = 0, cycles = 0, seen[2] = {0, 0}, unbound = 0;
    for (UINT i = 1; i < started; ++i) {
        const Racer &racer = racers[i];
        (cycling && i == 1 ? cycles : calls) += racer.calls;
        seen[0] += racer.seen[0];
        seen[1] += racer.seen[1];
        unbound += racer.noFactory;
        if (racer.wrong) {
            Fail(step, racer.wrong, racer.first, racer.got);
            Put("  in thread ");
            PutNumber((long)i);
            Put(", for the argument ");
            PutNumber(racer.argument);
            EndLine();
            right = false;
        }
    }
    Put("  ");
    PutNumber(calls);
    Put(" queries, ");
    PutNumber(cycles);
    Put(" set-up cycles, ");
    PutNumber(switches);
    Put(" switches of the machine; answers of the first machine alone ");
    PutNumber(seen[0]);
    Put(", of the second ");
    PutNumber(seen[1]);
    Put(", without a factory ");
    PutNumber(unbound);
    EndLine();
    right = Expect(step, "the threads saw the first machine's answers", 1, seen[0] > 0) && right;
    right = Expect(step, "the threads saw the second machine's answers", 1, seen[1] > 0) && right;
    if (cycling)
        right = Expect(step, "the threads saw no factory held", 1, unbound > 0) && right;
    else
        right = Expect(step, "answers of -1, though no thread released the factory", 0, unbound) && right;
    return CheckAfterCall(step, 0, false) && right;
}

// Runs one step; false when it failed, which ends the case.
static bool Step(const Library &library, const char *step, UINT length)
{
    char text[64];
    lstrcpynA(text, step, length + 1 < sizeof text ? length + 1 : sizeof text);
    if (step[0] == '.')
        return FieldStep(text, length);

    UINT op = 0; // the first = or :, and a comma before it
    UINT comma = length;
    while (op < length && step[op] != '=' && step[op] != ':') {
        if (step[op] == ',' && comma == length)
            comma = op;
        ++op;
    }
    const char *value = step + op + 1;
    UINT valueLength = op < length ? length - op - 1 : 0;
    bool walk = SameText(value, "walk", valueLength);
    long number = 0;
    if (op < length && !walk && !ParseNumber(value, valueLength, number)) {
        Fail(text, "not a number", 0, 0);
        return false;
    }
    long argument = 0;
    bool hasArgument = op > 1 && ParseNumber(step + 1, (comma < op ? comma : op) - 1, argument);
    LONG factoryRefs = doubleState.factoryRefs;

    if (step[0] == 'S' && op == 1)
        return Expect(text, "SetupDXGI returned", number, Call(text, library, Setup, 0)) &&
               CheckAfterCall(text, 0, false);
    if (step[0] == 'F' && op == 1)
        return Expect(text, "FreeDXGI returned", number, Call(text, library, Free, 0)) && CheckAfterCall(text, 0, false);
    if (step[0] == 'Q' && hasArgument) {
        if (walk)
            number = Direct().Sum((int)argument);
        bool right = Expect(text, "GetMemoryFromDXGI returned", number,
                            Call(text, library, Query, 1, (ULONG_PTR)(LONG_PTR)argument));
        return CheckAfterCall(text, factoryRefs, true, true) && right;
    }
    if (step[0] == 'A' && hasArgument) {
        long cbSize = infoSize;
        bool null = comma < op && SameText(step + comma + 1, "null", op - comma - 1);
        if (comma < op && !null && !ParseNumber(step + comma + 1, op - comma - 1, cbSize)) {
            Fail(text, "not a cbSize", 0, 0);
            return false;
        }
        return AdapterStep(text, library, argument, null, cbSize, number, walk);
    }
    if (step[0] == 'P' && hasArgument) {
        bool right = Expect(text, "GetPreferredAdapterFromDXGI returned", number,
                            Call(text, library, Preferred, 1, (ULONG_PTR)(LONG_PTR)argument));
        return CheckAfterCall(text, factoryRefs, true) && right;
    }
    if (SameText(step, "loads", op) && step[op] == '=')
        return Expect(text, "loads of dxgi.dll in this cycle", number, (long)loads.calls);
    if (SameText(step, "load", 4) && step[op] == '=' && ParseNumber(step + 4, op - 4, argument))
        return LoadStep(text, (UINT)argument, number);
    if (step[0] == '#') {
        for (const auto &counter : counters)
            if (SameText(step + 1, counter.name, op - 1))
                return Expect(text, "the count is", number, doubleState.*counter.count);
    } else if (step[op] == ':') {
        if (SameText(step, "model", op))
            return ModelStep(text, library, number);
        if (SameText(step, "race", op) || SameText(step, "race+cycle", op))
            return RaceStep(text, library, number, op > 4);
        if (SameText(step, "refuse", op))
            loads.refusal = (DWORD)number;
        else if (SameText(step, "create", op))
            doubleState.createResult = (HRESULT)number;
        else if (SameText(step, "end", op))
            doubleState.endResult = (HRESULT)number;
        else if (SameText(step, "prefer", op))
            doubleState.preferResult = (HRESULT)number;
        else if (SameText(step, "empty", op))
            doubleState.createEmpty = number != 0;
        else if (SameText(step, "factory", op))
            doubleState.factoryVersion = (UINT)number;
        else if (SameText(step, "next", op)) {
            doubleState.failNext = TRUE;
            doubleState.nextResult = (HRESULT)number;
        } else if (SameText(step, "count", op) || SameText(step, "unplug", op) || SameText(step, "newluid", op))
            ChangeAdapters(step, op, (UINT)number);
        else
            op = length; // unknown
        if (op < length)
            return true;
    } else if (SameText(step, "iid", length)) {
        return Expect(text, "the creation asked for IDXGIFactory", 1, SameIid(doubleState.createIid, iidFactory));
    } else if (SameText(step, "loaded", length)) {
        return Expect(text, "the system directory's dxgi.dll is loaded", 1, LoadedFromSystemDirectory());
    } else if (SameText(step, "gone", length)) {
        return Expect(text, "a dxgi.dll is loaded", 0, DxgiLoaded());
    } else if (SameText(step, "planted", length)) {
        return Expect(text, "dxgi.dll is planted beside the runner and in the current directory", 1, Planted());
    } else if (SameText(step, "hold", length)) {
        char path[MAX_PATH];
        held = SystemDxgiPath(path) ? LoadLibraryA(path) : 0;
        return Expect(text, "the runner holds dxgi.dll", 1, held != 0);
    } else if (SameText(step, "drop", length)) {
        bool right = Expect(text, "the runner held dxgi.dll", 1, held != 0);
        if (held)
            FreeLibrary(held);
        held = 0;
        return right;
    }
    Fail(text, "unknown step", 0, 0);
    return false;
}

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
    loads = {};
    bool ready = Expect(path, "its import of LoadLibraryExW taken over", 1, PatchLoads(library.module));
    for (int i = 0; i < ExportCount; ++i)
        ready = Expect(exportNames[i], "exported", 1, Resolve(library.module, exportNames[i], library.functions[i])) &&
                ready;
    if (ready) {
        bool right = true;
        for (UINT cycle = 0; right && cycle < test.cycles; ++cycle) {
            RestartCallCounts();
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
        Call("the closing FreeDXGI", library, Free, 0);
    }
    FreeLibrary(library.module);
    if (!Expect("after the case", "the runner still holds dxgi.dll", 0, held != 0))
        FreeLibrary(held);
    held = 0;

    Expect("after the case", "factory references held", 0, doubleState.factoryRefs);
    Expect("after the case", "adapter references held", 0, doubleState.adapterRefs);
    Expect("after the case", "times dxgi.dll left the process while its objects were held", 0, doubleState.heldAtUnload);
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
