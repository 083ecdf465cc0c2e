#include "host.h"

#include <doctest/doctest.h>

static DoubleState doubleState;

extern "C" __declspec(dllexport) DoubleState *__cdecl DxgiDoubleState(void)
{
    return &doubleState;
}

DoubleState &Double()
{
    return doubleState;
}

void StageAdapters(std::initializer_list<DoubleAdapter> adapters)
{
    doubleState = DoubleState();
    doubleState.checkCallers = TRUE;
    for (const DoubleAdapter &adapter : adapters)
        doubleState.adapters[doubleState.adapterCount++] = adapter;
}

void StageMore(const DoubleAdapter &adapter, UINT count)
{
    REQUIRE(doubleState.adapterCount + count <= DOUBLE_MAX_ADAPTERS);
    while (count--)
        doubleState.adapters[doubleState.adapterCount++] = adapter;
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(0, path, MAX_PATH);
    REQUIRE((length > 0 && length < MAX_PATH));
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\') + 1);
}

std::string SystemDxgiPath()
{
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    REQUIRE((length > 0 && length < MAX_PATH));
    return std::string(path, length) + "\\dxgi.dll";
}

std::string LoadedDxgiPath()
{
    HMODULE module = GetModuleHandleA("dxgi.dll");
    if (!module)
        return "";
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    REQUIRE((length > 0 && length < MAX_PATH));
    return path;
}

template <class T> static void Resolve(HMODULE module, const char *name, T &function)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    function = (T)GetProcAddress(module, name);
#pragma GCC diagnostic pop
    REQUIRE_MESSAGE((function != nullptr), name, " is not exported");
}

Vramtap::Vramtap()
{
    std::string path = ProgramFolder() + "vramtap.dll";
    module = LoadLibraryA(path.c_str());
    REQUIRE_MESSAGE(module != nullptr, "cannot load ", path);
    Resolve(module, "SetupDXGI", SetupDXGI);
    Resolve(module, "GetMemoryFromDXGI", GetMemoryFromDXGI);
    Resolve(module, "FreeDXGI", FreeDXGI);
}

Vramtap::~Vramtap()
{
    FreeDXGI();
    FreeLibrary(module);
}
