// The part of the kernel's graphics interface (D3DKMT, exported by gdi32.dll)
// that vramtap calls, declared from the platform's documentation of
// d3dkmthk.h, which MinGW-w64 does not have. Only what the library uses is
// declared, except the statistics record, which is declared at its full
// size because the kernel writes all of it. The names are the
// documentation's, in a namespace of their own so that a test can set them
// beside another declaration of the same names.
#ifndef VRAMTAP_D3DKMT_H
#define VRAMTAP_D3DKMT_H

#include <windows.h>

namespace kmt {

typedef LONG NTSTATUS;
typedef UINT D3DKMT_HANDLE;

struct D3DKMT_OPENADAPTERFROMLUID {
    LUID AdapterLuid;      // in
    D3DKMT_HANDLE hAdapter; // out
};

struct D3DKMT_CLOSEADAPTER {
    D3DKMT_HANDLE hAdapter;
};

// KMTQUERYADAPTERINFOTYPE: the documentation lists the names, Microsoft's
// d3dkmthk.h gives their values.
const UINT KMTQAITYPE_GETSEGMENTSIZE = 3;
const UINT KMTQAITYPE_ADAPTERADDRESS = 6;
const UINT KMTQAITYPE_GETSEGMENTGROUPSIZE = 42; // Windows 10 1703 (WDDM 2.2) and later

struct D3DKMT_QUERYADAPTERINFO {
    D3DKMT_HANDLE hAdapter;
    UINT Type; // KMTQUERYADAPTERINFOTYPE
    void *pPrivateDriverData;
    UINT PrivateDriverDataSize;
};

struct D3DKMT_ADAPTERADDRESS {
    UINT BusNumber;
    UINT DeviceNumber;
    UINT FunctionNumber;
};

struct D3DKMT_SEGMENTSIZEINFO {
    ULONGLONG DedicatedVideoMemorySize;
    ULONGLONG DedicatedSystemMemorySize;
    ULONGLONG SharedSystemMemorySize; // the aperture segments' global commit limit
};

struct D3DKMT_SEGMENTGROUPSIZEINFO {
    UINT PhysicalAdapterIndex; // in
    alignas(8) D3DKMT_SEGMENTSIZEINFO LegacyInfo;
    ULONGLONG LocalMemory;
    ULONGLONG NonLocalMemory;
    ULONGLONG NonBudgetMemory;
};

// D3DKMT_QUERYSTATISTICS_TYPE
const UINT D3DKMT_QUERYSTATISTICS_ADAPTER = 0;
const UINT D3DKMT_QUERYSTATISTICS_SEGMENT = 3;
const UINT D3DKMT_QUERYSTATISTICS_PROCESS_SEGMENT = 4; // one process's figures in one segment: hProcess names it

struct D3DKMT_QUERYSTATISTICS_ADAPTER_INFORMATION {
    ULONG NbSegments;
    ULONG NodeCount;
    // ... further counters, which the library does not read
};

struct D3DKMT_QUERYSTATISTICS_MEMORY {
    ULONGLONG TotalBytesEvicted;
    ULONG AllocsCommitted;
    ULONG AllocsResident;
};

// Windows 8 and later. Windows 7 writes an older record with 32-bit
// counters in its place, which the library never reads (see vramtap.cpp).
struct D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION {
    ULONGLONG CommitLimit; // the segment's size
    ULONGLONG BytesCommitted;
    ULONGLONG BytesResident;
    D3DKMT_QUERYSTATISTICS_MEMORY Memory;
    ULONG Aperture; // not 0: an aperture segment, system memory that the GPU maps
    ULONGLONG TotalBytesEvictedByPriority[5];
    ULONG64 SystemMemoryEndAddress;
    ULONG64 PowerFlags;
    ULONG64 SegmentProperties; // the bits below; older kernels leave it 0
    ULONG64 Reserved[5];
};

// D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION::SegmentProperties, as
// Microsoft's d3dkmthk.h lays the word out, each part under the interface
// version that brought it: the two flags with WDDM 2.9 (Windows Server 2022,
// Windows 11), the segment's type with WDDM 3.1 (Windows 11 22H2), its
// budget group with WDDM 3.2 (Windows 11 24H2). An older kernel leaves the
// parts it does not know 0, which is also a value of each.
const ULONG64 SEGMENT_SYSTEM_MEMORY = 1;                 // populated from system memory
const ULONG64 SEGMENT_RESERVED_DDR_BY_FIRMWARE = 1 << 1; // populated from DDR that the firmware sets aside
const ULONG64 SEGMENT_TYPE_MASK = 0xf << 2;              // D3DKMT_QUERYSTATISTICS_SEGMENT_TYPE: aperture 0, memory 1, system memory 2
const unsigned SEGMENT_GROUP_SHIFT = 6;                  // D3DKMT_MEMORY_SEGMENT_GROUP: local 0, non-local 1
const ULONG64 SEGMENT_GROUP_MASK = 3 << SEGMENT_GROUP_SHIFT;

// Windows 8 and later, as the segment record.
struct D3DKMT_QUERYSTATISTICS_PROCESS_SEGMENT_INFORMATION {
    ULONGLONG BytesCommitted; // what the process has committed in the segment
    // ... further counters, which the library does not read
};

union D3DKMT_QUERYSTATISTICS_RESULT {
    D3DKMT_QUERYSTATISTICS_ADAPTER_INFORMATION AdapterInformation;
    D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION SegmentInformation;
    D3DKMT_QUERYSTATISTICS_PROCESS_SEGMENT_INFORMATION ProcessSegmentInformation;
    ULONGLONG Whole[97]; // the largest of the documented results: 776 bytes
};

struct D3DKMT_QUERYSTATISTICS_QUERY_SEGMENT {
    ULONG SegmentId;
};

struct D3DKMT_QUERYSTATISTICS {
    UINT Type; // D3DKMT_QUERYSTATISTICS_TYPE
    LUID AdapterLuid;
    HANDLE hProcess; // null for the adapter's and a segment's figures over every process; a process for its own
    D3DKMT_QUERYSTATISTICS_RESULT QueryResult;
    union {
        D3DKMT_QUERYSTATISTICS_QUERY_SEGMENT QuerySegment;
        D3DKMT_QUERYSTATISTICS_QUERY_SEGMENT QueryProcessSegment;
        ULONG Query[2]; // the largest of the other queries
    };
};

static_assert(sizeof(D3DKMT_QUERYSTATISTICS_SEGMENT_INFORMATION) == 152 && sizeof(D3DKMT_QUERYSTATISTICS_RESULT) == 776,
              "the documented sizes");
static_assert(sizeof(D3DKMT_QUERYSTATISTICS) == (sizeof(void *) == 8 ? 808 : 800), "the documented size");
static_assert(sizeof(D3DKMT_SEGMENTSIZEINFO) == 24 && sizeof(D3DKMT_SEGMENTGROUPSIZEINFO) == 56, "the documented sizes");

typedef NTSTATUS(APIENTRY *PFN_D3DKMTOpenAdapterFromLuid)(D3DKMT_OPENADAPTERFROMLUID *open);
typedef NTSTATUS(APIENTRY *PFN_D3DKMTCloseAdapter)(const D3DKMT_CLOSEADAPTER *close);
typedef NTSTATUS(APIENTRY *PFN_D3DKMTQueryAdapterInfo)(const D3DKMT_QUERYADAPTERINFO *query);
typedef NTSTATUS(APIENTRY *PFN_D3DKMTQueryStatistics)(const D3DKMT_QUERYSTATISTICS *statistics);

} // namespace kmt

#endif // VRAMTAP_D3DKMT_H
