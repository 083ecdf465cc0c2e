/*
 * vramtap: how much graphics memory the machine has, as DXGI reports it.
 *
 * Call SetupDXGI once, then GetMemoryFromDXGI, GetAdapterFromDXGI,
 * GetPreferredAdapterFromDXGI and GetProcessesFromDXGI as often as you like,
 * then FreeDXGI when you are done; the cycle may be run again. Every result is a 32-bit signed
 * integer, every amount is in whole MiB (1,048,576 bytes), and no exception,
 * message or last-error code of the library's own leaves a call. Nothing is
 * allocated. The references on the factory are taken by SetupDXGI, or by
 * the query that renews the factory, and kept until FreeDXGI (or until a
 * renewal or another SetupDXGI gives them back for a new factory's); every
 * other reference a call takes on DXGI's objects is given back before it
 * returns.
 *
 * Unloading: while it holds dxgi.dll, from the SetupDXGI that loads it to
 * FreeDXGI or the next SetupDXGI, the library holds a reference on its own
 * module too, so a host that frees the DLL without FreeDXGI leaves it, and
 * its binding, loaded for the next load in the process; FreeDXGI and then
 * FreeLibrary unload it. FreeDXGI gives that reference back before it
 * returns, which is safe only because its caller holds a reference of its
 * own for the length of the call: call the library through a module handle
 * that you hold, never from code that frees it meanwhile.
 *
 * Threads: the library keeps one binding per process, and each call holds
 * one process-wide lock from its first use of the binding to its last, so
 * any thread may call any function at any time, SetupDXGI and FreeDXGI
 * included. What is atomic is each call, and no more: a walk of
 * GetAdapterFromDXGI calls, or GetPreferredAdapterFromDXGI and then
 * GetAdapterFromDXGI for its index, can straddle a renewal of the factory
 * when an adapter changes in that instant, and then its indices belong to
 * two lists. A host that must know can walk again, or compare the LUID it
 * expects. Do not call the library from a DLL's DllMain: it would load
 * dxgi.dll under the loader lock, and DXGI itself must not be called from
 * DllMain.
 *
 * Answers follow adapters that come and go (a card added or removed, a
 * laptop docked or undocked, a driver update or reset that gives an adapter
 * a new LUID) without another SetupDXGI: before it asks anything, each query
 * asks the factory, through DXGI 1.1's IDXGIFactory1::IsCurrent, whether its
 * list of adapters is still current, and when it is not, makes a new factory
 * and answers from that. Where the new factory cannot be made, the query
 * answers from the old one and the next query tries again. A DXGI 1.0
 * factory cannot tell: its answers do not follow changes.
 */
#ifndef VRAMTAP_EXPORTS_H
#define VRAMTAP_EXPORTS_H

/* The library's version; the build takes its version number from this line. */
#define VRAMTAP_VERSION "1.6.0"

/* Memory kinds for GetMemoryFromDXGI; any combination may be or-ed together. */
#define MEMKIND_DEDICATED_VIDEO  1 /* DXGI_ADAPTER_DESC::DedicatedVideoMemory */
#define MEMKIND_DEDICATED_SYSTEM 2 /* DXGI_ADAPTER_DESC::DedicatedSystemMemory */
#define MEMKIND_SHARED_SYSTEM    4 /* DXGI_ADAPTER_DESC::SharedSystemMemory */

/* VRAMTAP_ADAPTER_INFO::Flags */
#define VRAMTAP_ADAPTER_REMOTE        1          /* DXGI_ADAPTER_FLAG_REMOTE */
#define VRAMTAP_ADAPTER_SOFTWARE      2          /* DXGI_ADAPTER_FLAG_SOFTWARE */
#define VRAMTAP_ADAPTER_FLAGS_UNKNOWN 0x40000000 /* only DXGI 1.0 was there to ask */

/*
 * Results of GetAdapterFromDXGI; the negative ones are shared by the other
 * calls: GetMemoryFromDXGI and GetPreferredAdapterFromDXGI answer
 * VRAMTAP_NO_FACTORY, and GetPreferredAdapterFromDXGI also VRAMTAP_NO_ADAPTER
 * and VRAMTAP_BAD_ARGUMENT, where their other answers are values: a total,
 * an index. GetProcessesFromDXGI answers all five, and
 * VRAMTAP_NO_PROCESS_FIGURES.
 */
