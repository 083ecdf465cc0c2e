/* A C host: includes the public header, links the import library, and lets
   the loader bind vramtap.dll, which sits beside the program. It asks what a
   game or a model loader asks: how big is the GPU the platform prefers for
   high performance, and how much may this process load on it now. */
#include <vramtap/exports.h>

#include <stdio.h>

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
        if (gpu.LocalBudgetMiB >= 0 && gpu.LocalUsageMiB >= 0) { /* -1: the platform cannot say */
            int left = gpu.LocalBudgetMiB - gpu.LocalUsageMiB; /* below 0 when usage passes the budget */
            printf("this process may use now: %d MiB\n", left > 0 ? left : 0);
        }
    }
    printf("all kinds of all adapters together: %d MiB\n",
           GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM));
    FreeDXGI();
    return 0;
}
