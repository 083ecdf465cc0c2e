// What the test double, the runner and the benchmark share of the platform:
// the interface IDs, defined here rather than taken from a GUID library (a
// link dependency that ARM64 does not have), the creation entry point's type,
// where dxgi.dll belongs, and the lookup of a function by name.
#ifndef DXGI_PLATFORM_H
#define DXGI_PLATFORM_H

#include <windows.h>

inline constexpr IID iidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID iidObject = {0xaec22fb8, 0x76f3, 0x4639, {0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e}};
inline constexpr IID iidAdapter = {0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
inline constexpr IID iidAdapter1 = {0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
inline constexpr IID iidAdapter2 = {0x0aa1ae0a, 0xfa0e, 0x4b84, {0x86, 0x44, 0xe0, 0x5f, 0xf8, 0xe5, 0xac, 0xb5}};
inline constexpr IID iidAdapter3 = {0x645967a4, 0x1392, 0x4310, {0xa7, 0x98, 0x80, 0x53, 0xce, 0x3e, 0x93, 0xfd}};
inline constexpr IID iidDevice = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};
inline constexpr IID iidFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
inline constexpr IID iidFactory1 = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
inline constexpr IID iidFactory2 = {0x50c83a1c, 0xe072, 0x4c48, {0x87, 0xb0, 0x36, 0x30, 0xfa, 0x36, 0xa6, 0xd0}};
inline constexpr IID iidFactory3 = {0x25483823, 0xcd46, 0x4c7d, {0x86, 0xca, 0x47, 0xaa, 0x95, 0xb8, 0x37, 0xbd}};
inline constexpr IID iidFactory4 = {0x1bc6ea02, 0xef36, 0x464f, {0xbf, 0x0c, 0x21, 0xca, 0x39, 0xe5, 0x16, 0x8a}};
inline constexpr IID iidFactory5 = {0x7632e1f5, 0xee65, 0x4dca, {0x87, 0xfd, 0x84, 0xcd, 0x75, 0xf8, 0x83, 0x8d}};
inline constexpr IID iidFactory6 = {0xc1b6694f, 0xff09, 0x44a9, {0xb0, 0x3c, 0x77, 0x90, 0x0a, 0x0a, 0x1d, 0x17}};

// CreateDXGIFactory and CreateDXGIFactory1 alike.
typedef HRESULT(WINAPI *PFN_CreateDXGIFactory)(REFIID riid, void **factory);

// IIDs compared without memcmp, which a program without a C runtime lacks.
inline bool SameIid(const IID &a, const IID &b)
{
    const DWORD *x = (const DWORD *)&a, *y = (const DWORD *)&b;
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

// The full path of dxgi.dll in the system directory; false when it does not fit.
inline bool SystemDxgiPath(char (&path)[MAX_PATH])
{
    UINT length = GetSystemDirectoryA(path, MAX_PATH - 10);
    if (length == 0 || length >= MAX_PATH - 10)
        return false;
    lstrcatA(path, "\\dxgi.dll");
    return true;
}

// A function of module by name, as the type the caller gives it; false when
// the module does not export it. GetProcAddress's generic FARPROC is cast
// here, once.
template <class Function> bool Resolve(HMODULE module, const char *name, Function &function)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    function = (Function)GetProcAddress(module, name);
#pragma GCC diagnostic pop
    return function != 0;
}

#endif
