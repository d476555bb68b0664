// Copying a text a block at a time up to its first marked byte: every
// length and every place of the mark, with the text read no further than
// it may be and the room written no further than it must have.
#include "bytes/block_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Marks the '#' bytes.
struct hash_marks {
#if defined(__SSE2__)
    static unsigned block(__m128i b)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8('#'))));
    }
#endif
    static uint64_t word(uint64_t w)
    {
        uint64_t x = w ^ 0x2323232323232323u;
        return (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
    }
    static bool byte(unsigned char c) { return c == '#'; }
};

} // namespace

TEST(BlockCopy, CopiesUpToTheFirstMarkWithinWhatMayBeReadAndWritten)
{
    for (size_t n = 0; n <= 50; n++) {
        for (size_t mark = 0; mark <= n; mark++) {
            for (bool padded : {false, true}) {
                // Exactly the bytes that may be read, and those that may be
                // written, each a heap block of its own, so that the
                // sanitizer sees a byte beyond either.
                size_t readable = padded ? (n + 15) / 16 * 16 : n;
                std::unique_ptr<char[]> from(new char[readable]);
                for (size_t i = 0; i < readable; i++)
                    from[i] = static_cast<char>('a' + i % 26);
                if (mark < n)
                    from[mark] = '#';
                if (mark + 1 < n)
                    from[mark + 1] = '#'; // a second mark changes nothing
                std::unique_ptr<char[]> to(new char[n + 15]);
                size_t k = copy_unmarked<hash_marks>(
                    to.get(), std::string_view(from.get(), n), from.get() + readable);
                ASSERT_EQ(k, mark) << n << " " << mark << " " << padded;
                ASSERT_EQ(std::string_view(to.get(), k), std::string_view(from.get(), k));
            }
        }
    }
}
