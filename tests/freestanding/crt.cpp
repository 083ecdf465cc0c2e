// The two C runtime functions that compilers call on their own, for struct
// copies and zeroing, even in code that never names them: enough for the test
// programs that run where no C runtime exists. GCC builds this file without
// loop distribution, which would turn these loops into calls to themselves.
#include <stddef.h>

extern "C" void *memset(void *dest, int value, size_t count)
{
    unsigned char *to = (unsigned char *)dest;
    while (count--)
        *to++ = (unsigned char)value;
    return dest;
}

extern "C" void *memcpy(void *dest, const void *src, size_t count)
{
    unsigned char *to = (unsigned char *)dest;
    const unsigned char *from = (const unsigned char *)src;
    while (count--)
        *to++ = *from++;
    return dest;
}
