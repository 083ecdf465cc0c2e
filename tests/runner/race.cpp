// Threads: while one switches the double between the case's two machines,
// the others call the library, and with race+cycle one of them runs
// SetupDXGI and FreeDXGI over and over. Every answer must be one that a
// single thread sees on one of the machines, or -1 while no factory is held.

#include "runner/runner.h"

const UINT raceIndices = 4; // every index that either machine lists, and one past the larger

// What a single thread sees on one machine, for each mask, index and preference.
struct Answers {
    long memory[8];
    long adapter[raceIndices];
    unsigned char info[raceIndices][infoSize];
    long preferred[3];
};
static Answers answers[2];

// One thread's calls, and the first answer that neither machine gives.
struct Racer {
    unsigned seed;
    LONG calls;
    LONG seen[2];   // answers that only this machine gives
    LONG noFactory; // -1 answers
    const char *wrong;
    long argument, first, got;
};

const long noFactory = -1; // what every query answers while no factory is held

static const Library *raceLibrary;
static const Stage *raceMachines[2];
static volatile LONG raceOver;

static void RecordAnswers(const char *step, const Library &library, Answers &seen)
{
    for (int mask = 0; mask < 8; ++mask)
        seen.memory[mask] = Call(step, library, Query, 1, (ULONG_PTR)mask);
    for (UINT index = 0; index < raceIndices; ++index) {
        SetField(seen.info[index], 0, infoSize);
        seen.adapter[index] = Call(step, library, Adapter, 2, index, (ULONG_PTR)seen.info[index]);
    }
    for (int preference = 0; preference < 3; ++preference)
        seen.preferred[preference] = Call(step, library, Preferred, 1, (ULONG_PTR)preference);
}

// The two machines differ in every answer the threads check, so that any mix of them shows.
static bool MachinesDiffer(const char *step)
{
    bool totals = true, adapters = true, preferences = true;
    for (int mask = 1; mask < 8; ++mask)
        totals = totals && answers[0].memory[mask] != answers[1].memory[mask];
    for (UINT index = 0; index < raceIndices; ++index) {
        const unsigned char *first = answers[0].info[index], *second = answers[1].info[index];
        if (answers[0].adapter[index] != 0 || answers[1].adapter[index] != 0)
            continue;
        for (const auto &field : fields)
            if (field.offset != 0 && field.offset != 4 && field.offset < infoSize) // cbSize and Index are alike
                adapters = adapters && Field(first, field.offset) != Field(second, field.offset);
        adapters = adapters && !SameText((const char *)first + descriptionAt, (const char *)second + descriptionAt,
                                         (UINT)lstrlenA((const char *)first + descriptionAt));
    }
    for (int preference = 0; preference < 3; ++preference)
        preferences = preferences && answers[0].preferred[preference] != answers[1].preferred[preference];
    return Expect(step, "the two machines differ in the total of every mask", 1, totals) &&
           Expect(step, "the two machines differ in every field of every adapter that both list", 1, adapters) &&
           Expect(step, "the two machines differ in every preference", 1, preferences);
}

// The caller's memory of a thread's GetAdapterFromDXGI, with room past cbSize.
static void FillPattern(unsigned char (&bytes)[infoSize + 16])
{
    for (UINT i = 0; i < sizeof bytes; ++i)
        bytes[i] = (unsigned char)(0x5a ^ i);
    SetField(bytes, 0, infoSize);
}

static bool SameBytes(const unsigned char *a, const unsigned char *b, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The machine whose answer this is: 0 or 1, 2 where both give it, -1 where neither does.
static int Whose(long got, long first, long second)
{
    return got == first ? (got == second ? 2 : 0) : got == second ? 1 : -1;
}

// GetAdapterFromDXGI in a thread: which machine's answer it gave, the
// whole struct of one when it describes, nothing written when it does not.
static int WhoseAdapter(const Library &library, UINT index, long &got, int &moved)
{
    unsigned char info[infoSize + 16], before[sizeof info];
    FillPattern(info);
    FillPattern(before);
    got = CallCdecl(library.functions[Adapter], 2, index, (ULONG_PTR)info, &moved);
    if (got != 0)
        return SameBytes(info, before, sizeof info) ? Whose(got, answers[0].adapter[index], answers[1].adapter[index])
                                                     : -1;
    if (!SameBytes(info + infoSize, before + infoSize, sizeof info - infoSize))
        return -1;
    for (int machine = 0; machine < 2; ++machine)
        if (answers[machine].adapter[index] == 0 && SameBytes(info, answers[machine].info[index], infoSize))
            return machine;
    return -1;
}

static DWORD WINAPI QueryLoop(void *parameter)
{
    Racer &racer = *(Racer *)parameter;
    const Library &library = *raceLibrary;
    unsigned x = racer.seed;
    while (!raceOver) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        UINT pick = x % 14; // seven masks, four indices, three preferences
        long argument, got, first;
        int whose, moved;
        const char *call;
        if (pick < 7) {
            argument = (long)pick + 1;
            call = "GetMemoryFromDXGI answered what neither machine does: the first machine's total";
            got = CallCdecl(library.functions[Query], 1, (ULONG_PTR)argument, 0, &moved);
            first = answers[0].memory[argument];
            whose = Whose(got, first, answers[1].memory[argument]);
        } else if (pick < 11) {
            argument = (long)pick - 7;
            call = "GetAdapterFromDXGI answered or wrote what neither machine does: the first machine's result";
            first = answers[0].adapter[argument];
            whose = WhoseAdapter(library, (UINT)argument, got, moved);
        } else {
            argument = (long)pick - 11;
            call = "GetPreferredAdapterFromDXGI answered what neither machine does: the first machine's index";
            got = CallCdecl(library.functions[Preferred], 1, (ULONG_PTR)argument, 0, &moved);
            first = answers[0].preferred[argument];
            whose = Whose(got, first, answers[1].preferred[argument]);
        }
        ++racer.calls;
        if (whose == 0 || whose == 1)
            ++racer.seen[whose];
        else if (whose < 0 && got == noFactory)
            ++racer.noFactory;
        if ((whose < 0 && got != noFactory) || moved) {
            if (!racer.wrong) {
                racer.wrong = moved ? "the stack pointer moved across a call by" : call;
                racer.argument = argument;
                racer.first = moved ? 0 : first;
                racer.got = moved ? moved : got;
            }
        }
    }
    return 0;
}

