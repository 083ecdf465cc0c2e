/* A host built for MSVC's ABI and linked by lld-link against vramtap.lib,
   as a Visual Studio project links it. There is no MSVC C runtime or
   Windows SDK here, so it declares the three KERNEL32 calls it makes and
   starts at HostMain; the library's header is all it takes from vramtap. */
#include <vramtap/exports.h>

#define STD_OUTPUT_HANDLE ((unsigned long)-11)
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size, unsigned long *written,
                                              void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

static char line[128];
static unsigned long length;

static void Append(const char *text)
{
    while (*text && length < sizeof line)
        line[length++] = *text++;
}

static void AppendNumber(int value)
{
    char digits[12];
    int count = 0;
    if (value < 0) {
        Append("-");
        value = -value;
    }
    do
        digits[count++] = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    while (count > 0 && length < sizeof line)
        line[length++] = digits[--count];
}

static VRAMTAP_ADAPTER_INFO gpu; /* static: zeroed without a call to memset */

void HostMain(void)
{
    unsigned long written = 0;
    int described;
    if (SetupDXGI() != 0)
        ExitProcess(1);
    gpu.cbSize = sizeof gpu;
    described = GetAdapterFromDXGI(GetPreferredAdapterFromDXGI(2), &gpu) == 0; /* 2: high performance */
    Append("dedicated video memory: ");
    AppendNumber(described ? gpu.DedicatedVideoMiB : -1);
    Append(" MiB\nall adapters' dedicated video memory: ");
    AppendNumber(GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO));
    Append(" MiB\n");
    FreeDXGI();
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, length, &written, 0) || written != length)
        ExitProcess(1);
    ExitProcess(described ? 0 : 1);
}
