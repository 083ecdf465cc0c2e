'use strict';
// The lock around vramtap.dll's binding, shared by every thread of the
// process that loads this copy of the package: the main thread and each
// worker load the package anew, but the same DLL file, whose one binding
// they all use.
//
// It lives in a small named file mapping, named for the process and for the
// DLL's module handle, which every copy creates or opens and maps. Its
// first word is an SRW lock, used only through TryAcquireSRWLockExclusive
// and ReleaseSRWLockExclusive: both stay in user space, and since no thread
// ever sleeps inside the platform on the lock's address, it does not matter
// that each copy sees the mapping at an address of its own. A thread that
// finds it held polls, yielding, then sleeping.
//
// A worker can be terminated between two statements of a call (so can the
// main thread's code under a vm timeout), and then never releases the lock.
// A worker therefore records itself (thread id and creation time) while it
// holds the lock, and a thread that has waited long enough takes over a lock
// whose recorded holder has ended. A thread whose own call was cut short
// still holds the lock, and goes on holding it.

const koffi = require('koffi');
const { isMainThread } = require('worker_threads');

const kernel32 = koffi.load('kernel32.dll');
const TryAcquireSRWLockExclusive = kernel32.func('uint8_t __stdcall TryAcquireSRWLockExclusive(uintptr_t lock)');
const ReleaseSRWLockExclusive = kernel32.func('void __stdcall ReleaseSRWLockExclusive(uintptr_t lock)');
const writeRecord = kernel32.func('__stdcall', 'RtlMoveMemory', 'void', ['uintptr_t', 'void *', 'uintptr_t']);
const readRecord = kernel32.func('__stdcall', 'RtlMoveMemory', 'void', ['void *', 'uintptr_t', 'uintptr_t']);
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

// The mapping's layout: the lock, a second lock that one taker at a time
// holds while it takes over, and the holding worker's record (all zero
// while the main thread holds the lock, or nobody).
const LOCK = 0;
const TAKER = 8;
const HOLDER = 16;
const SIZE = 24;

// Maps the lock of the DLL loaded from file, which must be loaded already.
function mapLock(file) {
    const module = koffi.address(GetModuleHandleW(file));
    const name = `Local\\vramtap-node-${GetCurrentProcessId()}-${module.toString(16)}`;
    const mapping = CreateFileMappingW(-1, null, PAGE_READWRITE, 0, SIZE, name);
    const view = mapping && MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, SIZE);
    if (!view)
        throw new Error(`cannot map ${name} (error ${GetLastError()})`);
    // The mapping's handle stays open as long as the process lives: the name,
    // and with it the lock, lasts only while a handle is open.
    return Number(koffi.address(view));
}

// This thread's record: its id and the low half of its creation time, which
// a thread that reuses the id does not share.
function threadRecord(thread, id) {
    const times = Buffer.alloc(32); // creation, exit, kernel and user FILETIMEs
    if (!GetThreadTimes(thread, times.subarray(0, 8), times.subarray(8, 16), times.subarray(16, 24), times.subarray(24)))
        return null;
    const record = Buffer.alloc(8);
    record.writeUInt32LE(id, 0);
    record.writeUInt32LE(times.readUInt32LE(0), 4);
    return record;
}

// Whether the thread that the record names has ended.
function ended(record) {
    const thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, 0, record.readUInt32LE(0));
    if (!thread)
        return true;
    try {
        if (WaitForSingleObject(thread, 0) === WAIT_OBJECT_0)
            return true;
        const now = threadRecord(thread, record.readUInt32LE(0));
        return now !== null && !now.equals(record);
    } finally {
        CloseHandle(thread);
    }
}

// The lock of the DLL loaded from file; exclusive(work, arg) runs work(arg)
// holding it.
function open(file) {
    const base = mapLock(file);
    const lock = base + LOCK;
    const taker = base + TAKER;
    const holder = base + HOLDER;
    // A worker's record, and the zeros that clear it; the main thread records nothing.
    const own = isMainThread ? null : threadRecord(GetCurrentThread(), GetCurrentThreadId());
    const none = Buffer.alloc(8);
    const seen = Buffer.alloc(8);
    const now = Buffer.alloc(8);
    let held = false; // true also when a call of this thread's was cut short

    function holderIs(record) {
        readRecord(now, holder, 8);
        return now.equals(record);
    }

    // Takes over the lock when its recorded holder has ended; true when taken.
    function takeOver() {
        readRecord(seen, holder, 8);
        if (seen.equals(none))
            return false; // the main thread holds it, or a worker between two steps
        if (own && seen.equals(own))
            return true; // this thread's own call was cut short before it noted so
        if (!ended(seen) || !TryAcquireSRWLockExclusive(taker))
            return false;
        try {
            const taken = holderIs(seen); // and not another taker's, who came first
            if (taken)
                writeRecord(holder, own ?? none, 8);
            return taken;
        } finally {
            ReleaseSRWLockExclusive(taker);
        }
    }

    function wait() {
        let looked = Date.now();
        for (let poll = 0; ; poll++) {
            if (poll < YIELDS)
                SwitchToThread();
            else
                Sleep(1);
            if (TryAcquireSRWLockExclusive(lock))
                return;
            if (Date.now() - looked >= PATIENCE_MS) {
                if (takeOver())
                    return;
                looked = Date.now();
            }
        }
    }

    function acquire() {
        if (!TryAcquireSRWLockExclusive(lock))
            wait();
        if (own)
            writeRecord(holder, own, 8);
        held = true;
    }

    function release() {
        held = false;
        if (own)
            writeRecord(holder, none, 8);
        ReleaseSRWLockExclusive(lock);
    }

    return function exclusive(work, arg) {
        if (!held)
            acquire();
        try {
            return work(arg);
        } finally {
            release();
        }
    };
}

module.exports = { open };
