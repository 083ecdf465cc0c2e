// The two C runtime functions that compilers call on their own, for struct
// copies and zeroing, even in code that never names them: enough for the test
// programs that run where no C runtime exists. They move 16 bytes at a time,
// so that the test double's descriptions cost about what a real DXGI's do.
// GCC builds this file without loop distribution, which would turn these
// loops into calls to themselves.
#include <stddef.h>

typedef unsigned char Block __attribute__((vector_size(16), aligned(1), may_alias));

extern "C" void *memset(void *dest, int value, size_t count)
{
    unsigned char *to = (unsigned char *)dest;
    Block fill;
    for (size_t i = 0; i < sizeof fill; ++i)
        fill[i] = (unsigned char)value;
    for (; count >= sizeof fill; count -= sizeof fill, to += sizeof fill)
        *(Block *)to = fill;
    while (count--)
        *to++ = (unsigned char)value;
    return dest;
}

extern "C" void *memcpy(void *dest, const void *src, size_t count)
{
    unsigned char *to = (unsigned char *)dest;
    const unsigned char *from = (const unsigned char *)src;
    for (; count >= sizeof(Block); count -= sizeof(Block), to += sizeof(Block), from += sizeof(Block))
        *(Block *)to = *(const Block *)from;
    while (count--)
        *to++ = *from++;
    return dest;
}
