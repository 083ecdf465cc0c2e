/* A C host: includes the public header, links the import library, and lets
   the loader bind vramtap.dll, which sits beside the program. It asks what a
   game or a model loader asks: how big is the GPU the platform prefers for
   high performance, and how much may this process load on it now. */
#include <vramtap/exports.h>

#include <stdio.h>

/* How much this process may load on the GPU now without a spill: the
   smaller of what the platform lets it keep (its budget less its usage) and
   what no process holds (the machine's free local memory), where both are
   known; the one known where only one is; -1 where neither is. An older
   DLL fills only the first version of the struct, 452 bytes. */
static int LoadableMiB(const VRAMTAP_ADAPTER_INFO *gpu)
{
    int left = -1, free = -1;
    if (gpu->LocalBudgetMiB >= 0 && gpu->LocalUsageMiB >= 0) /* -1: the platform cannot say */
        left = gpu->LocalBudgetMiB > gpu->LocalUsageMiB ? gpu->LocalBudgetMiB - gpu->LocalUsageMiB : 0;
    if (gpu->cbSize >= VRAMTAP_ADAPTER_INFO_SIZE_V2)
        free = gpu->MachineLocalFreeMiB;
    if (left < 0 || (free >= 0 && free < left))
        return free;
    return left;
}

int main(void)
{
    VRAMTAP_ADAPTER_INFO gpu = {0};
    gpu.cbSize = sizeof gpu;
    if (SetupDXGI() != 0) {
        fputs("DXGI is not available\n", stderr);
        FreeDXGI();
        return 1;
    }
    if (GetAdapterFromDXGI(GetPreferredAdapterFromDXGI(2), &gpu) == 0) { /* 2: high performance */
        printf("GPU: %s\n", gpu.Description);
        printf("dedicated video memory: %d MiB\n", gpu.DedicatedVideoMiB);
        if (LoadableMiB(&gpu) >= 0)
            printf("this process may use now: %d MiB\n", LoadableMiB(&gpu));
    }
    printf("all kinds of all adapters together: %d MiB\n",
           GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM));
    FreeDXGI();
    return 0;
}