#define VRAMTAP_OK             0  /* described */
#define VRAMTAP_NOT_DESCRIBED  1  /* the adapter exists, but DXGI could not describe it */
#define VRAMTAP_NO_FACTORY    -1  /* no factory held (SetupDXGI: dxgi.dll or its factory missing) */
#define VRAMTAP_NO_ADAPTER    -2  /* no adapter at this index, or none at all */
#define VRAMTAP_BAD_ARGUMENT  -3  /* checked before anything else: nothing is written */
#define VRAMTAP_NO_PROCESS_FIGURES -4 /* the kernel gives no per-process figures here */

/*
 * How many adapters the library reaches at most: GetAdapterFromDXGI and
 * GetProcessesFromDXGI answer VRAMTAP_NO_ADAPTER for an index at or past it,
 * and GetMemoryFromDXGI and GetPreferredAdapterFromDXGI stop there. A DXGI
 * that answers success for every index (a broken driver's, a hook's, an
 * emulator's) would otherwise keep a walk, and the lock that every call
 * takes, for good. The bound is far beyond any real machine: the kernel's
 * first enumeration call, D3DKMTEnumAdapters (Windows 8), has room for 16
 * adapters (MAX_ENUM_ADAPTERS in Microsoft's d3dkmthk.h), and this is 64
 * times that, and four times the 256 adapters that the tests stage and walk
 * whole.
 */
#define VRAMTAP_MAX_ADAPTERS 1024

/* The sizes of the versions of VRAMTAP_ADAPTER_INFO, by the fields they end with. */
#define VRAMTAP_ADAPTER_INFO_SIZE_V1 452 /* up to Description: vramtap 1.4 and later */
#define VRAMTAP_ADAPTER_INFO_SIZE_V2 488 /* up to PciFunction: vramtap 1.5 and later */
#define VRAMTAP_ADAPTER_INFO_SIZE_V3 496 /* up to LocalAvailableMiB: vramtap 1.6 and later */

/*
 * One adapter, as GetAdapterFromDXGI describes it. Set cbSize to
 * sizeof(VRAMTAP_ADAPTER_INFO) before the call. The layout is the same on
 * x86, x64 and ARM64: 32-bit fields and one byte array, in three versions.
 * The library writes the largest version that fits in cbSize and sets
 * cbSize to it, so a host built against this header that loads an older
 * DLL learns from cbSize, after a result of 0, which version was filled:
 * 452 or 488 bytes.
 *
 * The memory sizes are the adapter's, each floored to whole MiB and saturated
 * at 2147483647, as DXGI_ADAPTER_DESC1 reports them. The budgets and usages
 * are this process's, from IDXGIAdapter3::QueryVideoMemoryInfo (node 0), not
 * the machine's free memory: the budget is how much the process may use
 * before the platform asks it to give memory back, the usage what it uses
 * now. The local segment group is the memory fastest for the GPU: a
 * discrete GPU's own video memory, or on an integrated (UMA) GPU the system
 * memory it shares, its only pool. The non-local group is the system memory
 * that a discrete GPU reaches over the bus; an integrated GPU has no second
 * pool and usually reports 0 there. Each of the four is -1 where the
 * platform cannot say (before DXGI 1.4, Windows 10).
 *
 * The second version adds what every process uses, from the kernel's
 * statistics (D3DKMTQueryStatistics) of the adapter's memory segments:
 * bytes resident now, summed over the local (non-aperture) segments and
 * over the aperture segments (system memory that the GPU maps), and each
 * segment's size less what is resident in it, floored at 0 and summed;
 * each sum is floored to whole MiB and saturated at 2147483647 only once
 * summed. They are what is in the segments now, not a budget: the platform
 * may page any process's memory out to make room. An adapter with no
 * segment of a kind has 0 used and 0 free of it. Each is -1 where the
 * kernel cannot say: before Windows 8, where gdi32.dll lacks the call, or
 * where the query fails or reports no segments. The driver version is the
 * user-mode driver's, from IDXGIAdapter::CheckInterfaceSupport, written
 * HIWORD(High).LOWORD(High).HIWORD(Low).LOWORD(Low); both halves are 0 where
 * DXGI cannot say. The PCI place is D3DKMTQueryAdapterInfo's adapter
 * address; each part is -1 where it is unknown. Where the kernel states the
 * aperture segments' global commit limit (the adapter's shared system
 * memory), MachineNonLocalFreeMiB is at most that limit less what the
 * aperture segments hold.
 *
 * The third version answers "how much may this process load now" itself.
 * LocalAvailableMiB is how much more this process may place in the local
 * segment group without a spill: the smaller of its budget left
 * (LocalBudgetMiB - LocalUsageMiB, 0 where the usage has passed it) and the
 * machine's free memory in the segments of the local budget group, on a
 * discrete GPU its own memory, on an integrated one the system memory it
 * shares; the known one where only one is known, -1 where neither is.
 * Where the kernel does not state which segments make up the group, it is
 * the budget left alone. UnifiedMemory is 1 where the local group holds
 * system memory that the GPU shares with the processor (an integrated GPU),
 * 0 where it holds only memory of the GPU's own, -1 where the kernel does
 * not say. Only kernels of Windows 11 24H2 and later name each segment's
 * group; earlier ones state it only for an adapter without a non-local
 * group. Linked adapters are read at their first physical adapter.
 *
 * The second and third versions' sources were tested against stand-ins and
 * Wine, which answers none of them; no real Windows has run this code.
 */
