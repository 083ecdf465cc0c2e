// vramtap: how much graphics memory the machine has, as DXGI reports it.
// Every amount is a whole number of MiB (1,048,576 bytes).

/** True on Windows when `process.arch` is `ia32`, `x64` or `arm64`; elsewhere every call throws `ERR_VRAMTAP_UNSUPPORTED`. */
export declare const supported: boolean;

/** The library's sums over every adapter DXGI lists (masks 1, 2, 4 and 7). */
export interface Totals {
    dedicatedVideoMiB: number;
    dedicatedSystemMiB: number;
    sharedSystemMiB: number;
    totalMiB: number;
}

/** An adapter that DXGI lists and describes. */
export interface DescribedAdapter {
    /** Its `EnumAdapters` index. */
    index: number;
    described: true;
    description: string;
    vendorId: number;
    /** The vendor's name for a PCI vendor id that the package knows (`'NVIDIA'`, `'AMD'`, `'Intel'`, ...), else `null`. */
    vendor: string | null;
    deviceId: number;
    subSysId: number;
    revision: number;
    /** `"0xhhhhhhhh:0xllllllll"`: the high part, then the low part, in lower-case hex. */
    luid: string;
    /** `null` where only DXGI 1.0 was there to ask. */
    software: boolean | null;
    /** `null` where only DXGI 1.0 was there to ask. */
    remote: boolean | null;
    dedicatedVideoMiB: number;
    dedicatedSystemMiB: number;
    sharedSystemMiB: number;
    /** This process's budget in the local segment group; `null` where the platform cannot say. */
    localBudgetMiB: number | null;
    localUsageMiB: number | null;
    /** What the local budget has left for this process: budget less usage, never below 0; `null` where either is unknown. */
    localAvailableMiB: number | null;
    nonLocalBudgetMiB: number | null;
    nonLocalUsageMiB: number | null;
}

/** An adapter that DXGI lists but cannot describe: every field but `index` and `described` is `null`. */
export type UndescribedAdapter = { index: number; described: false } & {
    [K in Exclude<keyof DescribedAdapter, 'index' | 'described'>]: null;
};

export type Adapter = DescribedAdapter | UndescribedAdapter;

/** `'low-power'` is WebGPU's name for `'minimum-power'`, and means the same. */
export type GpuPreference = 'unspecified' | 'minimum-power' | 'low-power' | 'high-performance';

/** The `code` of every error the package throws. */
export type ErrorCode =
    | 'ERR_INVALID_ARG_TYPE'
    | 'ERR_OUT_OF_RANGE'
    | 'ERR_INVALID_ARG_VALUE'
    | 'ERR_VRAMTAP_UNSUPPORTED'
    | 'ERR_VRAMTAP_LOAD_FAILED'
    | 'ERR_VRAMTAP_NO_DXGI';

/** The dedicated video, dedicated system and shared system memory of all adapters, and their total. */
export declare function totals(): Totals;

/** `GetMemoryFromDXGI(mask)`: an integer from -2^31 to 2^32-1, taken as its 32 bits. */
export declare function memory(mask: number): number;

/** Every adapter, in index order. */
export declare function adapters(): Adapter[];

/** The adapter at `index` (0 to 2^31-1), or `null` past the last one. */
export declare function adapter(index: number): Adapter | null;

/** The adapter the platform prefers, or `null` when DXGI lists none. */
export declare function preferred(preference?: GpuPreference): Adapter | null;
