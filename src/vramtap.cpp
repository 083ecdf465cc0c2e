// vramtap: how much graphics memory the machine has, as DXGI reports it: the
// memory of every adapter summed in whole MiB, and one adapter at a time
// described, with what this process may use of it now.
//
// dxgi.dll, and gdi32.dll for the kernel's figures, are bound at run time
// from the system directory, so the module imports nothing but KERNEL32 and
// carries no C runtime: nothing here may allocate, throw or call into a
// library that is not linked.
//
// Any thread may call any export at any time: each export checks its
// arguments, then holds one process-wide lock for the rest of its call.
// Inside the lock no export is called, only the unlocked helpers below.

#define VRAMTAP_API // exported through vramtap.def
#include "exports.h"
#include "d3dkmt.h"

#include <windows.h>
#include <dxgi1_6.h>
#include <tlhelp32.h>
#include <assert.h>
#include <limits.h>
#include <stddef.h>

typedef HRESULT(WINAPI *PFN_CreateDXGIFactory)(REFIID riid, void **factory);

// The DXGI binding: empty when the library is loaded. A factory is only ever
// held while the module that implements it is held, and so is the entry
// point that made it. pDXGIFactory1 and pDXGIFactory6 are the same factory
// as DXGI 1.1 and 1.6, each null where the factory is older: held once,
// they cost the queries no QueryInterface. gdi32.dll's kernel graphics
// calls join the binding on the first query that wants them, each entry
// point null where gdi32 lacks it; kernelTried says that load was made,
// whatever came of it, so that a failed one waits for the next binding.
// While it holds them, the module holds itself too: a host that frees the
// library without FreeDXGI (koffi does, when its last worker thread exits)
// leaves the binding, and the library with it, in place for the next load
// in the process, where unloaded it would leak a factory and dxgi.dll.
static struct {
    HMODULE hDXGIModule;
    PFN_CreateDXGIFactory pfnCreateFactory;
    IDXGIFactory *pDXGIFactory;
    IDXGIFactory1 *pDXGIFactory1;
    IDXGIFactory6 *pDXGIFactory6;
    HMODULE hSelf; // a reference on this module, held exactly while dxgi.dll is
    bool kernelTried;
    HMODULE hGdiModule;
    kmt::PFN_D3DKMTQueryStatistics pfnQueryStatistics;
    kmt::PFN_D3DKMTOpenAdapterFromLuid pfnOpenAdapterFromLuid;
    kmt::PFN_D3DKMTQueryAdapterInfo pfnQueryAdapterInfo;
    kmt::PFN_D3DKMTCloseAdapter pfnCloseAdapter;
} binding;

// Guards the binding. A slim reader/writer lock needs no set-up and no
// release, so DllMain stays empty; taken exclusively, since even a query
// may renew the factory.
static SRWLOCK bindingLock = SRWLOCK_INIT;

// Defined here rather than taken from a GUID library, which would be a link dependency.
static const IID IID_Factory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
static const IID IID_Factory1 = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
static const IID IID_Factory6 = {0xc1b6694f, 0xff09, 0x44a9, {0xb0, 0x3c, 0x77, 0x90, 0x0a, 0x0a, 0x1d, 0x17}};
static const IID IID_Adapter = {0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
static const IID IID_Adapter3 = {0x645967a4, 0x1392, 0x4310, {0xa7, 0x98, 0x80, 0x53, 0xce, 0x3e, 0x93, 0xfd}};
static const IID IID_Device = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};

static_assert(VRAMTAP_ADAPTER_REMOTE == DXGI_ADAPTER_FLAG_REMOTE && VRAMTAP_ADAPTER_SOFTWARE == DXGI_ADAPTER_FLAG_SOFTWARE,
              "the flags are DXGI's own bits");

// For the helpers of the queries: -Os would call them, and each call costs
// a few percent of a query against the same work written directly on DXGI.
#define ALWAYS_INLINE __attribute__((always_inline)) inline
// For the paths whose time is the kernel's calls, not the library's: GCC
// builds everything for size already, Clang at -O2 for the queries' sake.
#ifdef __clang__
#define FOR_SIZE __attribute__((minsize))
#else
#define FOR_SIZE
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// Adds whole MiB to a total that is never negative and never wraps.
static int AddSaturated(int total, SIZE_T mib)
{
    SIZE_T room = (SIZE_T)(INT_MAX - total);
    return mib > room ? INT_MAX : total + (int)mib;
}

// Whole MiB of a byte count, saturated at INT_MAX.
static int MiB(UINT64 bytes)
{
    UINT64 mib = bytes >> 20;
    return mib > INT_MAX ? INT_MAX : (int)mib;
}

// Sixteen bytes that every target stores in one instruction: an SSE2 store on
// x86 and x64, a q-register store on ARM64.
typedef unsigned char Block __attribute__((vector_size(16), aligned(1), may_alias));

// Fills a record with zero bytes, sixteen at a time, the last store
// overlapping the one before: for a record this short, rep stos costs several
// times as much on current processors, and so does a loop's branch after
// every store, hence the unrolling. The empty asm after each store keeps the
// compilers from merging the stores into a call to memset, which a module
// without a C runtime does not have.
template <class Record> static void ZeroRecord(Record *record)
{
    static_assert(sizeof *record >= sizeof(Block), "the last store overlaps");
    unsigned char *bytes = (unsigned char *)record;
#pragma GCC unroll 32
    for (size_t at = 0; at + sizeof(Block) < sizeof *record; at += sizeof(Block)) {
        *(Block *)(bytes + at) = Block{};
        __asm__ volatile("" ::: "memory");
    }
    *(Block *)(bytes + sizeof *record - sizeof(Block)) = Block{};
}