typedef struct VRAMTAP_ADAPTER_INFO {
    unsigned int cbSize;          /* set by the caller to sizeof(VRAMTAP_ADAPTER_INFO); set to the size written */
    int Index;                    /* the EnumAdapters index */
    unsigned int VendorId, DeviceId, SubSysId, Revision; /* PCI ids, as DXGI reports them */
    unsigned int LuidLowPart;     /* the adapter's locally unique id, as DXGI reports it */
    int LuidHighPart;
    int Flags;                    /* VRAMTAP_ADAPTER_* bits */
    int DedicatedVideoMiB, DedicatedSystemMiB, SharedSystemMiB;
    int LocalBudgetMiB, LocalUsageMiB, NonLocalBudgetMiB, NonLocalUsageMiB; /* -1: the platform cannot say */
    char Description[388];        /* UTF-8, always NUL-terminated */
    /* The second version: 488 bytes. */
    int MachineLocalUsageMiB, MachineLocalFreeMiB;       /* every process's, local segments; -1: unknown */
    int MachineNonLocalUsageMiB, MachineNonLocalFreeMiB; /* every process's, aperture segments; -1: unknown */
    unsigned int DriverVersionHigh, DriverVersionLow;    /* the user-mode driver's version; 0 and 0: unknown */
    int PciBus, PciDevice, PciFunction;                  /* the adapter's PCI place; -1: unknown */
    /* The third version: 496 bytes. */
    int UnifiedMemory;     /* 1: the local group holds system memory that the processor shares; 0: it does not; -1: unknown */
    int LocalAvailableMiB; /* how much more this process may load into the local group now; -1: unknown */
} VRAMTAP_ADAPTER_INFO;

#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
static_assert(sizeof(VRAMTAP_ADAPTER_INFO) == VRAMTAP_ADAPTER_INFO_SIZE_V3, "VRAMTAP_ADAPTER_INFO has one layout on every architecture");
#endif

/* The sizes of the first versions of VRAMTAP_PROCESS_LIST and VRAMTAP_PROCESS_INFO: vramtap 1.6 and later. */
#define VRAMTAP_PROCESS_LIST_SIZE_V1 28
#define VRAMTAP_PROCESS_INFO_SIZE_V1 276

/*
 * The processes that hold memory on one adapter, as GetProcessesFromDXGI
 * lists them: the list says how many there are and what they hold
 * together, and each record of the caller's array describes one of them.
 * The layouts are the same on x86, x64 and ARM64, and versioned by cbSize
 * as VRAMTAP_ADAPTER_INFO is.
 *
 * The figures are the kernel's (D3DKMTQueryStatistics): each process's
 * committed bytes in each of the adapter's memory segments, summed over the
 * local (non-aperture) segments and over the aperture segments, then floored
 * to whole MiB and saturated at 2147483647. The listed figures sum the
 * listed processes' bytes before they are floored; the machine's figures
 * are every process's committed bytes in the same segments, from the
 * segments' own statistics, so a host may show the machine's figure less
 * the listed one, floored at 0, as what the processes it may not open
 * hold. Committed bytes are not the resident bytes of the adapter record's
 * machine figures: what a process has committed may be paged out. A
 * process that the caller cannot open (another user's, say, or one that
 * has exited) is not listed, nor is one that holds nothing there.
 */
