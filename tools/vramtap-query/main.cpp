// vramtap-query: prints how much graphics memory the machine has, through the
// vramtap.dll that sits beside it.
//
//   vramtap-query                     a table of the three memory kinds and their total
//   vramtap-query --mask N            only what GetMemoryFromDXGI(N) returns
//   vramtap-query --json              the same as the table, as one JSON object
//   vramtap-query --adapters [--json] one row per adapter, then the library's totals
//   vramtap-query --version | --help
//
// Exit codes: 0 done, 1 vramtap.dll or DXGI unavailable, 2 bad command line.
// Text is UTF-8, or UTF-16 through the console's own call when the stream is
// a console, so adapter names read right either way.

#include "exports.h"

#include <windows.h>
#include <dxgi.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

static const char usage[] = "usage: vramtap-query [--mask N | --json | --adapters [--json] | --version | --help]\n";
static const char help[] =
    "  (no option)        the dedicated video, dedicated system and shared system memory\n"
    "                     of all adapters together, and their total, in MiB\n"
    "  --mask N           only what GetMemoryFromDXGI(N) returns; N is decimal or 0x hex\n"
    "  --json             the table as one JSON object\n"
    "  --adapters         one row per adapter, then the totals that vramtap returns\n"
    "  --adapters --json  the same as one JSON object\n"
    "  --version          the version of vramtap-query and vramtap.dll\n"
    "  --help             this text\n";

static const int allKinds = MEMKIND_DEDICATED_VIDEO | MEMKIND_DEDICATED_SYSTEM | MEMKIND_SHARED_SYSTEM;

struct Library {
    PFN_SetupDXGI SetupDXGI;
    PFN_GetMemoryFromDXGI GetMemoryFromDXGI;
    PFN_FreeDXGI FreeDXGI;
};

// Output

static std::string Format(const char *format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::string(text, length < 0 ? 0 : length < (int)sizeof text ? length : sizeof text - 1);
}

static std::string Utf8(const wchar_t *text, size_t length)
{
    if (length == 0)
        return "";
    int size = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, 0, 0, 0, 0);
    std::string utf8(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, (int)length, &utf8[0], size, 0, 0);
    return utf8;
}

// Writes UTF-8 text: a console gets it as UTF-16, whatever its code page; a
// file or pipe gets the bytes.
static void Write(DWORD stream, const std::string &text)
{
    HANDLE handle = GetStdHandle(stream);
    DWORD mode, written;
    if (GetConsoleMode(handle, &mode)) {
        int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), 0, 0);
        std::vector<wchar_t> wide(size > 0 ? size : 1);
        size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), wide.data(), size);
        WriteConsoleW(handle, wide.data(), size > 0 ? size : 0, &written, 0);
    } else {
        WriteFile(handle, text.data(), (DWORD)text.size(), &written, 0);
    }
}

static int BadCommandLine(const std::string &problem)
{
    Write(STD_ERROR_HANDLE, "vramtap-query: " + problem + "\n" + usage);
    return 2;
}

static int Unavailable(const std::string &problem)
{
    Write(STD_ERROR_HANDLE, "vramtap-query: " + problem + "\n");
    return 1;
}

// JSON's string escapes: quotes, backslash and control characters; the rest
// of UTF-8 stands as it is.
static std::string JsonString(const std::string &text)
{
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            json += std::string("\\") + (char)c;
        else if (c < 0x20)
            json += Format("\\u%04x", c);
        else
            json += (char)c;
    }
    return json + "\"";
}

// The command line

// A mask is 32 bits, written in decimal or as 0x hex; 0xffffffff means -1.
static bool ParseMask(const char *text, int &mask)
{
    errno = 0;
    char *end = 0;
    long long value = std::strtoll(text, &end, 0);
    if (errno || end == text || *end || value < INT_MIN || value > (long long)UINT_MAX)
        return false;
    mask = (int)(unsigned)value;
    return true;
}