// Loads a DLL of the system's by its full path in the system directory: a
// bare name would also find one planted beside the host or in the current
// directory. LOAD_LIBRARY_SEARCH_SYSTEM32 resolves the DLL's own imports
// from there too, where the default order would start at the host's folder.
// A loader that predates the flag (Vista and 7 without update KB2533623)
// refuses it with ERROR_INVALID_PARAMETER; the same path is then loaded with
// LOAD_WITH_ALTERED_SEARCH_PATH, which starts the search for its imports in
// the system directory, the DLL's own folder, rather than at the host's.
// Any other refusal is final. file is the name with a leading backslash.
static HMODULE LoadSystemLibrary(const WCHAR *file, UINT fileLength)
{
    WCHAR path[MAX_PATH];
    UINT room = MAX_PATH - fileLength;
    UINT length = GetSystemDirectoryW(path, room);
    if (length == 0 || length >= room)
        return 0;
    for (UINT i = 0; i <= fileLength; ++i)
        path[length + i] = file[i];
    HMODULE module = LoadLibraryExW(path, 0, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path, 0, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

// GetProcAddress gives a generic FARPROC; every entry point looked up has the
// type the platform declares for it, and this cast is where it is named.
template <class Function> static Function Lookup(HMODULE module, const char *name)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    return (Function)GetProcAddress(module, name);
#pragma GCC diagnostic pop
}

// The factory: made, held, given back, and made again when it is stale.

// A new factory, or null: a failed creation may leave junk in the slot,
// which is never released, and a success may hand out nothing.
static IDXGIFactory *CreateFactory(PFN_CreateDXGIFactory create)
{
    IDXGIFactory *factory = 0;
    return SUCCEEDED(create(IID_Factory, (void **)&factory)) ? factory : 0;
}

// The factory as a newer interface, or null where it is older.
template <class Factory> static Factory *QueryFactory(IDXGIFactory *factory, REFIID iid)
{
    Factory *newer = 0;
    return SUCCEEDED(factory->QueryInterface(iid, (void **)&newer)) ? newer : 0; // a failure may leave junk
}

static void HoldFactory(IDXGIFactory *factory)
{
    binding.pDXGIFactory = factory;
    binding.pDXGIFactory1 = QueryFactory<IDXGIFactory1>(factory, IID_Factory1);
    binding.pDXGIFactory6 = QueryFactory<IDXGIFactory6>(factory, IID_Factory6);
}

// Every reference on the factory, the newest interface's first.
static void ReleaseFactory(void)
{
    if (binding.pDXGIFactory6) {
        binding.pDXGIFactory6->Release();
        binding.pDXGIFactory6 = 0;
    }
    if (binding.pDXGIFactory1) {
        binding.pDXGIFactory1->Release();
        binding.pDXGIFactory1 = 0;
    }
    if (binding.pDXGIFactory) {
        binding.pDXGIFactory->Release();
        binding.pDXGIFactory = 0;
    }
}

// A new factory from the same entry point in place of the held one; where
// it cannot be made, the held one stays. Out of line: it runs only after the
// machine's adapters changed, and kept apart it costs the queries no registers.
__attribute__((noinline)) static void RenewFactory(void)
{
    IDXGIFactory *fresh = CreateFactory(binding.pfnCreateFactory);
    if (!fresh)
        return;
    ReleaseFactory();
    HoldFactory(fresh);
}

// A factory lists the adapters that existed when it was made. Once DXGI 1.1
// says that list is stale (an adapter came, went, or has a new LUID), a new
// factory takes its place; where that fails, the old one answers and the
// next query tries again. DXGI 1.0 cannot tell, and its factory keeps the
// list it was made with.
ALWAYS_INLINE static void RefreshFactory(void)
{
    if (binding.pDXGIFactory1 && !binding.pDXGIFactory1->IsCurrent())
        RenewFactory();
}

// The sum over all adapters.

ALWAYS_INLINE static int SumAdapterMemory(IDXGIFactory *pDXGIFactory, int mask)
{
    assert(pDXGIFactory != 0);
    int total = 0;
    alignas(16) DXGI_ADAPTER_DESC desc; // so every store of the fill but the last is aligned
    for (UINT index = 0; index < VRAMTAP_MAX_ADAPTERS; ++index) {
        IDXGIAdapter *adapter = 0;
        if (FAILED(pDXGIFactory->EnumAdapters(index, &adapter)))
            break; // past the last adapter, whatever the code
        if (!adapter)
            continue; // a success that handed out nothing counts nothing

        ZeroRecord(&desc);
        if (SUCCEEDED(adapter->GetDesc(&desc))) {
            // Each field floored and added on its own: a test that branches
            // costs less here than a quotient selected for every bit.
            if (mask & MEMKIND_DEDICATED_VIDEO)
                total = AddSaturated(total, desc.DedicatedVideoMemory >> 20);
            if (mask & MEMKIND_DEDICATED_SYSTEM)
                total = AddSaturated(total, desc.DedicatedSystemMemory >> 20);
            if (mask & MEMKIND_SHARED_SYSTEM)
                total = AddSaturated(total, desc.SharedSystemMemory >> 20);
        }
        adapter->Release();
    }
    return total;
}

ALWAYS_INLINE static int QueryMemory(int mask)
{
    if (!binding.pDXGIFactory)
        return -1;
    RefreshFactory();
    return SumAdapterMemory(binding.pDXGIFactory, mask);
}

extern "C" int __cdecl GetMemoryFromDXGI(int mask)
{
    AcquireSRWLockExclusive(&bindingLock);
    int total = QueryMemory(mask);
    ReleaseSRWLockExclusive(&bindingLock);
    return total;
}

// One adapter at a time. Where the factory is DXGI 1.1, its adapters are
// enumerated and described through IDXGIFactory1, whose description has the
// flags; otherwise through DXGI 1.0, whose description has none.

ALWAYS_INLINE static HRESULT Enumerate(IDXGIFactory *factory, IDXGIFactory1 *factory1, UINT index,
                                       IDXGIAdapter **adapter)
{
    *adapter = 0;
    return factory1 ? factory1->EnumAdapters1(index, (IDXGIAdapter1 **)adapter) : factory->EnumAdapters(index, adapter);
}

// The version 0 record is the head of the version 1 one, so one record
// serves both. GetDesc and GetDesc1 fill all of theirs, and nothing is read
// after a failure; only the flags, which DXGI 1.0 does not have, need a value.
ALWAYS_INLINE static HRESULT Describe(IDXGIAdapter *adapter, bool version1, DXGI_ADAPTER_DESC1 *desc)
{
    if (version1)
        return ((IDXGIAdapter1 *)adapter)->GetDesc1(desc);
    desc->Flags = 0;
    return adapter->GetDesc((DXGI_ADAPTER_DESC *)desc);
}

// The description as UTF-8, up to its terminator or, without one, all 128
// WCHARs. A WCHAR takes at most three bytes, so the text always fits whole
// and is never cut inside a sequence; the kernel turns an unpaired surrogate
// into U+FFFD.
static void CopyDescription(const WCHAR (&from)[128], char (&to)[388])
{
    static_assert(3 * 128 < sizeof to, "room for every description and its terminator");
    int length = 0;
    while (length < 128 && from[length])
        ++length;
    int written = length ? WideCharToMultiByte(CP_UTF8, 0, from, length, to, sizeof to - 1, 0, 0) : 0;
    to[written > 0 ? written : 0] = 0;
}

// The budget and usage of this process in one segment group, or -1 each
// where the call fails.
ALWAYS_INLINE static void CopySegmentGroup(IDXGIAdapter3 *adapter3, DXGI_MEMORY_SEGMENT_GROUP group, int *budget,
                                           int *usage)
{
    DXGI_QUERY_VIDEO_MEMORY_INFO memory;
    bool known = SUCCEEDED(adapter3->QueryVideoMemoryInfo(0, group, &memory));
    *budget = known ? MiB(memory.Budget) : -1;
    *usage = known ? MiB(memory.CurrentUsage) : -1;
}

// Both segment groups, or -1 throughout where the adapter is older than DXGI 1.4.
ALWAYS_INLINE static void CopyMemoryInfo(IDXGIAdapter *adapter, VRAMTAP_ADAPTER_INFO *info)
{
    IDXGIAdapter3 *adapter3 = 0;
    if (FAILED(adapter->QueryInterface(IID_Adapter3, (void **)&adapter3)) || !adapter3) {
        info->LocalBudgetMiB = info->LocalUsageMiB = info->NonLocalBudgetMiB = info->NonLocalUsageMiB = -1;
        return;
    }
    CopySegmentGroup(adapter3, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info->LocalBudgetMiB, &info->LocalUsageMiB);
    CopySegmentGroup(adapter3, DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, &info->NonLocalBudgetMiB, &info->NonLocalUsageMiB);
    adapter3->Release();
}

// What every process uses, the driver's version and the PCI place: the
// second version of the record; how much this process may load now: the third.

// The kernel's statistics exist from Windows 8 on; Windows 7 writes an older
// segment record with 32-bit counters, and has no D3DKMTOpenAdapterFromLuid.
// Its figures are left unknown rather than read from the other record, and
// nothing is loaded for them. The version is the kernel's own, from the
// shared user data that the kernel maps at the same address into every
// process: unlike GetVersionEx it does not follow a compatibility mode or
// a manifest.
static bool KernelHasStatistics(void)
{
    const volatile ULONG *shared = (const volatile ULONG *)0x7ffe0000;
    ULONG major = shared[0x26c / 4], minor = shared[0x270 / 4]; // NtMajorVersion, NtMinorVersion
    return major > 6 || (major == 6 && minor >= 2);
}

// Loads gdi32.dll's kernel graphics calls once per binding; a call that is
// missing stays null, and only its own figures are unknown.
static void HoldKernelGraphics(void)
{
    if (binding.kernelTried)
        return;
    binding.kernelTried = true;
    static const WCHAR file[] = L"\\gdi32.dll";
    HMODULE module = KernelHasStatistics() ? LoadSystemLibrary(file, ARRAYSIZE(file) - 1) : 0;
    if (!module)
        return;
    binding.hGdiModule = module;
    binding.pfnQueryStatistics = Lookup<kmt::PFN_D3DKMTQueryStatistics>(module, "D3DKMTQueryStatistics");
    binding.pfnOpenAdapterFromLuid = Lookup<kmt::PFN_D3DKMTOpenAdapterFromLuid>(module, "D3DKMTOpenAdapterFromLuid");
    binding.pfnQueryAdapterInfo = Lookup<kmt::PFN_D3DKMTQueryAdapterInfo>(module, "D3DKMTQueryAdapterInfo");
    binding.pfnCloseAdapter = Lookup<kmt::PFN_D3DKMTCloseAdapter>(module, "D3DKMTCloseAdapter");
}

// Frees gdi32.dll, after which the next query that wants it loads it again.
static void ReleaseKernelGraphics(void)
{
    if (binding.hGdiModule) {
        FreeLibrary(binding.hGdiModule);
        binding.hGdiModule = 0;
    }
    binding.pfnQueryStatistics = 0;
    binding.pfnOpenAdapterFromLuid = 0;
    binding.pfnQueryAdapterInfo = 0;
    binding.pfnCloseAdapter = 0;
    binding.kernelTried = false;
}

// STATUS_SUCCESS alone counts as an answer from the kernel's graphics calls.
// Warnings and errors are failures under any rule; an informational status
// (0x40000000 and up, or one such as STATUS_PENDING, 0x103) is no error,
// but neither does it say that the answer was written, and the calls
// document STATUS_SUCCESS as their one success.
static bool Answered(kmt::NTSTATUS status)
{
    return status == 0;
}

// No adapter has more than a handful of memory segments; a count beyond
// this is not believed.
const ULONG MaxSegments = 64;

// What a query's byte count is preset to: no segment or group holds every
// byte there is, so a count still at this after a success was not written.
const UINT64 NoAnswer = ~(UINT64)0;

__attribute__((noinline)) static UINT64 AddBytes(UINT64 total, UINT64 bytes)
{
    return bytes > ~total ? ~(UINT64)0 : total + bytes;
}

// One statistics query over every process, or false where it fails.
static bool QueryStatistics(kmt::D3DKMT_QUERYSTATISTICS *statistics, UINT type, const LUID &luid)
{
    statistics->Type = type;
    statistics->AdapterLuid = luid;
    statistics->hProcess = 0;
    return Answered(binding.pfnQueryStatistics(statistics));
}

// What the kernel's statistics say of one adapter's segments: over the
// local (non-aperture, [0]) and the aperture ([1]) segments, every
// process's resident bytes and the room left in them; the same room over
// the segments of the local budget group alone, as each segment names its
// group (all of them, where the kernel does not name one); and what the
// segments' properties prove the kernel writes.
struct SegmentSums {
    UINT64 used[2], room[2];
    UINT64 localRoom[2];
    bool groupNamed;        // a segment names another group than the local one
    bool propertiesWritten; // a segment's type or one of its flags is set
    bool sharedInLocal;     // a segment of the local group is system memory that the processor shares
};

// The adapter's number of segments, or 0 where the kernel cannot say: the
// query fails, reports none (Wine answers success and writes nothing, which
// the preset reads as none), or more than MaxSegments.
static ULONG CountSegments(kmt::D3DKMT_QUERYSTATISTICS *statistics, const LUID &luid)
{
    statistics->QueryResult.AdapterInformation.NbSegments = 0;
    if (!QueryStatistics(statistics, kmt::D3DKMT_QUERYSTATISTICS_ADAPTER, luid))
        return 0;
    ULONG count = statistics->QueryResult.AdapterInformation.NbSegments;
    return count <= MaxSegments ? count : 0;
}

// One segment's statistics over every process, or false where the query
// fails or writes nothing: what is read is set first to what means "no
// answer", nothing of a segment but byte counts that no segment can have.
static bool QuerySegment(kmt::D3DKMT_QUERYSTATISTICS *statistics, const LUID &luid, ULONG id)
{
    kmt::D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION &segment = statistics->QueryResult.SegmentInformation;
    statistics->QuerySegment.SegmentId = id;
    segment.CommitLimit = 0;
    segment.BytesCommitted = segment.BytesResident = NoAnswer;
    segment.Aperture = 0;
    segment.SegmentProperties = 0;
    return QueryStatistics(statistics, kmt::D3DKMT_QUERYSTATISTICS_SEGMENT, luid) && segment.BytesResident != NoAnswer;
}

// The sums over every segment, or false where the kernel cannot say.
static bool SumSegments(const LUID &luid, SegmentSums &sums)
{
    kmt::D3DKMT_QUERYSTATISTICS statistics;
    ULONG count = CountSegments(&statistics, luid);
    if (count == 0)
        return false;
    kmt::D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION &segment = statistics.QueryResult.SegmentInformation;
    for (ULONG id = 0; id < count; ++id) {
        if (!QuerySegment(&statistics, luid, id))
            return false;
        int kind = segment.Aperture != 0;
        UINT64 left = segment.CommitLimit > segment.BytesResident ? segment.CommitLimit - segment.BytesResident : 0;
        sums.used[kind] = AddBytes(sums.used[kind], segment.BytesResident);
        sums.room[kind] = AddBytes(sums.room[kind], left);
        ULONG64 properties = segment.SegmentProperties;
        const ULONG64 flags = kmt::SEGMENT_SYSTEM_MEMORY | kmt::SEGMENT_RESERVED_DDR_BY_FIRMWARE;
        sums.propertiesWritten |= (properties & (flags | kmt::SEGMENT_TYPE_MASK)) != 0;
        if (properties & kmt::SEGMENT_GROUP_MASK) {
            sums.groupNamed = true;
            continue;
        }
        sums.localRoom[kind] = AddBytes(sums.localRoom[kind], left);
        // A carve-out that the firmware took from DDR is the GPU's alone.
        sums.sharedInLocal |= kind == 1 || (properties & flags) == kmt::SEGMENT_SYSTEM_MEMORY;
    }
    return true;
}

// What the kernel states of one adapter through a handle on it: its PCI
// place (all ones each where unknown), the aperture segments' global commit
// limit (NoAnswer where unknown), and, where asked, whether it has segments
// outside the local group.
struct KernelAdapter {
    kmt::D3DKMT_ADAPTERADDRESS address;
    UINT64 apertureLimit;
    bool onlyLocalGroup; // the group sizes say there is no non-local and no non-budget group
};

static bool QueryAdapterInfo(kmt::D3DKMT_HANDLE adapter, UINT type, void *data, UINT size)
{
    kmt::D3DKMT_QUERYADAPTERINFO query = {adapter, type, data, size};
    return Answered(binding.pfnQueryAdapterInfo(&query));
}

// Each answer is read into a record of its own, preset to "no answer", and
// taken only after a success: a failure may leave junk, a success nothing.
// The handle is closed before this returns; none is opened where it could
// not be closed.
static void QueryKernelAdapter(const LUID &luid, bool groups, KernelAdapter &kernel)
{
    kernel.address.BusNumber = kernel.address.DeviceNumber = kernel.address.FunctionNumber = ~0u;
    kernel.apertureLimit = NoAnswer;
    kernel.onlyLocalGroup = false;
    if (!binding.pfnOpenAdapterFromLuid || !binding.pfnQueryAdapterInfo || !binding.pfnCloseAdapter)
        return;
    kmt::D3DKMT_OPENADAPTERFROMLUID open = {luid, 0};
    if (!Answered(binding.pfnOpenAdapterFromLuid(&open)))
        return;

    kmt::D3DKMT_ADAPTERADDRESS address;
    address.BusNumber = address.DeviceNumber = address.FunctionNumber = ~0u;
    if (QueryAdapterInfo(open.hAdapter, kmt::KMTQAITYPE_ADAPTERADDRESS, &address, sizeof address))
        kernel.address = address;
    kmt::D3DKMT_SEGMENTSIZEINFO sizes;
    sizes.SharedSystemMemorySize = NoAnswer;
    if (QueryAdapterInfo(open.hAdapter, kmt::KMTQAITYPE_GETSEGMENTSIZE, &sizes, sizeof sizes))
        kernel.apertureLimit = sizes.SharedSystemMemorySize;
    if (groups) {
        kmt::D3DKMT_SEGMENTGROUPSIZEINFO group;
        group.PhysicalAdapterIndex = 0; // a linked adapter's first
        group.NonLocalMemory = group.NonBudgetMemory = NoAnswer;
        kernel.onlyLocalGroup = QueryAdapterInfo(open.hAdapter, kmt::KMTQAITYPE_GETSEGMENTGROUPSIZE, &group, sizeof group) &&
                                group.NonLocalMemory == 0 && group.NonBudgetMemory == 0;
    }

    kmt::D3DKMT_CLOSEADAPTER close = {open.hAdapter};
    binding.pfnCloseAdapter(&close);
}

// The aperture segments' room, held to what their global limit leaves.
__attribute__((noinline)) static UINT64 ApertureRoom(UINT64 room, UINT64 used, UINT64 limit)
{
    UINT64 left = limit > used ? limit - used : 0;
    return room < left ? room : left;
}

// A PCI number as the record's int, -1 where it does not fit.
static int PciNumber(UINT number)
{
    return number > INT_MAX ? -1 : (int)number;
}

// The user-mode driver's version, as DXGI reports it for IDXGIDevice; 0 and 0 where it cannot.
static void CopyDriverVersion(IDXGIAdapter *adapter, VRAMTAP_ADAPTER_INFO *info)
{
    LARGE_INTEGER version;
    bool known = SUCCEEDED(adapter->CheckInterfaceSupport(IID_Device, &version));
    info->DriverVersionHigh = known ? (unsigned int)version.HighPart : 0;
    info->DriverVersionLow = known ? version.LowPart : 0;
}

// How much this process may load into the local group now, and whether the
// group is system memory that the processor shares. Which segments make up
// the group is believed only where the kernel says it: a segment that names
// another group shows that the kernel writes each segment's group (Windows
// 11 24H2 and later), and group sizes with nothing outside the local group
// make every segment local. Otherwise the budget left answers alone, as it
// did before the kernel was asked, and the GPU's kind is unknown: neither is
// ever inferred from a vendor, a name or a segment's size.
static void CopyThirdVersion(bool known, const SegmentSums &sums, const KernelAdapter &kernel, VRAMTAP_ADAPTER_INFO *info)
{
    bool stated = known && (sums.groupNamed || kernel.onlyLocalGroup);
    int left = -1;
    if (info->LocalBudgetMiB >= 0 && info->LocalUsageMiB >= 0)
        left = info->LocalBudgetMiB > info->LocalUsageMiB ? info->LocalBudgetMiB - info->LocalUsageMiB : 0;
    int free = -1;
    if (stated)
        free = MiB(AddBytes(sums.localRoom[0], ApertureRoom(sums.localRoom[1], sums.used[1], kernel.apertureLimit)));
    info->LocalAvailableMiB = left < 0 || (free >= 0 && free < left) ? free : left;
    // "Not shared" needs properties that the kernel is seen to write.
    bool owned = sums.groupNamed || sums.propertiesWritten;
    info->UnifiedMemory = !stated ? -1 : sums.sharedInLocal ? 1 : owned ? 0 : -1;
}

// Out of line: kept apart, its frame (the kernel's statistics record among
// it) and its registers cost a caller of the first version nothing.
__attribute__((noinline)) FOR_SIZE static void CopyKernelFigures(IDXGIAdapter *adapter, const LUID &luid, bool third,
                                                        VRAMTAP_ADAPTER_INFO *info)
{
    HoldKernelGraphics();
    KernelAdapter kernel;
    QueryKernelAdapter(luid, third, kernel);
    SegmentSums sums;
    ZeroRecord(&sums);
    bool known = binding.pfnQueryStatistics && SumSegments(luid, sums);
    info->MachineLocalUsageMiB = known ? MiB(sums.used[0]) : -1;
    info->MachineLocalFreeMiB = known ? MiB(sums.room[0]) : -1;
    info->MachineNonLocalUsageMiB = known ? MiB(sums.used[1]) : -1;
    info->MachineNonLocalFreeMiB = known ? MiB(ApertureRoom(sums.room[1], sums.used[1], kernel.apertureLimit)) : -1;
    CopyDriverVersion(adapter, info);
    info->PciBus = PciNumber(kernel.address.BusNumber);
    info->PciDevice = PciNumber(kernel.address.DeviceNumber);
    info->PciFunction = PciNumber(kernel.address.FunctionNumber);
    if (third)
        CopyThirdVersion(known, sums, kernel, info);
}

// Writes the whole struct, every byte of it, for a described adapter: each
// field, and the description with zero bytes after its end; the second
// and third versions too where the caller's cbSize has room for them.
static void CopyAdapterInfo(int index, const DXGI_ADAPTER_DESC1 &desc, int flags, IDXGIAdapter *adapter,
                            VRAMTAP_ADAPTER_INFO *info)
{
    info->Index = index;
    info->VendorId = desc.VendorId;
    info->DeviceId = desc.DeviceId;
    info->SubSysId = desc.SubSysId;
    info->Revision = desc.Revision;
    info->LuidLowPart = desc.AdapterLuid.LowPart;
    info->LuidHighPart = desc.AdapterLuid.HighPart;
    info->Flags = flags;
    info->DedicatedVideoMiB = MiB(desc.DedicatedVideoMemory);
    info->DedicatedSystemMiB = MiB(desc.DedicatedSystemMemory);
    info->SharedSystemMiB = MiB(desc.SharedSystemMemory);
    CopyMemoryInfo(adapter, info);
    ZeroRecord(&info->Description);
    CopyDescription(desc.Description, info->Description);
    // The caller's size is read only now, so that the first version's calls
    // above need no register kept for it; the version written replaces it.
    UINT size = info->cbSize;
    if (size >= VRAMTAP_ADAPTER_INFO_SIZE_V2) {
        bool third = size >= VRAMTAP_ADAPTER_INFO_SIZE_V3;
        CopyKernelFigures(adapter, desc.AdapterLuid, third, info);
        info->cbSize = third ? VRAMTAP_ADAPTER_INFO_SIZE_V3 : VRAMTAP_ADAPTER_INFO_SIZE_V2;
    } else {
        info->cbSize = VRAMTAP_ADAPTER_INFO_SIZE_V1;
    }
}

ALWAYS_INLINE static int DescribeAdapter(int index, VRAMTAP_ADAPTER_INFO *info)
{
    if (!binding.pDXGIFactory)
        return VRAMTAP_NO_FACTORY;
    if (index >= VRAMTAP_MAX_ADAPTERS)
        return VRAMTAP_NO_ADAPTER; // past where a walk of DXGI's list stops, whatever DXGI answers there
    RefreshFactory();

    IDXGIFactory1 *factory1 = binding.pDXGIFactory1;
    IDXGIAdapter *adapter;
    int result = VRAMTAP_NO_ADAPTER;
    if (SUCCEEDED(Enumerate(binding.pDXGIFactory, factory1, (UINT)index, &adapter))) {
        DXGI_ADAPTER_DESC1 desc;
        if (adapter && SUCCEEDED(Describe(adapter, factory1 != 0, &desc))) {
            int flags = factory1 ? (int)(desc.Flags & (DXGI_ADAPTER_FLAG_REMOTE | DXGI_ADAPTER_FLAG_SOFTWARE))
                                 : VRAMTAP_ADAPTER_FLAGS_UNKNOWN;
            CopyAdapterInfo(index, desc, flags, adapter, info);
            result = VRAMTAP_OK;
        } else {
            info->Index = index;
            result = VRAMTAP_NOT_DESCRIBED;
        }
        if (adapter)
            adapter->Release();
    }
    return result;
}

extern "C" int __cdecl GetAdapterFromDXGI(int index, VRAMTAP_ADAPTER_INFO *info)
{
    if (!info || index < 0 || info->cbSize < VRAMTAP_ADAPTER_INFO_SIZE_V1)
        return VRAMTAP_BAD_ARGUMENT;
    AcquireSRWLockExclusive(&bindingLock);
    int result = DescribeAdapter(index, info);
    ReleaseSRWLockExclusive(&bindingLock);
    return result;
}

// The LUID of the adapter that DXGI 1.6 ranks first for the preference;
// false where it gives no such adapter.
ALWAYS_INLINE static bool PreferredLuid(IDXGIFactory6 *factory6, int preference, LUID *luid)
{
    IDXGIAdapter *adapter = 0;
    if (FAILED(factory6->EnumAdapterByGpuPreference(0, (DXGI_GPU_PREFERENCE)preference, IID_Adapter,
                                                    (void **)&adapter)) || !adapter)
        return false;
    DXGI_ADAPTER_DESC1 desc;
    bool described = SUCCEEDED(Describe(adapter, false, &desc));
    adapter->Release();
    if (described)
        *luid = desc.AdapterLuid;
    return described;
}

// The first index whose adapter has the preferred LUID; without one, the
// first adapter not flagged software, and without that, the first adapter.
ALWAYS_INLINE static int FindPreferredIndex(IDXGIFactory *factory, IDXGIFactory1 *factory1, const LUID *preferred)
{
    int first = VRAMTAP_NO_ADAPTER, firstHardware = VRAMTAP_NO_ADAPTER;
    for (int index = 0; index < VRAMTAP_MAX_ADAPTERS && (preferred || firstHardware < 0); ++index) {
        IDXGIAdapter *adapter;
        if (FAILED(Enumerate(factory, factory1, (UINT)index, &adapter)))
            break;
        if (first < 0)
            first = index;
        if (!adapter)
            continue;
        DXGI_ADAPTER_DESC1 desc;
        HRESULT described = Describe(adapter, factory1 != 0, &desc);
        adapter->Release();
        if (FAILED(described))
            continue;
        if (preferred && desc.AdapterLuid.LowPart == preferred->LowPart && desc.AdapterLuid.HighPart == preferred->HighPart)
            return index;
        if (firstHardware < 0 && !(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE))
            firstHardware = index;
    }
    return firstHardware >= 0 ? firstHardware : first;
}

ALWAYS_INLINE static int FindPreferred(int preference)
{
    if (!binding.pDXGIFactory)
        return VRAMTAP_NO_FACTORY;
    RefreshFactory();

    // DXGI 1.6 names the adapter.
    LUID luid;
    bool preferred = binding.pDXGIFactory6 && PreferredLuid(binding.pDXGIFactory6, preference, &luid);
    return FindPreferredIndex(binding.pDXGIFactory, binding.pDXGIFactory1, preferred ? &luid : 0);
}

extern "C" int __cdecl GetPreferredAdapterFromDXGI(int preference)
{
    if (preference < DXGI_GPU_PREFERENCE_UNSPECIFIED || preference > DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE)
        return VRAMTAP_BAD_ARGUMENT;
    AcquireSRWLockExclusive(&bindingLock);
    int index = FindPreferred(preference);
    ReleaseSRWLockExclusive(&bindingLock);
    return index;
}

// Who holds the memory: the processes that have committed bytes on one
// adapter, from the kernel's statistics of each process in each of the
// adapter's segments, and what every process has committed there.

// The adapter's segments: how many, the kind of each (0 local, 1
// aperture), and what every process has committed in each kind; known is
// false for a kind where a segment of it gave no figure.
struct Segments {
    ULONG count;
    unsigned char kind[MaxSegments];
    UINT64 committed[2];
    bool known[2];
};

// The caller's array as the walk fills it: room records at its stride, the
// first `written` of them in order; and the listed processes, their number
// and what they hold together.
struct Listing {
    unsigned char *records;
    SIZE_T stride;
    int room;
    int written;
    int count;
    UINT64 listed[2];
};

// A record at the caller's stride, which need not keep the struct's alignment.
typedef VRAMTAP_PROCESS_INFO __attribute__((aligned(1))) ProcessRecord;

// The adapter's segments, or false where the kernel gives none to split a
// process's figures by: no segments, more than MaxSegments, or a segment
// whose query fails or writes nothing. A kind's committed bytes are unknown
// where a segment of it answers without them.
static bool ReadSegments(kmt::D3DKMT_QUERYSTATISTICS *statistics, const LUID &luid, Segments *segments)
{
    ULONG count = CountSegments(statistics, luid);
    if (count == 0)
        return false;
    segments->count = count;
    segments->committed[0] = segments->committed[1] = 0;
    segments->known[0] = segments->known[1] = true;
    kmt::D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION &segment = statistics->QueryResult.SegmentInformation;
    for (ULONG id = 0; id < count; ++id) {
        if (!QuerySegment(statistics, luid, id))
            return false;
        int kind = segment.Aperture != 0;
        segments->kind[id] = (unsigned char)kind;
        if (segment.BytesCommitted == NoAnswer)
            segments->known[kind] = false;
        else
            segments->committed[kind] = AddBytes(segments->committed[kind], segment.BytesCommitted);
    }
    return true;
}

enum ProcessAnswer { Counted, Refused, Unanswered };

// What one process has committed in the adapter's segments, per kind.
// Refused where a query fails: the process has exited since it was opened,
// or the kernel will not say; Unanswered where one answers success and
// writes nothing.
static ProcessAnswer QueryProcess(kmt::D3DKMT_QUERYSTATISTICS *statistics, const LUID &luid, HANDLE process,
                                  const Segments &segments, UINT64 (&held)[2])
{
    UINT64 &committed = statistics->QueryResult.ProcessSegmentInformation.BytesCommitted;
    for (ULONG id = 0; id < segments.count; ++id) {
        statistics->Type = kmt::D3DKMT_QUERYSTATISTICS_PROCESS_SEGMENT;
        statistics->AdapterLuid = luid;
        statistics->hProcess = process;
        statistics->QueryProcessSegment.SegmentId = id;
        committed = NoAnswer;
        if (!Answered(binding.pfnQueryStatistics(statistics)))
            return Refused;
        if (committed == NoAnswer)
            return Unanswered;
        held[segments.kind[id]] = AddBytes(held[segments.kind[id]], committed);
    }
    return Counted;
}

// A record's size, LocalMiB + NonLocalMiB, which two ints that are never
// negative cannot take past an unsigned int.
static UINT RecordSize(int local, int nonLocal)
{
    return (UINT)local + (UINT)nonLocal;
}

// A process of this size and id ranks before the record: the larger first,
// ties by process id.
static bool RanksBefore(UINT size, DWORD id, const unsigned char *record)
{
    const ProcessRecord *held = (const ProcessRecord *)record;
    UINT other = RecordSize(held->LocalMiB, held->NonLocalMiB);
    return size != other ? size > other : id < held->ProcessId;
}

// A written record in sixteen-byte blocks: the four fields, then the name's,
// the last of them at 260, overlapping the one before. Its bytes after the
// name's terminator are zero, so a record need only be copied up to the
// block that ends its name, and over as many blocks as the record it
// replaces reached: the rest are zero in both. While the walk runs, a
// written record's cbSize holds how many blocks it reaches.
const UINT RecordBlocks = 18;

// The blocks that a record whose name has this many bytes reaches.
static UINT Reach(UINT nameLength)
{
    UINT end = offsetof(VRAMTAP_PROCESS_INFO, Name) + nameLength; // the terminator's offset
    return end < 17 * sizeof(Block) ? end / sizeof(Block) + 1 : RecordBlocks;
}

// Copies a record over another that reached `replaced` blocks; the empty
// asm keeps the compilers from making it a call to memcpy.
static void MoveRecord(const unsigned char *from, unsigned char *to, UINT replaced)
{
    UINT reach = ((const ProcessRecord *)from)->cbSize;
    UINT blocks = reach > replaced ? reach : replaced;
    size_t end = blocks < RecordBlocks ? sizeof(Block) * blocks : VRAMTAP_PROCESS_INFO_SIZE_V1 - sizeof(Block);
    for (size_t at = 0; at < end; at += sizeof(Block)) {
        *(Block *)(to + at) = *(const Block *)(from + at);
        __asm__ volatile("" ::: "memory");
    }
    if (blocks == RecordBlocks)
        *(Block *)(to + end) = *(const Block *)(from + end);
}

// The executable's name as UTF-8, cut only at a whole character so that it
// fits with its terminator, and zero bytes after it; its length. A surrogate
// pair is one character; an unpaired surrogate becomes U+FFFD, as the
// descriptions' conversion makes it. ASCII takes a branch of its own: the
// general one cost GCC's x86 twin most of a call against the doubles.
static UINT CopyName(const WCHAR (&from)[MAX_PATH], char (&to)[260])
{
    ZeroRecord(&to);
    unsigned char *bytes = (unsigned char *)to;
    UINT length = 0;
    for (UINT i = 0; i < MAX_PATH && from[i]; ++i) {
        UINT code = from[i];
        if (code < 0x80) { // most names are ASCII alone
            if (length + 1 >= sizeof to)
                break; // the terminator keeps the last byte
            bytes[length++] = (unsigned char)code;
            continue;
        }
        if (code - 0xd800 < 0x800) {
            UINT next = i + 1 < MAX_PATH ? from[i + 1] : 0;
            bool paired = code < 0xdc00 && next - 0xdc00 < 0x400;
            code = paired ? 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00) : 0xfffd;
            i += paired;
        }
        UINT size = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (length + size >= sizeof to)
            break;
        bytes[length++] = (unsigned char)(0xf00 >> size | code >> 6 * (size - 1));
        if (size > 3)
            bytes[length++] = (unsigned char)(0x80 | (code >> 12 & 0x3f));
        if (size > 2)
            bytes[length++] = (unsigned char)(0x80 | (code >> 6 & 0x3f));
        bytes[length++] = (unsigned char)(0x80 | (code & 0x3f));
    }
    return length;
}

