'use strict';
// The lock around vramtap.dll's binding, shared by every thread of the
// process that loads this copy of the package: the main thread and each
// worker load the package anew, but the same DLL file, whose one binding
// they all use.
//
// It is one 64-bit word in a small named file mapping, named for the
// process and for the DLL's module handle, which every copy creates or opens
// and maps. The word is 0 while the lock is free, and otherwise names its
// holder: the thread's id and the low half of its creation time, which a
// later thread that reuses the id does not have. Each copy takes and gives
// it back with Atomics on its own view of the mapping, so a call that finds
// the lock free makes no call to the platform. A thread that finds it held
// polls, yielding, then sleeping.
//
// A worker can be terminated between two statements of a call (so can the
// main thread's code under a vm timeout), and then never gives the lock back.
// So a thread that has waited long enough takes the lock over from a holder
// that has ended, and a thread whose own call was cut short finds its own
// name there and goes on holding it.

const koffi = require('koffi');

const kernel32 = koffi.load('kernel32.dll');
const SwitchToThread = kernel32.func('int __stdcall SwitchToThread(void)');
const Sleep = kernel32.func('void __stdcall Sleep(uint32_t ms)');
const CreateFileMappingW = kernel32.func('void * __stdcall CreateFileMappingW(intptr_t file, void *security, uint32_t protect, uint32_t sizeHigh, uint32_t sizeLow, const char16_t *name)');
const MapViewOfFile = kernel32.func('void * __stdcall MapViewOfFile(void *mapping, uint32_t access, uint32_t offsetHigh, uint32_t offsetLow, uintptr_t size)');
const GetModuleHandleW = kernel32.func('void * __stdcall GetModuleHandleW(const char16_t *name)');
const GetCurrentProcessId = kernel32.func('uint32_t __stdcall GetCurrentProcessId(void)');
const GetCurrentThreadId = kernel32.func('uint32_t __stdcall GetCurrentThreadId(void)');
const GetCurrentThread = kernel32.func('void * __stdcall GetCurrentThread(void)');
const OpenThread = kernel32.func('void * __stdcall OpenThread(uint32_t access, int inherit, uint32_t id)');
const GetThreadTimes = kernel32.func('int __stdcall GetThreadTimes(void *thread, void *creation, void *exit, void *kernel, void *user)');
const WaitForSingleObject = kernel32.func('uint32_t __stdcall WaitForSingleObject(void *handle, uint32_t ms)');
const CloseHandle = kernel32.func('int __stdcall CloseHandle(void *handle)');
const GetLastError = kernel32.func('uint32_t __stdcall GetLastError(void)');

const PAGE_READWRITE = 0x04;
const FILE_MAP_WRITE = 0x0002;
const SYNCHRONIZE = 0x00100000;
const THREAD_QUERY_LIMITED_INFORMATION = 0x0800;
const WAIT_OBJECT_0 = 0;
const YIELDS = 100; // polls that yield before polls that sleep a millisecond
const PATIENCE_MS = 100; // waited between two looks at the holder
const FREE = 0n;

// The lock word of the DLL loaded from file, which must be loaded already.
function mapLock(file) {
    const module = koffi.address(GetModuleHandleW(file));
    const name = `Local\\vramtap-node-${GetCurrentProcessId()}-${module.toString(16)}`;
    const mapping = CreateFileMappingW(-1, null, PAGE_READWRITE, 0, 8, name);
    const view = mapping && MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 8);
    if (!view)
        throw new Error(`cannot map ${name} (error ${GetLastError()})`);
    // The mapping's handle stays open as long as the process lives: the name,
    // and with it the lock, lasts only while a handle is open.
    return new BigUint64Array(koffi.view(view, 8));
}

// A thread's name, or FREE where the platform cannot tell its creation time.
function threadName(thread, id) {
    const times = Buffer.alloc(32); // creation, exit, kernel and user FILETIMEs
    if (!GetThreadTimes(thread, times.subarray(0, 8), times.subarray(8, 16), times.subarray(16, 24), times.subarray(24)))
        return FREE;
    return (BigInt(id) << 32n) | BigInt(times.readUInt32LE(0));
}

// Whether the thread that name names has ended.
function ended(name) {
    const id = Number(name >> 32n);
    const thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, 0, id);
    if (!thread)
        return true;
    try {
        return WaitForSingleObject(thread, 0) === WAIT_OBJECT_0 || threadName(thread, id) !== name;
    } finally {
        CloseHandle(thread);
    }
}

// The lock of the DLL loaded from file; exclusive(work, arg) runs work(arg)
// holding it.
function open(file) {
    const word = mapLock(file);
    const own = threadName(GetCurrentThread(), GetCurrentThreadId());
    if (own === FREE)
        throw new Error(`cannot name this thread for the lock (error ${GetLastError()})`);

    const take = () => Atomics.compareExchange(word, 0, FREE, own) === FREE;

    // Takes the lock over from a holder that has ended; true when taken.
    function takeOver() {
        const holder = Atomics.load(word, 0);
        return holder !== FREE && ended(holder) && Atomics.compareExchange(word, 0, holder, own) === holder;
    }

    function wait() {
        let looked = Date.now();
        for (let poll = 0; ; poll++) {
            if (poll < YIELDS)
                SwitchToThread();
            else
                Sleep(1);
            if (take())
                return;
            if (Date.now() - looked >= PATIENCE_MS) {
                if (takeOver())
                    return;
                looked = Date.now();
            }
        }
    }

    return function exclusive(work, arg) {
        if (!take() && Atomics.load(word, 0) !== own)
            wait();
        try {
            return work(arg);
        } finally {
            Atomics.store(word, 0, FREE);
        }
    };
}

module.exports = { open };
