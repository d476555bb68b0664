// Testing the bytes of a text eight at a time, in a 64-bit word: whether
// any is below a bound, is a given byte or has its high bit set. The
// exports ask this of every field, most of which need no change at all.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace byte_words {

constexpr uint64_t ones = 0x0101010101010101u;
constexpr uint64_t highs = 0x8080808080808080u;

// Non-zero when a byte of w is below n (n at most 0x80).
constexpr uint64_t below(uint64_t w, unsigned char n) { return (w - ones * n) & ~w & highs; }

// Non-zero when a byte of w is b.
constexpr uint64_t equal(uint64_t w, unsigned char b)
{
    uint64_t x = w ^ (ones * b);
    return (x - ones) & ~x & highs;
}

// Non-zero when a byte of w is 0x80 or above.
constexpr uint64_t high(uint64_t w) { return w & highs; }

// The OR of test(word) over the words of bytes. When they end in part of
// a word, the last eight bytes are tested again. A text shorter than eight
// is read as two overlapping halves of a word (four to seven bytes) or
// byte by byte into a word whose other bytes are filler, a byte the test
// must pass: a byte's tests do not depend on its neighbours, nor on how
// often it is tested.
template <class Test>
[[gnu::always_inline]] inline uint64_t any_word(std::string_view bytes, char filler, Test test)
{
    const char *p = bytes.data();
    size_t n = bytes.size();
    uint64_t w;
    if (n < 8) {
        if (n >= 4) {
            uint32_t first, last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + n - 4, 4);
            w = static_cast<uint64_t>(last) << 32 | first;
        } else {
            // Built in a register: bytes stored one by one and read back
            // as a word would stall.
            w = ones * static_cast<unsigned char>(filler);
            for (size_t i = 0; i < n; i++)
                w = w << 8 | static_cast<unsigned char>(p[i]);
        }
        return test(w);
    }
    uint64_t found = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&w, p, 8);
        found |= test(w);
    }
    if (n > 0) {
        std::memcpy(&w, bytes.data() + bytes.size() - 8, 8);
        found |= test(w);
    }
    return found;
}

} // namespace byte_words