typedef struct VRAMTAP_PROCESS_LIST {
    unsigned int cbSize;     /* set by the caller to sizeof(VRAMTAP_PROCESS_LIST); set to the size written */
    int Index;               /* the EnumAdapters index */
    int Count;               /* processes that hold memory on the adapter and that the caller may open: all of them, also those past the room */
    int ListedLocalMiB, ListedNonLocalMiB;   /* what those Count processes hold together, summed in bytes, then floored and saturated */
    int MachineLocalMiB, MachineNonLocalMiB; /* what every process holds there, in the same measure; -1: unknown */
} VRAMTAP_PROCESS_LIST;

typedef struct VRAMTAP_PROCESS_INFO {
    unsigned int cbSize;     /* set by the caller in the first record to sizeof(VRAMTAP_PROCESS_INFO), the size of every record of the array; set in each record written to the size written */
    unsigned int ProcessId;
    int LocalMiB, NonLocalMiB; /* what it holds in the adapter's non-aperture and aperture segments */
    char Name[260];          /* the executable's file name, UTF-8, NUL-terminated, cut only at a whole character */
} VRAMTAP_PROCESS_INFO;

#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
static_assert(sizeof(VRAMTAP_PROCESS_LIST) == VRAMTAP_PROCESS_LIST_SIZE_V1, "VRAMTAP_PROCESS_LIST has one layout on every architecture");
static_assert(sizeof(VRAMTAP_PROCESS_INFO) == VRAMTAP_PROCESS_INFO_SIZE_V1, "VRAMTAP_PROCESS_INFO has one layout on every architecture");
#endif

#ifndef VRAMTAP_API
#define VRAMTAP_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Loads dxgi.dll from the system directory and creates the DXGI factory that
 * every other call asks. Returns 0 when the factory is held, -1 when dxgi.dll
 * is missing, exports no factory entry point or fails to create a factory.
 * After a failed creation dxgi.dll stays loaded until FreeDXGI. Calling it
 * again without FreeDXGI first gives back what it held and binds afresh.
 */
VRAMTAP_API int __cdecl SetupDXGI(void); /* ordinal 3 */

/*
 * Sums the memory kinds selected by mask (MEMKIND_* bits; other bits are
 * ignored) over every adapter the factory enumerates at an index below
 * VRAMTAP_MAX_ADAPTERS. Each field of each adapter is floored to whole MiB
 * before it is added, and the total saturates at 2147483647. Returns -1
 * when no factory is held: before SetupDXGI, after a SetupDXGI that
 * returned -1, and after FreeDXGI.
 */
VRAMTAP_API int __cdecl GetMemoryFromDXGI(int mask); /* ordinal 2 */

/*
 * Describes the adapter at this EnumAdapters index, as it is at the moment
 * of the call, into *info. Walk the adapters with index 0, 1, 2, ... until
 * the result is VRAMTAP_NO_ADAPTER. After the adapters change, the indices
 * are those of the new list.
 *    VRAMTAP_OK (0)  described: the largest version of the struct that fits
 *       in cbSize is written whole, and cbSize is set to its size
 *    VRAMTAP_NOT_DESCRIBED (1)  the adapter exists, but DXGI could not
 *       describe it: only Index is written; go on with the next index
 *    VRAMTAP_NO_FACTORY (-1)  no factory held; nothing is written
 *    VRAMTAP_NO_ADAPTER (-2)  no adapter at this index, or the index is
 *       VRAMTAP_MAX_ADAPTERS or more; nothing is written
 *    VRAMTAP_BAD_ARGUMENT (-3)  info is null, index is negative, or cbSize
 *       is smaller than VRAMTAP_ADAPTER_INFO_SIZE_V1; nothing is written.
 *       Arguments are checked first, so -3 comes also when no factory is
 *       held.
 * Flags holds VRAMTAP_ADAPTER_REMOTE and VRAMTAP_ADAPTER_SOFTWARE as DXGI 1.1
 * reports them, or is VRAMTAP_ADAPTER_FLAGS_UNKNOWN where dxgi.dll is DXGI
 * 1.0. A cbSize larger than the library's largest version (a host built
 * against a later header) is accepted; nothing past that version is
 * written. Only a cbSize of VRAMTAP_ADAPTER_INFO_SIZE_V2 or more asks the
 * kernel for the machine's figures and the PCI place, and only one of
 * VRAMTAP_ADAPTER_INFO_SIZE_V3 or more for its segment groups: the first such call
 * that describes an adapter loads gdi32.dll from the system directory,
 * which stays loaded until FreeDXGI or the next SetupDXGI.
 */
VRAMTAP_API int __cdecl GetAdapterFromDXGI(int index, VRAMTAP_ADAPTER_INFO *info); /* ordinal 4 */