// Puts the process in its place in the caller's array: from the end, each
// record that ranks after it moves down by one, the last one falling out of
// a full array, unless the process itself ranks after them all. The records
// are walked by the stride in registers, as MoveRecord's barriers would
// have the listing read again for each. The first slot written over holds
// the caller's bytes, or the record that falls out: it is copied over whole.
static void Insert(Listing *listing, const PROCESSENTRY32W &entry, int local, int nonLocal)
{
    UINT size = RecordSize(local, nonLocal);
    DWORD id = entry.th32ProcessID;
    SIZE_T stride = listing->stride;
    int at = listing->written;
    unsigned char *slot = listing->records + (SIZE_T)at * stride;
    if (at < listing->room) {
        ++listing->written;
    } else {
        if (at == 0 || !RanksBefore(size, id, slot - stride))
            return;
        --at;
        slot -= stride;
    }
    for (UINT replaced = RecordBlocks; at > 0 && RanksBefore(size, id, slot - stride); --at, slot -= stride) {
        MoveRecord(slot - stride, slot, replaced);
        replaced = ((const ProcessRecord *)slot)->cbSize;
    }
    ProcessRecord *record = (ProcessRecord *)slot;
    record->ProcessId = id;
    record->LocalMiB = local;
    record->NonLocalMiB = nonLocal;
    record->cbSize = Reach(CopyName(entry.szExeFile, record->Name));
}