// Loading

// A module by the full path of a folder of the platform's: never by search.
static HMODULE LoadFrom(std::wstring folder, const wchar_t *file, std::wstring &path)
{
    path = folder + file;
    return folder.empty() ? 0 : LoadLibraryW(path.c_str());
}

static std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(0, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"";
    std::wstring folder(path, length);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

static std::wstring SystemFolder()
{
    wchar_t path[MAX_PATH];
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"";
    return std::wstring(path, length) + L"\\";
}

template <class T> static bool Resolve(HMODULE module, const char *name, T &function)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    function = (T)GetProcAddress(module, name);
#pragma GCC diagnostic pop
    return function != 0;
}

// The adapters, walked here through DXGI itself

struct AdapterRow {
    UINT index;
    std::string problem; // why the description could not be read, or empty
    std::string name;
    UINT vendorId, deviceId;
    int software; // 1 or 0 from DXGI_ADAPTER_DESC1::Flags; -1 when DXGI 1.0 cannot tell
    unsigned long long mib[3]; // dedicated video, dedicated system, shared system, each floored
};

static const IID iidFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
static const IID iidFactory1 = {0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
typedef HRESULT(WINAPI *PFN_CreateDXGIFactory)(REFIID riid, void **factory);

static AdapterRow Unreadable(UINT index, const char *call, HRESULT result)
{
    AdapterRow row = {index, Format("%s failed with 0x%08lx", call, (unsigned long)result), "", 0, 0, -1, {0, 0, 0}};
    return row;
}

// DXGI 1.1 and DXGI 1.0 name the same steps differently; only 1.1 has the flags.
static HRESULT Enumerate(IDXGIFactory1 *factory, UINT index, IDXGIAdapter1 **adapter)
{
    return factory->EnumAdapters1(index, adapter);
}
static HRESULT Enumerate(IDXGIFactory *factory, UINT index, IDXGIAdapter **adapter)
{
    return factory->EnumAdapters(index, adapter);
}
static HRESULT Describe(IDXGIAdapter1 *adapter, DXGI_ADAPTER_DESC1 *desc)
{
    return adapter->GetDesc1(desc);
}
static HRESULT Describe(IDXGIAdapter *adapter, DXGI_ADAPTER_DESC *desc)
{
    return adapter->GetDesc(desc);
}
static int Software(const DXGI_ADAPTER_DESC1 &desc)
{
    return (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) ? 1 : 0;
}
static int Software(const DXGI_ADAPTER_DESC &)
{
    return -1;
}

template <class Factory, class Adapter, class Desc>
static void WalkWith(Factory *factory, const char *enumerate, const char *describe, std::vector<AdapterRow> &rows)
{
    for (UINT index = 0;; ++index) {
        Adapter *adapter = 0;
        HRESULT found = Enumerate(factory, index, &adapter);
        if (FAILED(found))
            break;
        if (!adapter) {
            rows.push_back(Unreadable(index, enumerate, found));
            continue;
        }
        Desc desc = {};
        HRESULT described = Describe(adapter, &desc);
        adapter->Release();
        if (FAILED(described)) {
            rows.push_back(Unreadable(index, describe, described));
            continue;
        }
        AdapterRow row = {index, "", Utf8(desc.Description, wcsnlen(desc.Description, ARRAYSIZE(desc.Description))),
                          desc.VendorId, desc.DeviceId, Software(desc),
                          {desc.DedicatedVideoMemory >> 20, desc.DedicatedSystemMemory >> 20, desc.SharedSystemMemory >> 20}};
        rows.push_back(row);
    }
}

// EnumAdapters1 and GetDesc1 where CreateDXGIFactory1 exists, for the
// software flag; otherwise DXGI 1.0's EnumAdapters and GetDesc.
static bool WalkAdapters(std::vector<AdapterRow> &rows, std::string &problem)
{
    std::wstring path;
    HMODULE dxgi = LoadFrom(SystemFolder(), L"dxgi.dll", path);
    if (!dxgi) {
        DWORD error = GetLastError();
        problem = Format("cannot load %s (error %lu)", Utf8(path.c_str(), path.size()).c_str(), error);
        return false;
    }
    PFN_CreateDXGIFactory create1 = 0, create = 0;
    Resolve(dxgi, "CreateDXGIFactory1", create1);
    Resolve(dxgi, "CreateDXGIFactory", create);
    IUnknown *factory = 0;
    HRESULT created = create1 ? create1(iidFactory1, (void **)&factory)
                      : create ? create(iidFactory, (void **)&factory) : E_NOINTERFACE;
    if (FAILED(created) || !factory) {
        problem = Format("dxgi.dll gives no DXGI factory (0x%08lx)", (unsigned long)created);
        FreeLibrary(dxgi);
        return false;
    }
    if (create1)
        WalkWith<IDXGIFactory1, IDXGIAdapter1, DXGI_ADAPTER_DESC1>((IDXGIFactory1 *)factory, "EnumAdapters1", "GetDesc1", rows);
    else
        WalkWith<IDXGIFactory, IDXGIAdapter, DXGI_ADAPTER_DESC>((IDXGIFactory *)factory, "EnumAdapters", "GetDesc", rows);
    factory->Release(); // before the module that implements it goes
    FreeLibrary(dxgi);
    return true;
}

// The outputs

static const struct {
    const char *label, *key;
    int mask;
} kinds[] = {
    {"Dedicated video memory", "dedicated_video_mib", MEMKIND_DEDICATED_VIDEO},
    {"Dedicated system memory", "dedicated_system_mib", MEMKIND_DEDICATED_SYSTEM},
    {"Shared system memory", "shared_system_mib", MEMKIND_SHARED_SYSTEM},
};

static std::string Table(const Library &vramtap)
{
    std::string text;
    for (const auto &kind : kinds)
        text += Format("%-24s %10d MiB\n", kind.label, vramtap.GetMemoryFromDXGI(kind.mask));
    return text + Format("%-24s %10d MiB\n", "Total", vramtap.GetMemoryFromDXGI(allKinds));
}

static std::string JsonTotals(const Library &vramtap)
{
    std::string json = "{";
    for (const auto &kind : kinds)
        json += Format("\"%s\":%d,", kind.key, vramtap.GetMemoryFromDXGI(kind.mask));
    return json + Format("\"total_mib\":%d}", vramtap.GetMemoryFromDXGI(allKinds));
}

static std::string AdapterTable(const std::vector<AdapterRow> &rows, const Library &vramtap)
{
    static const char *const software[] = {"unknown", "no", "yes"};
    std::string text = Format("%7s  %-13s  %-8s  %15s  %16s  %13s  %s\n", "Adapter", "Vendor:Device", "Software",
                              "Dedicated video", "Dedicated system", "Shared system", "Description");
    for (const AdapterRow &row : rows) {
        if (!row.problem.empty()) {
            text += Format("%7u  (description unavailable: %s)\n", row.index, row.problem.c_str());
            continue;
        }
        text += Format("%7u  0x%04x:0x%04x  %-8s  %11llu MiB  %12llu MiB  %9llu MiB  ", row.index, row.vendorId,
                       row.deviceId, software[row.software + 1], row.mib[0], row.mib[1], row.mib[2]) +
                row.name + "\n";
    }
    return text + Format("%7s  %-13s  %-8s  %11d MiB  %12d MiB  %9d MiB  %d MiB in all (vramtap)\n", "Total", "", "",
                         vramtap.GetMemoryFromDXGI(MEMKIND_DEDICATED_VIDEO),
                         vramtap.GetMemoryFromDXGI(MEMKIND_DEDICATED_SYSTEM),
                         vramtap.GetMemoryFromDXGI(MEMKIND_SHARED_SYSTEM), vramtap.GetMemoryFromDXGI(allKinds));
}

static std::string AdapterJson(const std::vector<AdapterRow> &rows, const Library &vramtap)
{
    static const char *const software[] = {"null", "false", "true"};
    std::string json = "{\"adapters\":[";
    for (const AdapterRow &row : rows) {
        if (&row != &rows[0])
            json += ",";
        if (!row.problem.empty()) {
            json += Format("{\"index\":%u,\"error\":", row.index) + JsonString(row.problem) + "}";
            continue;
        }
        json += Format("{\"index\":%u,\"description\":", row.index) + JsonString(row.name) +
                Format(",\"vendor_id\":%u,\"device_id\":%u,\"software\":%s", row.vendorId, row.deviceId,
                       software[row.software + 1]);
        for (int kind = 0; kind < 3; ++kind)
            json += Format(",\"%s\":%llu", kinds[kind].key, row.mib[kind]);
        json += "}";
    }
    return json + "],\"total\":" + JsonTotals(vramtap) + "}";
}

int main(int argc, char **argv)
{
    bool json = false, adapters = false, masked = false;
    int mask = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            Write(STD_OUTPUT_HANDLE, std::string(usage) + help);
            return 0;
        }
        if (!std::strcmp(arg, "--version")) {
            Write(STD_OUTPUT_HANDLE, "vramtap-query " VRAMTAP_VERSION "\n");
            return 0;
        }
        bool isJson = !std::strcmp(arg, "--json"), isAdapters = !std::strcmp(arg, "--adapters");
        if (!isJson && !isAdapters && std::strcmp(arg, "--mask"))
            return BadCommandLine(std::string("unknown option: ") + arg);
        // --adapters and --json go together; any other two outputs do not.
        if (masked || (isJson && json) || (isAdapters && adapters) || (!isJson && !isAdapters && (json || adapters)))
            return BadCommandLine(std::string("one output option at most: ") + arg);
        if (isJson) {
            json = true;
        } else if (isAdapters) {
            adapters = true;
        } else {
            if (++i == argc)
                return BadCommandLine("--mask needs a number");
            if (!ParseMask(argv[i], mask))
                return BadCommandLine(std::string("not a 32-bit mask: ") + argv[i]);
            masked = true;
        }
    }

    std::wstring path;
    HMODULE module = LoadFrom(ProgramFolder(), L"vramtap.dll", path);
    if (!module) {
        DWORD error = GetLastError();
        return Unavailable(Format("cannot load %s (error %lu)", Utf8(path.c_str(), path.size()).c_str(), error));
    }
    Library vramtap;
    if (!Resolve(module, "SetupDXGI", vramtap.SetupDXGI) ||
        !Resolve(module, "GetMemoryFromDXGI", vramtap.GetMemoryFromDXGI) ||
        !Resolve(module, "FreeDXGI", vramtap.FreeDXGI)) {
        FreeLibrary(module);
        return Unavailable(Utf8(path.c_str(), path.size()) + " lacks the vramtap exports");
    }
    int status = 0;
    std::vector<AdapterRow> rows;
    std::string problem;
    if (vramtap.SetupDXGI() != 0)
        status = Unavailable("SetupDXGI failed: no usable dxgi.dll or DXGI factory");
    else if (adapters && !WalkAdapters(rows, problem))
        status = Unavailable(problem);
    else if (adapters)
        Write(STD_OUTPUT_HANDLE, json ? AdapterJson(rows, vramtap) + "\n" : AdapterTable(rows, vramtap));
    else if (masked)
        Write(STD_OUTPUT_HANDLE, Format("%d\n", vramtap.GetMemoryFromDXGI(mask)));
    else
        Write(STD_OUTPUT_HANDLE, json ? JsonTotals(vramtap) + "\n" : Table(vramtap));
    vramtap.FreeDXGI();
    FreeLibrary(module);
    return status;
}