/*
 * The EnumAdapters index of the adapter that the platform prefers, for a
 * DXGI_GPU_PREFERENCE: 0 unspecified, 1 minimum power, 2 high performance.
 * DXGI 1.6 (Windows 10 1803) names the adapter; where it cannot, or names
 * one that EnumAdapters does not list, the answer is the first adapter that
 * DXGI describes and does not flag software, and where there is none, the
 * first adapter; the walk stops at VRAMTAP_MAX_ADAPTERS. Returns -1 when no
 * factory is held, -2 when there is no adapter at all, and -3 for any other
 * preference (checked first).
 */
VRAMTAP_API int __cdecl GetPreferredAdapterFromDXGI(int preference); /* ordinal 5 */

/*
 * Lists the processes that hold memory on the adapter at this EnumAdapters
 * index: *list says how many there are and what they hold, and the first
 * min(Count, room) records of processes describe the largest of them,
 * largest first (by LocalMiB + NonLocalMiB), ties by process id. Set
 * list->cbSize and processes[0].cbSize before every call: the stride of the
 * array is processes[0].cbSize, which the call overwrites. To list them
 * all, call with room 0 (processes may then be null), then again with room
 * for Count, and perhaps a few more, as they may change in between.
 *    VRAMTAP_OK (0)  listed: *list is written whole, and each record written
 *       is, up to its version; no record past the room is written, and no
 *       byte past room * processes[0].cbSize, nor past the version in a
 *       record, is touched
 *    VRAMTAP_NOT_DESCRIBED (1)  the adapter exists, but DXGI could not
 *       describe it: only list->Index is written
 *    VRAMTAP_NO_FACTORY (-1)  no factory held; nothing is written
 *    VRAMTAP_NO_ADAPTER (-2)  no adapter at this index, or the index is
 *       VRAMTAP_MAX_ADAPTERS or more; nothing is written
 *    VRAMTAP_BAD_ARGUMENT (-3)  list is null, list->cbSize is below
 *       VRAMTAP_PROCESS_LIST_SIZE_V1, index or room is negative, or room is
 *       above 0 with processes null or processes[0].cbSize below
 *       VRAMTAP_PROCESS_INFO_SIZE_V1; checked first, also when no factory is
 *       held, and nothing is written
 *    VRAMTAP_NO_PROCESS_FIGURES (-4)  the kernel gives no per-process
 *       figures for this adapter: before Windows 8, where gdi32.dll lacks
 *       D3DKMTQueryStatistics, where the adapter's statistics give no
 *       segments (or more than 64), or a segment's or a process's query
 *       answers without writing its figures (as Wine's does), and where no
 *       process snapshot can be made; *list is not written, and records may
 *       have been, which mean nothing then
 * It takes the processes from a Toolhelp snapshot, and opens each one with
 * PROCESS_QUERY_LIMITED_INFORMATION to ask the kernel; every handle is
 * closed before the call returns. The walk takes milliseconds, for which
 * the library's lock is held: every other call waits. gdi32.dll is loaded
 * as for GetAdapterFromDXGI's second version. Tested against stand-ins and
 * Wine, which gives no per-process figures; no real Windows has run it.
 */
VRAMTAP_API int __cdecl GetProcessesFromDXGI(int index, VRAMTAP_PROCESS_LIST *list, VRAMTAP_PROCESS_INFO *processes, int room); /* ordinal 6 */

/*
 * Releases the factory, then frees gdi32.dll where a query loaded it, and
 * dxgi.dll, then the module's reference on itself. Always returns 0; calling
 * it when nothing is held does nothing.
 */
VRAMTAP_API int __cdecl FreeDXGI(void); /* ordinal 1 */

/* For hosts that resolve the functions with GetProcAddress. */
typedef int (__cdecl *PFN_SetupDXGI)(void);
typedef int (__cdecl *PFN_GetMemoryFromDXGI)(int mask);
typedef int (__cdecl *PFN_GetAdapterFromDXGI)(int index, VRAMTAP_ADAPTER_INFO *info);
typedef int (__cdecl *PFN_GetPreferredAdapterFromDXGI)(int preference);
typedef int (__cdecl *PFN_GetProcessesFromDXGI)(int index, VRAMTAP_PROCESS_LIST *list, VRAMTAP_PROCESS_INFO *processes, int room);
typedef int (__cdecl *PFN_FreeDXGI)(void);

#ifdef __cplusplus
}
#endif

#endif /* VRAMTAP_EXPORTS_H */