// Each written record's cbSize, once the walk is done: its version.
static void SetRecordSizes(const Listing &listing)
{
    unsigned char *record = listing.records;
    for (int at = 0; at < listing.written; ++at, record += listing.stride)
        ((ProcessRecord *)record)->cbSize = VRAMTAP_PROCESS_INFO_SIZE_V1;
}

// Lists one process of the snapshot where the caller may open it and it
// holds memory on the adapter; its handle is closed before this returns.
static int ListProcess(kmt::D3DKMT_QUERYSTATISTICS *statistics, const LUID &luid, const Segments &segments,
                       const PROCESSENTRY32W &entry, Listing *listing)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process)
        return VRAMTAP_OK; // one the caller may not open (another user's, say), or one gone since the snapshot
    UINT64 held[2] = {0, 0};
    ProcessAnswer answer = QueryProcess(statistics, luid, process, segments, held);
    CloseHandle(process);
    if (answer == Unanswered)
        return VRAMTAP_NO_PROCESS_FIGURES;
    if (answer == Refused || (held[0] | held[1]) == 0)
        return VRAMTAP_OK;
    ++listing->count;
    listing->listed[0] = AddBytes(listing->listed[0], held[0]);
    listing->listed[1] = AddBytes(listing->listed[1], held[1]);
    Insert(listing, entry, MiB(held[0]), MiB(held[1]));
    return VRAMTAP_OK;
}

