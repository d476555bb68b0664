// Taking bytes out of the processors' caches once a thread has read what
// another wrote there and will write again: writing over a line that
// another processor's cache still holds costs several times writing one
// that no cache holds, on the machines measured.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Takes the lines that hold size bytes from bytes out of every cache,
// where the processor can be told to (on others it does nothing). The
// bytes stay as they are, and no byte outside them is touched: a line past
// their end may be in no page at all, which would end the program.
inline void out_of_caches(const void *bytes, size_t size)
{
#if defined(__SSE2__)
    if (size == 0)
        return;
    constexpr uintptr_t line = 64;
    const uintptr_t from = reinterpret_cast<uintptr_t>(bytes) & ~(line - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(bytes) + size;
    for (uintptr_t at = from; at < to; at += line)
        _mm_clflush(reinterpret_cast<const void *>(at));
#else
    (void)bytes;
    (void)size;
#endif
}
