/* A C host: includes the public header, links the import library, and lets
   the loader bind vramtap.dll, which sits beside the program. */
#include <vramtap/exports.h>

#include <stdio.h>

int main(void)
{
    if (SetupDXGI() != 0) {
        fputs("DXGI is not available\n", stderr);
        FreeDXGI();
        return 1;
    }
    printf("dedicated video memory: %d MiB\n", GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO));
    printf("all kinds together: %d MiB\n",
           GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM));
    FreeDXGI();
    return 0;
}
