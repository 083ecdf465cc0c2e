'use strict';
// vramtap for Node.js: how much graphics memory the machine has, as DXGI
// reports it, through vramtap.dll. Windows on ia32, x64 and arm64; anywhere
// else the package loads, `supported` is false and every call throws
// ERR_VRAMTAP_UNSUPPORTED. koffi and the DLL are loaded by the first call.
//
// The process keeps one binding: the first call that needs it makes it
// (SetupDXGI), and it stays until the process exits. A failed SetupDXGI is
// undone at once (FreeDXGI) and the next call tries again. Every call holds
// the lock of lib/lock.js across all its calls into the DLL.

const { inspect } = require('util');

const supported = process.platform === 'win32' && ['ia32', 'x64', 'arm64'].includes(process.arch);

const preferences = { unspecified: 0, 'minimum-power': 1, 'high-performance': 2 }; // DXGI_GPU_PREFERENCE

// Errors, each with Node's kind of code and a message of one line.

function error(Type, code, message) {
    const failure = new Type(message);
    failure.code = code;
    return failure;
}

// What a bad argument was, as Node's own messages put it.
function received(value) {
    if (value === null || value === undefined)
        return `Received ${value}`;
    if (typeof value === 'function')
        return `Received function ${value.name}`;
    if (typeof value === 'object')
        return `Received an instance of ${value.constructor?.name ?? 'Object'}`;
    if (typeof value === 'string' && value.length > 28)
        value = value.slice(0, 25) + '...';
    return `Received type ${typeof value} (${inspect(value)})`;
}

// An integer argument from min to max, checked as Node checks its own.
function checkInteger(name, value, min, max) {
    if (typeof value !== 'number')
        throw error(TypeError, 'ERR_INVALID_ARG_TYPE', `The "${name}" argument must be of type number. ${received(value)}`);
    if (!Number.isInteger(value) || value < min || value > max)
        throw error(RangeError, 'ERR_OUT_OF_RANGE',
            `The value of "${name}" is out of range. It must be an integer >= ${min} and <= ${max}. Received ${inspect(value)}`);
}

function checkPreference(preference) {
    if (typeof preference !== 'string' || !Object.hasOwn(preferences, preference))
        throw error(TypeError, 'ERR_INVALID_ARG_VALUE',
            `The argument 'preference' must be one of: ${Object.keys(preferences).map((name) => `'${name}'`).join(', ')}.` +
            ` Received ${inspect(preference, { breakLength: Infinity })}`);
}

// The DLL's calls, the lock around them, and the buffer that GetAdapterFromDXGI fills, once loaded.

let binding = null;

function load() {
    if (!supported)
        throw error(Error, 'ERR_VRAMTAP_UNSUPPORTED',
            `vramtap runs on Windows for ia32, x64 and arm64; this is ${process.platform} ${process.arch}`);
    let loading = 'koffi';
    try {
        const { file, open } = require('./lib/dll.js');
        loading = file;
        const dll = open();
        const info = require('./lib/adapter-info.js');
        const buffer = info.buffer();
        const describe = (index) => dll.GetAdapterFromDXGI(index, buffer);
        binding = { dll, exclusive: require('./lib/lock.js').open(file), info, buffer, describe };
    } catch (cause) {
        throw error(Error, 'ERR_VRAMTAP_LOAD_FAILED',
            `vramtap cannot load ${loading}: ${String(cause.message).replace(/\s+/g, ' ')}` +
            ' (in an Electron app, unpack vramtap and koffi from the asar archive)');
    }
    return binding;
}

function exclusive(work, arg) {
    return (binding ?? load()).exclusive(work, arg);
}

// Inside the lock. Each query answers -1 while no binding is held (none made
// yet, or the last try failed): then bind, and ask again.

function bind() {
    if (binding.dll.SetupDXGI() === 0)
        return;
    binding.dll.FreeDXGI(); // a failed set-up may keep dxgi.dll loaded: leave nothing half-made
    throw error(Error, 'ERR_VRAMTAP_NO_DXGI', 'DXGI cannot be bound: no usable dxgi.dll or DXGI factory');
}

// A query of one argument, asked again after binding when it answers -1.
function ask(query, arg) {
    const answer = query(arg);
    if (answer !== -1)
        return answer;
    bind();
    return query(arg);
}

function askMemory(mask) {
    return ask(binding.dll.GetMemoryFromDXGI, mask);
}

// The adapter at index, or null past the last one.
function askAdapter(index) {
    const result = ask(binding.describe, index);
    return result === -2 ? null : binding.info.decode(binding.buffer, index, result === 0);
}

function askTotals() {
    return {
        dedicatedVideoMiB: askMemory(1), // MEMKIND_DEDICATED_VIDEO
        dedicatedSystemMiB: askMemory(2), // MEMKIND_DEDICATED_SYSTEM
        sharedSystemMiB: askMemory(4), // MEMKIND_SHARED_SYSTEM
        totalMiB: askMemory(7), // all three
    };
}

function askAdapters() {
    const adapters = [];
    for (;;) {
        const adapter = askAdapter(adapters.length);
        if (adapter === null)
            return adapters;
        adapters.push(adapter);
    }
}

function askPreferred(preference) {
    const index = ask(binding.dll.GetPreferredAdapterFromDXGI, preference);
    return index === -2 ? null : askAdapter(index);
}

// The API.

function totals() {
    return exclusive(askTotals);
}

function memory(mask) {
    checkInteger('mask', mask, -2147483648, 4294967295);
    return exclusive(askMemory, mask | 0); // from 2^31 up, the same 32 bits as a negative int
}

function adapters() {
    return exclusive(askAdapters);
}

function adapter(index) {
    checkInteger('index', index, 0, 2147483647);
    return exclusive(askAdapter, index);
}

function preferred(preference = 'high-performance') {
    checkPreference(preference);
    return exclusive(askPreferred, preferences[preference]);
}

module.exports = { supported, totals, memory, adapters, adapter, preferred };