// Every process of a Toolhelp snapshot, which is closed before this returns.
__attribute__((noinline)) static int WalkProcesses(kmt::D3DKMT_QUERYSTATISTICS *statistics, const LUID &luid, const Segments &segments,
                         Listing *listing)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return VRAMTAP_NO_PROCESS_FIGURES;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    int result = VRAMTAP_OK;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && result == VRAMTAP_OK;) {
        result = ListProcess(statistics, luid, segments, entry, listing);
        more = result == VRAMTAP_OK && Process32NextW(snapshot, &entry);
    }
    CloseHandle(snapshot);
    return result;
}

// The LUID of the adapter at the index: VRAMTAP_OK, VRAMTAP_NOT_DESCRIBED
// or VRAMTAP_NO_ADAPTER.
static int FindLuid(int index, LUID *luid)
{
    IDXGIFactory1 *factory1 = binding.pDXGIFactory1;
    IDXGIAdapter *adapter;
    if (FAILED(Enumerate(binding.pDXGIFactory, factory1, (UINT)index, &adapter)))
        return VRAMTAP_NO_ADAPTER;
    DXGI_ADAPTER_DESC1 desc;
    bool described = adapter && SUCCEEDED(Describe(adapter, factory1 != 0, &desc));
    if (adapter)
        adapter->Release();
    if (described)
        *luid = desc.AdapterLuid;
    return described ? VRAMTAP_OK : VRAMTAP_NOT_DESCRIBED;
}

