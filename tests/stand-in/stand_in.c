/*
 * A stand-in for vramtap.dll, for vramtap-query's table of result codes: its
 * five exports answer what VRAMTAP_STAND_IN says, one answer per call, the
 * last one again once a list runs out:
 *   setup=0 memory=8510,-2 adapter=0/488,1,-2 preferred=0
 * An adapter's answer N/SIZE writes a record of SIZE bytes (452 or 488), with
 * every field of that size staged, and sets cbSize to SIZE. A function that
 * the variable does not name answers 0, and an adapter -2.
 */
#define VRAMTAP_API __declspec(dllexport)
#include "exports.h"

#include <stdlib.h>
#include <string.h>

enum { SETUP, MEMORY, ADAPTER, PREFERRED, CALLS };
static const char *const names[CALLS] = {"setup=", "memory=", "adapter=", "preferred="};
static int calls[CALLS];

/* The answer to the next call of `which`, and the record size that goes with it. */
static int Answer(int which, unsigned *size)
{
    const char *list = getenv("VRAMTAP_STAND_IN"), *at = list ? strstr(list, names[which]) : 0;
    int answer = which == ADAPTER ? VRAMTAP_NO_ADAPTER : 0, call = calls[which]++;
    *size = 0;
    if (!at)
        return answer;
    at += strlen(names[which]);
    for (int i = 0;; ++i) {
        char *end;
        answer = (int)strtol(at, &end, 10);
        *size = *end == '/' ? (unsigned)strtoul(end + 1, &end, 10) : 0;
        if (i == call || *end != ',')
            return answer;
        at = end + 1;
    }
}

static void Stage(VRAMTAP_ADAPTER_INFO *info, int index, unsigned size)
{
    static const char name[] = "stand-in GPU";
    info->Index = index;
    info->VendorId = 0x10de;
    info->DeviceId = 0x2684;
    info->LuidLowPart = 0x1234;
    info->DedicatedVideoMiB = 24000;
    info->SharedSystemMiB = 16000;
    info->LocalBudgetMiB = 22000;
    info->LocalUsageMiB = 1000;
    info->NonLocalBudgetMiB = 8000;
    info->NonLocalUsageMiB = 10;
    memset(info->Description, 0, sizeof info->Description);
    memcpy(info->Description, name, sizeof name);
    if (size >= VRAMTAP_ADAPTER_INFO_SIZE_V2) {
        info->MachineLocalUsageMiB = 3000;
        info->MachineLocalFreeMiB = 20500;
        info->MachineNonLocalUsageMiB = 200;
        info->MachineNonLocalFreeMiB = 7900;
        info->DriverVersionHigh = 0x001f0020;
        info->DriverVersionLow = 0x000f1234;
        info->PciBus = 3;
        info->PciDevice = 0x1f;
        info->PciFunction = 7;
    }
    info->cbSize = size;
}

int __cdecl SetupDXGI(void)
{
    unsigned size;
    return Answer(SETUP, &size);
}

int __cdecl GetMemoryFromDXGI(int mask)
{
    unsigned size;
    (void)mask;
    return Answer(MEMORY, &size);
}

int __cdecl GetAdapterFromDXGI(int index, VRAMTAP_ADAPTER_INFO *info)
{
    unsigned size;
    int answer = Answer(ADAPTER, &size);
    if (size)
        Stage(info, index, size);
    return answer;
}

int __cdecl GetPreferredAdapterFromDXGI(int preference)
{
    unsigned size;
    (void)preference;
    return Answer(PREFERRED, &size);
}

int __cdecl FreeDXGI(void)
{
    return 0;
}
