// Every export, used as the declarations allow; tsc --strict must accept it.
import { adapter, adapters, memory, preferred, supported, totals } from 'vramtap';
import type { Adapter, DescribedAdapter, ErrorCode, GpuPreference, Totals, UndescribedAdapter } from 'vramtap';

const available: boolean = supported;
const sums: Totals = totals();
const all: number = sums.totalMiB + sums.dedicatedVideoMiB + sums.dedicatedSystemMiB + sums.sharedSystemMiB;
const video: number = memory(1) + memory(0xffffffff) + memory(-1);
const list: Adapter[] = adapters();
const preference: GpuPreference = 'minimum-power';
const chosen: Adapter | null = preferred() ?? preferred(preference) ?? preferred('unspecified');

function describe(gpu: Adapter | null): string {
    if (gpu === null)
        return 'none';
    if (!gpu.described) {
        const unknown: UndescribedAdapter = gpu;
        const name: null = unknown.description;
        return `${unknown.index}: ${name}`;
    }
    const known: DescribedAdapter = gpu;
    const budget: number | null = known.localBudgetMiB;
    const free: number | null = budget === null || known.localUsageMiB === null ? null : budget - known.localUsageMiB;
    const software: boolean | null = known.software ?? known.remote;
    const ids: number = known.vendorId + known.deviceId + known.subSysId + known.revision + known.index;
    const memoryMiB: number = known.dedicatedVideoMiB + known.dedicatedSystemMiB + known.sharedSystemMiB;
    const nonLocal: number | null = known.nonLocalBudgetMiB ?? known.nonLocalUsageMiB;
    return `${known.description} ${known.luid} ${free} ${software} ${ids} ${memoryMiB} ${nonLocal}`;
}

function codeOf(error: unknown): ErrorCode | undefined {
    const code = (error as { code?: string }).code;
    return code === 'ERR_VRAMTAP_NO_DXGI' || code === 'ERR_VRAMTAP_UNSUPPORTED' ? code : undefined;
}

export const used = [available, all, video, list.length, describe(chosen), describe(adapter(0)), codeOf(null)];
