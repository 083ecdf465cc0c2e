// A C++ host that loads vramtap.dll at run time, by the full path of its own
// folder, and resolves the exports by name: nothing fails to start when the
// DLL is missing.
#include <vramtap/exports.h>

#include <windows.h>

#include <cstdio>
#include <cwchar>

int main()
{
    static const wchar_t file[] = L"vramtap.dll";
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    wchar_t *name = std::wcsrchr(path, L'\\') + 1;
    if (name + ARRAYSIZE(file) > path + MAX_PATH)
        return 1;
    std::wmemcpy(name, file, ARRAYSIZE(file));

    HMODULE vramtap = LoadLibraryW(path);
    if (!vramtap) {
        std::fprintf(stderr, "vramtap.dll is missing\n");
        return 1;
    }
    auto setup = reinterpret_cast<PFN_SetupDXGI>(GetProcAddress(vramtap, "SetupDXGI"));
    auto query = reinterpret_cast<PFN_GetMemoryFromDXGI>(GetProcAddress(vramtap, "GetMemoryFromDXGI"));
    auto release = reinterpret_cast<PFN_FreeDXGI>(GetProcAddress(vramtap, "FreeDXGI"));

    int status = 1;
    if (setup && query && release) {
        if (setup() == 0) {
            std::printf("dedicated video memory: %d MiB\n", query(MEMKIND_DEDICATED_VIDEO));
            std::printf("shared system memory: %d MiB\n", query(MEMKIND_SHARED_SYSTEM));
            status = 0;
        }
        release();
    }
    FreeLibrary(vramtap);
    return status;
}
