// Copying a few bytes with no call: most texts korven copies are a field
// of a line, sixteen bytes or fewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes from from to to: up to sixteen as two words (or halves, or
// bytes) that may overlap, every load before any store, so that the bytes
// may overlap too; and none read or written outside them. More go through
// memmove.
[[gnu::always_inline]] inline void short_copy(char *to, const char *from, size_t n)
{
    if (n >= 8 && n <= 16) {
        uint64_t first, last;
        std::memcpy(&first, from, 8);
        std::memcpy(&last, from + n - 8, 8);
        std::memcpy(to, &first, 8);
        std::memcpy(to + n - 8, &last, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + n - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + n - 4, &last, 4);
    } else if (n > 0 && n < 4) {
        char first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    } else if (n > 16) {
        std::memmove(to, from, n);
    }
}