static void CopyProcessList(int index, const Segments &segments, const Listing &listing, VRAMTAP_PROCESS_LIST *list)
{
    list->cbSize = VRAMTAP_PROCESS_LIST_SIZE_V1;
    list->Index = index;
    list->Count = listing.count;
    list->ListedLocalMiB = MiB(listing.listed[0]);
    list->ListedNonLocalMiB = MiB(listing.listed[1]);
    list->MachineLocalMiB = segments.known[0] ? MiB(segments.committed[0]) : -1;
    list->MachineNonLocalMiB = segments.known[1] ? MiB(segments.committed[1]) : -1;
}

FOR_SIZE static int ListProcesses(int index, VRAMTAP_PROCESS_LIST *list, Listing *listing)
{
    if (!binding.pDXGIFactory)
        return VRAMTAP_NO_FACTORY;
    if (index >= VRAMTAP_MAX_ADAPTERS)
        return VRAMTAP_NO_ADAPTER; // as GetAdapterFromDXGI: no adapter is listed there
    RefreshFactory();
    LUID luid;
    int found = FindLuid(index, &luid);
    if (found == VRAMTAP_NOT_DESCRIBED)
        list->Index = index;
    if (found != VRAMTAP_OK)
        return found;
    HoldKernelGraphics();
    kmt::D3DKMT_QUERYSTATISTICS statistics;
    Segments segments;
    if (!binding.pfnQueryStatistics || !ReadSegments(&statistics, luid, &segments))
        return VRAMTAP_NO_PROCESS_FIGURES;
    int result = WalkProcesses(&statistics, luid, segments, listing);
    if (result == VRAMTAP_OK) {
        SetRecordSizes(*listing);
        CopyProcessList(index, segments, *listing, list);
    }
    return result;
}

