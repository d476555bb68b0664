// Code page 437 and UTF-8.
#include "bytes/cp437.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The characters of the bytes 0x80 to 0xFF in code page 437.
constexpr uint16_t upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

} // namespace

char *put_cp437_char(char *out, unsigned char b)
{
    // b must be 0x80 or more, or the index falls before the table. Byte 0x82 is U+00E9 and takes
    // two bytes, C3 A9; byte 0xDB is U+2588 and takes three, E2 96 88. The table's entries are 16
    // bits wide, so three bytes are enough.
    uint32_t c = upper_half[b - 0x80];
    if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

// Where the run of ASCII bytes from from on ends: sixteen bytes at a time.
size_t ascii_run(std::string_view bytes, size_t from)
{
    size_t i = from, n = bytes.size();
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + i));
        // One bit per byte, its high bit, with the first byte lowest: a first non-ASCII byte at
        // offset 5 of the block leaves five zero bits below it, and the result is i + 5.
        auto m = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (m != 0)
            return i + static_cast<size_t>(__builtin_ctz(m));
    }
#endif
    // Takes the last bytes, fewer than sixteen, or the whole text where there is no SSE2.
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80)
        i++;
    return i;
}

} // namespace

void append_cp437_as_utf8(std::string &out, std::string_view bytes)
{
    // Most of a log is ASCII: a run of it goes out in one append.
    for (size_t i = 0; i < bytes.size();) {
        // j equals i when two non-ASCII bytes follow each other; the append is then empty.
        size_t j = ascii_run(bytes, i);
        out.append(bytes.data() + i, j - i);
        if (j == bytes.size())
            break;
        char c[cp437_utf8_most];
        // The returned end makes this an append of the range from c, two or three bytes long.
        out.append(c, put_cp437_char(c, static_cast<unsigned char>(bytes[j])));
        i = j + 1;
    }
}

bool is_utf8(std::string_view bytes)
{
    // The smallest character that needs each length, by the number of bytes after the first. C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    size_t i = 0, n = bytes.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(bytes[i]);
        // 4 marks a byte that cannot start a character: 0x80 to 0xBF, or 0xF8 and above.
        size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
        // Also stops a character cut off by the end of the text, before the loop below would read
        // past it. At least one byte is left here, so ASCII never enters and the answer is false.
        if (extra == 4 || extra >= n - i)
            return extra == 0;
        // The mask keeps the first byte's own bits: 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes. E2 96 88 starts as 2, becomes 0x96, then 0x2588.
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (size_t k = 1; k <= extra; k++) {
            auto cont = static_cast<unsigned char>(bytes[i + k]);
            if ((cont & 0xC0) != 0x80)
                return false;
            c = c << 6 | (cont & 0x3F);
        }
        // The upper bound is needed because four bytes can hold more than Unicode has: F4 90 80 80
        // would be 0x110000.
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Counts the bytes that start a character, so C3 A9 21 gives 2. The text is taken to be valid
// UTF-8; nothing is checked here.
size_t utf8_characters(std::string_view utf8)
{
    size_t n = 0;
    for (char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
