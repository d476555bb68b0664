// Copying a field's bytes sixteen at a time up to the first one that must
// be written otherwise (escaped, quoted, converted): the exports copy every
// field of every connection so, and most fields hold no such byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A Marks type tells which bytes are marked, three ways that agree: for a
// block of sixteen, as the mask of the marked ones (block, with SSE2); for
// a word of eight, as the high bit of each marked byte (word); for one
// byte (byte).
//
// Copies the bytes of text to to, and returns how many of them come before
// the first marked one (text.size() when none is): those are copied as they
// stand, and the bytes after them are not to be used. Reads sixteen bytes
// at a time up to readable (text's end at least: a fixed_text's
// readable_end lets a short field be one block) and may write up to 15
// bytes past to + text.size(), so the room there must have them.
template <class Marks>
[[gnu::always_inline]] inline size_t copy_unmarked(char *to, std::string_view text,
                                                   const char *readable)
{
    const char *from = text.data();
    const size_t n = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    // Most fields are one block: tested once, with no loop around it.
    if (n <= 16 && static_cast<size_t>(readable - from) >= 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), b);
        unsigned m = Marks::block(b) & ((1u << n) - 1);
        return m != 0 ? static_cast<size_t>(__builtin_ctz(m)) : n;
    }
    for (; i < n && static_cast<size_t>(readable - from) >= i + 16; i += 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), b);
        unsigned m = Marks::block(b);
        if (n - i < 16)
            m &= (1u << (n - i)) - 1;
        if (m != 0)
            return i + static_cast<size_t>(__builtin_ctz(m));
    }
    if (i >= n)
        return n;
    // Fewer than sixteen are left, and not a block's worth may be read: the
    // last sixteen of the text, over bytes already seen, when it has them.
    if (n >= 16) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + n - 16), b);
        unsigned m = Marks::block(b);
        return m != 0 ? n - 16 + static_cast<size_t>(__builtin_ctz(m)) : n;
    }
#else
    (void)readable;
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, from + i, 8);
            std::memcpy(to + i, &w, 8);
            if (uint64_t m = Marks::word(w); m != 0)
                return i + static_cast<size_t>(std::countr_zero(m) / 8);
        }
        if (i < n && n >= 8) {
            uint64_t w;
            std::memcpy(&w, from + n - 8, 8);
            std::memcpy(to + n - 8, &w, 8);
            uint64_t m = Marks::word(w);
            return m != 0 ? n - 8 + static_cast<size_t>(std::countr_zero(m) / 8) : n;
        }
    }
    // Four to seven bytes are tested as one word of two halves that may
    // overlap (the high half, from the end, is the later), and copied so
    // when none is marked.
    if (i == 0 && n >= 4 && n < 8) {
        uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + n - 4, 4);
        if (Marks::word(static_cast<uint64_t>(last) << 32 | first) == 0) {
            std::memcpy(to, &first, 4);
            std::memcpy(to + n - 4, &last, 4);
            return n;
        }
    }
    for (; i < n; i++) {
        if (Marks::byte(static_cast<unsigned char>(from[i])))
            return i;
        to[i] = from[i];
    }
    return n;
}