// The thread that keeps switching machines; each switch makes the held factory stale.
static DWORD WINAPI SwitchLoop(void *parameter)
{
    LONG &switches = *(LONG *)parameter;
    for (UINT machine = 1; !raceOver; machine ^= 1) {
        BeginChange();
        PutMachine(*raceMachines[machine]);
        EndChange();
        ++switches;
    }
    return 0;
}

// The thread that keeps binding afresh and releasing. It pauses after each
// call, as a host does between them: an SRW lock is not fair, and a thread
// that takes it again at once may keep it from the queries for good.
static DWORD WINAPI CycleLoop(void *parameter)
{
    Racer &racer = *(Racer *)parameter;
    const Library &library = *raceLibrary;
    while (!raceOver) {
        int moved, movedToo;
        long bound = CallCdecl(library.functions[Setup], 0, 0, 0, &moved);
        Sleep(1);
        long freed = CallCdecl(library.functions[Free], 0, 0, 0, &movedToo);
        Sleep(1);
        ++racer.calls;
        if (!racer.wrong && (bound || moved))
            racer.wrong = moved ? "the stack pointer moved across SetupDXGI by" : "SetupDXGI returned";
        else if (!racer.wrong && (freed || movedToo))
            racer.wrong = movedToo ? "the stack pointer moved across FreeDXGI by" : "FreeDXGI returned";
        else
            continue;
        racer.got = moved ? moved : bound ? bound : movedToo ? movedToo : freed;
    }
    return 0;
}

// race:ms, race+cycle:ms: eight threads for ms milliseconds, after each
// machine's answers are taken from this one.
static bool Race(const char *step, const Library &library, long ms, bool cycling)
{
    if (!current->other) {
        Fail(step, "the case stages no second machine", 0, 0);
        return false;
    }
    raceMachines[0] = &current->stage;
    raceMachines[1] = current->other;
    for (UINT machine = 0; machine < 2; ++machine) {
        BeginChange();
        PutMachine(*raceMachines[machine]);
        EndChange();
        RecordAnswers(step, library, answers[machine]);
    }
    if (!MachinesDiffer(step))
        return false;

    enum { Threads = 8 };
    static Racer racers[Threads];
    HANDLE threads[Threads];
    LONG switches = 0;
    raceLibrary = &library;
    raceOver = 0;
    UINT started = 0;
    for (; started < Threads; ++started) {
        racers[started] = Racer();
        racers[started].seed = 0x9e3779b9u * (started + 1);
        LPTHREAD_START_ROUTINE loop = started == 0 ? SwitchLoop : started == 1 && cycling ? CycleLoop : QueryLoop;
        threads[started] = CreateThread(0, 0, loop, started ? (void *)&racers[started] : (void *)&switches, 0, 0);
        if (!threads[started])
            break;
    }
    Sleep(started == Threads ? (DWORD)ms : 0);
    InterlockedExchange(&raceOver, 1);
    WaitForMultipleObjects(started, threads, TRUE, INFINITE);
    for (UINT i = 0; i < started; ++i)
        CloseHandle(threads[i]);
    bool right = Expect(step, "threads started", Threads, (long)started);

    LONG calls = 0, cycles = 0, seen[2] = {0, 0}, unbound = 0;
    for (UINT i = 1; i < started; ++i) {
        const Racer &racer = racers[i];
        (cycling && i == 1 ? cycles : calls) += racer.calls;
        seen[0] += racer.seen[0];
        seen[1] += racer.seen[1];
        unbound += racer.noFactory;
        if (racer.wrong) {
            Fail(step, racer.wrong, racer.first, racer.got);
            Put("  in thread ");
            PutNumber((long)i);
            Put(", for the argument ");
            PutNumber(racer.argument);
            EndLine();
            right = false;
        }
    }
    Put("  ");
    PutNumber(calls);
    Put(" queries, ");
    PutNumber(cycles);
    Put(" set-up cycles, ");
    PutNumber(switches);
    Put(" switches of the machine; answers of the first machine alone ");
    PutNumber(seen[0]);
    Put(", of the second ");
    PutNumber(seen[1]);
    Put(", without a factory ");
    PutNumber(unbound);
    EndLine();
    right = Expect(step, "the threads saw the first machine's answers", 1, seen[0] > 0) && right;
    right = Expect(step, "the threads saw the second machine's answers", 1, seen[1] > 0) && right;
    if (cycling)
        right = Expect(step, "the threads saw no factory held", 1, unbound > 0) && right;
    else
        right = Expect(step, "answers of -1, though no thread released the factory", 0, unbound) && right;
    return CheckAfterCall(step, 0, false) && right;
}

static bool RaceStep(const Step &step)
{
    long ms;
    return Number(step, ms) && Race(step.text, *step.library, ms, false);
}

static bool RaceCycleStep(const Step &step)
{
    long ms;
    return Number(step, ms) && Race(step.text, *step.library, ms, true);
}

const StepKind raceSteps[] = {{"race", Setting, RaceStep}, {"race+cycle", Setting, RaceCycleStep}, {}};