// Held for the whole walk, milliseconds: every other caller waits.
extern "C" int __cdecl GetProcessesFromDXGI(int index, VRAMTAP_PROCESS_LIST *list, VRAMTAP_PROCESS_INFO *processes,
                                            int room)
{
    if (!list || list->cbSize < VRAMTAP_PROCESS_LIST_SIZE_V1 || index < 0 || room < 0 ||
        (room > 0 && (!processes || processes->cbSize < VRAMTAP_PROCESS_INFO_SIZE_V1)))
        return VRAMTAP_BAD_ARGUMENT;
    Listing listing = {(unsigned char *)processes, room ? processes->cbSize : 0, room, 0, 0, {0, 0}};
    AcquireSRWLockExclusive(&bindingLock);
    int result = ListProcesses(index, list, &listing);
    ReleaseSRWLockExclusive(&bindingLock);
    return result;
}

// Gives back gdi32.dll and the factory, then frees dxgi.dll: the factory's
// code lives in the module; then the module's reference on itself. That last
// free never unloads the code that runs it, since whoever called the
// library holds a reference of its own for the length of the call.
static void ReleaseBinding(void)
{
    ReleaseKernelGraphics();
    ReleaseFactory();
    if (binding.hDXGIModule) {
        FreeLibrary(binding.hDXGIModule);
        binding.hDXGIModule = 0;
        binding.pfnCreateFactory = 0;
    }
    if (binding.hSelf) {
        FreeLibrary(binding.hSelf);
        binding.hSelf = 0;
    }
}

