// Wrong uses of the package: tsc --strict must reject each line marked so, and no other.
import { adapter, adapters, memory, preferred, supported, totals } from 'vramtap';

memory('7'); // wrong: the mask is a number
memory(); // wrong: the mask is needed
adapter(); // wrong: the index is needed
preferred('fastest'); // wrong: not a preference
preferred(2); // wrong: the preference is a name
preferred('low_power'); // wrong: WebGPU spells it 'low-power'
const total: string = totals().totalMiB; // wrong: a number
const first = adapters()[0];
const name: string = first.description; // wrong: null for an adapter that cannot be described
const gpu = adapter(0);
const size: number = gpu.dedicatedVideoMiB; // wrong: the adapter may be null
if (gpu?.described) {
    const budget: number = gpu.localBudgetMiB; // wrong: the budget may be unknown
    const flags: boolean = gpu.software; // wrong: DXGI 1.0 cannot tell
    const vendor: string = gpu.vendor; // wrong: the vendor may be unknown
    const left: number = gpu.localAvailableMiB; // wrong: the budget may be unknown
    void [budget, flags, vendor, left];
}
const missing = totals().total; // wrong: there is no such field
export const used = [supported, total, name, size, missing];
