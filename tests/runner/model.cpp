// The reference answers: the runner's own walk, through DXGI 1.1's
// EnumAdapters1 and GetDesc1, a different route from the library's, against
// Wine's own dxgi; and a model of what the staged adapters answer for any
// mask, for the step model:n.

#include "runner/runner.h"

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
    bool Describe(UINT index, unsigned char (&expected)[recordRoom])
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

long WalkSum(int mask)
{
    return Direct().Sum(mask);
}

bool WalkDescribe(UINT index, unsigned char (&expected)[recordRoom])
{
    return Direct().Describe(index, expected);
}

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

// model:n
static bool ModelStep(const Step &step)
{
    long count;
    if (!Number(step, count))
        return false;
    unsigned x = 0x9e3779b9; // xorshift32 from a fixed seed: sign and high bits all get set
    long wrong = 0;
    for (long i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        int mask = (int)x;
        long expected = ModelAnswer(mask);
        long got = Call(step.text, *step.library, Query, 1, (ULONG_PTR)(LONG_PTR)mask);
        if (got != expected && wrong++ == 0) {
            Put("  first wrong mask: ");
            PutNumber(mask);
            EndLine();
            Expect(step.text, "GetMemoryFromDXGI returned", expected, got);
        }
    }
    return Expect(step.text, "masks answered wrong", 0, wrong) && CheckAfterCall(step.text, 0, false, true);
}

const StepKind modelSteps[] = {{"model", Setting, ModelStep}, {}};