static int Bind(void)
{
    ReleaseBinding(); // a repeated set-up gives back what the last one took

    static const WCHAR file[] = L"\\dxgi.dll";
    HMODULE module = LoadSystemLibrary(file, ARRAYSIZE(file) - 1);
    if (!module)
        return -1;

    PFN_CreateDXGIFactory create = Lookup<PFN_CreateDXGIFactory>(module, "CreateDXGIFactory1");
    if (!create)
        create = Lookup<PFN_CreateDXGIFactory>(module, "CreateDXGIFactory");
    if (!create) {
        FreeLibrary(module);
        return -1;
    }

    // From here a failed creation leaves the module held until FreeDXGI, and
    // so this one: the reference is taken by the address of the binding,
    // which lives in it.
    HMODULE self = 0;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCWSTR)(void *)&binding, &self)) {
        FreeLibrary(module);
        return -1;
    }
    binding.hSelf = self;
    binding.hDXGIModule = module;
    binding.pfnCreateFactory = create;
    IDXGIFactory *factory = CreateFactory(create);
    if (!factory)
        return -1;
    HoldFactory(factory);
    return 0;
}

// Held across the load of dxgi.dll, milliseconds: every other caller waits.
extern "C" int __cdecl SetupDXGI(void)
{
    AcquireSRWLockExclusive(&bindingLock);
    int result = Bind();
    ReleaseSRWLockExclusive(&bindingLock);
    return result;
}

extern "C" int __cdecl FreeDXGI(void)
{
    AcquireSRWLockExclusive(&bindingLock);
    ReleaseBinding();
    ReleaseSRWLockExclusive(&bindingLock);
    return 0;
}
