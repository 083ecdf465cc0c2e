// A bcryptprimitives.dll for the test prefixes alone. Wine 8 has none, and
// the runtime of Go 1.21 and later asks it for ProcessPrng before main, so
// such programs die at once there. Windows 10 and later have the real one;
// this one takes its bytes from BCryptGenRandom.

#include <windows.h>
#include <bcrypt.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// As the platform's: fills size bytes at data with random bytes, and always
// answers TRUE. BCryptGenRandom takes at most a ULONG at a time.
extern "C" __declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size)
{
    while (size > 0) {
        ULONG part = size > 0x80000000u ? 0x80000000u : (ULONG)size;
        BCryptGenRandom(0, data, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        data += part;
        size -= part;
    }
    return TRUE;
}
