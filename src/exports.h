/*
 * vramtap: how much graphics memory the machine has, as DXGI reports it.
 *
 * Call SetupDXGI once, then GetMemoryFromDXGI as often as you like, then
 * FreeDXGI when you are done; the cycle may be run again. The library keeps
 * one process-wide binding and takes no lock: call the three functions from
 * one thread at a time. Every result is a 32-bit signed integer, and no
 * exception, message or last-error code of the library's own leaves a call.
 */
#ifndef VRAMTAP_EXPORTS_H
#define VRAMTAP_EXPORTS_H

/* The library's version; the build takes its version number from this line. */
#define VRAMTAP_VERSION "1.1.0"

/* Memory kinds for GetMemoryFromDXGI; any combination may be or-ed together. */
#define MEMKIND_DEDICATED_VIDEO  1 /* DXGI_ADAPTER_DESC::DedicatedVideoMemory */
#define MEMKIND_DEDICATED_SYSTEM 2 /* DXGI_ADAPTER_DESC::DedicatedSystemMemory */
#define MEMKIND_SHARED_SYSTEM    4 /* DXGI_ADAPTER_DESC::SharedSystemMemory */

#ifndef VRAMTAP_API
#define VRAMTAP_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Loads dxgi.dll from the system directory and creates the DXGI factory that
 * every query walks. Returns 0 when the factory is held, -1 when dxgi.dll is
 * missing, exports no factory entry point or fails to create a factory.
 * Calling it again without FreeDXGI first gives back what it held and binds
 * afresh, so a new factory sees adapters that changed since.
 */
VRAMTAP_API int __cdecl SetupDXGI(void);

/*
 * Sums the memory kinds selected by mask (MEMKIND_* bits; other bits are
 * ignored) over every adapter the factory enumerates. Each field of each
 * adapter is floored to whole MiB (1,048,576 bytes) before it is added, and
 * the total saturates at 2147483647. Returns -1 when no factory is held:
 * before SetupDXGI, after a SetupDXGI that returned -1, and after FreeDXGI.
 */
VRAMTAP_API int __cdecl GetMemoryFromDXGI(int mask);

/*
 * Releases the factory, then frees dxgi.dll. Always returns 0; calling it
 * when nothing is held does nothing.
 */
VRAMTAP_API int __cdecl FreeDXGI(void);

/* For hosts that resolve the functions with GetProcAddress. */
typedef int (__cdecl *PFN_SetupDXGI)(void);
typedef int (__cdecl *PFN_GetMemoryFromDXGI)(int mask);
typedef int (__cdecl *PFN_FreeDXGI)(void);

#ifdef __cplusplus
}
#endif

#endif /* VRAMTAP_EXPORTS_H */
