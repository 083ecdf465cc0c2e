// The library's calls of LoadLibraryExW, through a stub that takes the place
// of its import: each call's flags and whether its path was the system
// directory's dxgi.dll, and a refusal that a case stages. And where dxgi.dll
// is, and is not, in the process and on disk.

#include "runner/runner.h"

static struct {
    DWORD refusal; // the error of every call with LOAD_LIBRARY_SEARCH_SYSTEM32; 0: none
    UINT calls;    // since the cycle began
    DWORD flags[4];
    bool systemPath[4];
} loads;

static HMODULE held; // the runner's own reference on the system directory's dxgi.dll

void ResetLoads()
{
    loads = {};
}

void RestartLoadCount()
{
    loads.calls = 0;
}

// In place of the library's LoadLibraryExW: records the call, and refuses it where the case says so.
static HMODULE WINAPI RecordLoad(LPCWSTR path, HANDLE file, DWORD flags)
{
    UINT call = loads.calls++;
    if (call < ARRAYSIZE(loads.flags)) {
        char narrow[MAX_PATH], expected[MAX_PATH];
        loads.flags[call] = flags;
        loads.systemPath[call] = WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, MAX_PATH, 0, 0) > 0 &&
                                 SystemDxgiPath(expected) && lstrcmpiA(narrow, expected) == 0;
    }
    if (loads.refusal && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        SetLastError(loads.refusal);
        return 0;
    }
    return LoadLibraryExW(path, file, flags);
}

// Points the library's import of KERNEL32's LoadLibraryExW at RecordLoad;
// false where it imports no such function.
bool PatchLoads(HMODULE library)
{
    BYTE *base = (BYTE *)library;
    const IMAGE_NT_HEADERS *headers = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (const IMAGE_IMPORT_DESCRIPTOR *module = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports); imports && module->Name;
         ++module) {
        if (lstrcmpiA((const char *)(base + module->Name), "KERNEL32.dll") != 0)
            continue;
        const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + module->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
                lstrcmpA((const char *)((const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData))->Name,
                         "LoadLibraryExW") != 0)
                continue;
            DWORD protection;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            slots->u1.Function = (ULONG_PTR)RecordLoad;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

bool DxgiLoaded()
{
    return GetModuleHandleA("dxgi.dll") != 0;
}

static bool LoadedFromSystemDirectory()
{
    char loaded[MAX_PATH], expected[MAX_PATH];
    HMODULE dxgi = GetModuleHandleA("dxgi.dll");
    return dxgi && GetModuleFileNameA(dxgi, loaded, MAX_PATH) && SystemDxgiPath(expected) &&
           lstrcmpiA(loaded, expected) == 0;
}

// A dxgi.dll beside the runner and another in the current directory.
static bool Planted()
{
    char path[MAX_PATH + 16];
    lstrcpynA(path, folder, MAX_PATH);
    lstrcatA(path, "dxgi.dll");
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH)
        return false;
    lstrcatA(path, "\\dxgi.dll");
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void CheckHeldAfterCase()
{
    if (!Expect("after the case", "the runner still holds dxgi.dll", 0, held != 0))
        FreeLibrary(held);
    held = 0;
}

// refuse:e
static bool RefuseStep(const Step &step)
{
    long error;
    if (!Number(step, error))
        return false;
    loads.refusal = (DWORD)error;
    return true;
}

// loads=n
static bool LoadsStep(const Step &step)
{
    long number;
    return Number(step, number) && Expect(step.text, "loads of dxgi.dll in this cycle", number, (long)loads.calls);
}

// loadN=flags: the Nth load of the cycle, from 1, was of the system
// directory's dxgi.dll with these flags.
static bool LoadStep(const Step &step)
{
    long nth, flags;
    if (!ParseNumber(step.argument, step.argumentLength, nth)) {
        Fail(step.text, "not a load's number", 0, 0);
        return false;
    }
    if (!Number(step, flags))
        return false;
    if (nth < 1 || (UINT)nth > loads.calls || nth > (long)ARRAYSIZE(loads.flags)) {
        Fail(step.text, "no such load in this cycle: loads so far", nth, (long)loads.calls);
        return false;
    }
    bool right = Expect(step.text, "the load's path is the system directory's dxgi.dll", 1, loads.systemPath[nth - 1]);
    return Expect(step.text, "the load's flags", flags, (long)loads.flags[nth - 1]) && right;
}

static bool LoadedStep(const Step &step)
{
    return Expect(step.text, "the system directory's dxgi.dll is loaded", 1, LoadedFromSystemDirectory());
}

static bool GoneStep(const Step &step)
{
    return Expect(step.text, "a dxgi.dll is loaded", 0, DxgiLoaded());
}

static bool PlantedStep(const Step &step)
{
    return Expect(step.text, "dxgi.dll is planted beside the runner and in the current directory", 1, Planted());
}

static bool HoldStep(const Step &step)
{
    char path[MAX_PATH];
    held = SystemDxgiPath(path) ? LoadLibraryA(path) : 0;
    return Expect(step.text, "the runner holds dxgi.dll", 1, held != 0);
}

static bool DropStep(const Step &step)
{
    bool right = Expect(step.text, "the runner held dxgi.dll", 1, held != 0);
    if (held)
        FreeLibrary(held);
    held = 0;
    return right;
}

const StepKind loaderSteps[] = {
    {"refuse", Setting, RefuseStep}, {"loads", Check, LoadsStep},    {"load", Indexed, LoadStep},
    {"loaded", Word, LoadedStep},    {"gone", Word, GoneStep},       {"planted", Word, PlantedStep},
    {"hold", Word, HoldStep},        {"drop", Word, DropStep},       {},
};
