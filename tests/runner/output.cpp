// Output, a line at a time, through the kernel alone; each failure names its
// case and step, and the checks and failures are counted for the closing line.

#include "runner/runner.h"

static char line[512];
static UINT lineLength;

const Case *current;
bool currentJunk;
UINT failures, checks;

void Put(const char *text)
{
    while (*text && lineLength < sizeof line - 1)
        line[lineLength++] = *text++;
}

void PutNumber(long value)
{
    char digits[16];
    int at = sizeof digits;
    unsigned long magnitude = value < 0 ? 0 - (unsigned long)value : (unsigned long)value;
    digits[--at] = 0;
    do {
        digits[--at] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        digits[--at] = '-';
    Put(digits + at);
}

void EndLine()
{
    line[lineLength++] = '\n';
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, lineLength, &written, 0);
    lineLength = 0;
}

void Fail(const char *step, const char *problem, long expected, long got)
{
    ++failures;
    Put("FAIL ");
    Put(current->suite);
    Put(": ");
    Put(current->what);
    Put(currentJunk ? " (junk in failing calls' out slots): " : ": ");
    Put(step);
    Put(": ");
    Put(problem);
    Put(" (expected ");
    PutNumber(expected);
    Put(", got ");
    PutNumber(got);
    Put(")");
    EndLine();
}

bool Expect(const char *step, const char *problem, long expected, long got)
{
    ++checks;
    if (expected == got)
        return true;
    Fail(step, problem, expected, got);
    return false;
}
