// The facts of one line.
#include "usage_log/check_line.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "clock/day.h"
#include "usage_log/recogniser.h"

namespace {

int two(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

bool is_stamp_at(std::string_view text, size_t at)
{
    if (text.size() < at + stamp_size)
        return false;
    const char *p = text.data() + at;
    if (static_cast<unsigned char>(p[16] - '0') > 9 || static_cast<unsigned char>(p[17] - '0') > 9)
        return false;
#if defined(__SSE2__)
    // The first sixteen bytes at once: digits where the shape has a 0, the
    // shape's own bytes elsewhere.
    static const char shape[17] = "00-00-00  00:00:";
    constexpr int digits_at = 0b0110110011011011; // bit i: a digit at i
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i from_0 = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    int digit = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(from_0, _mm_set1_epi8(9)), from_0));
    int same = _mm_movemask_epi8(
        _mm_cmpeq_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i *>(shape))));
    return ((digit & digits_at) | (same & ~digits_at & 0xffff)) == 0xffff;
#else
    if (p[2] != '-' || p[5] != '-' || p[8] != ' ' || p[9] != ' ' || p[12] != ':' || p[15] != ':')
        return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 10, 11, 13, 14})
        if (static_cast<unsigned char>(p[i] - '0') > 9)
            return false;
    return true;
#endif
}

bool stamp_moment(std::string_view line, day_cache &cache, int64_t &moment)
{
    const char *p = line.data();
    uint64_t date;
    memcpy(&date, p, 8);
    if (!cache.known || cache.date != date) {
        cache.date = date;
        cache.known = true;
        std::chrono::year_month_day day;
        cache.day = read_day(line.substr(0, 8), day);
        if (cache.day)
            cache.days = std::chrono::sys_days(day).time_since_epoch().count();
    }
    int h = two(p + 10), m = two(p + 13), s = two(p + 16);
    if (!cache.day || h >= 24 || m >= 60 || s >= 60)
        return false;
    moment = cache.days * 86400 + h * 3600 + m * 60 + s;
    return true;
}

namespace {

// Whether text holds a byte below a blank, found in one pass that also
// hands at_dash each place, from `from` on, where a dash has another dash
// three bytes on (where a second stamp may begin).
template <class AtDash>
[[gnu::always_inline]] inline bool scan_dashes(std::string_view text, size_t from, AtDash at_dash)
{
    bool control = false;
    size_t i = 0;
#if defined(__SSE2__)
    // A second stamp can begin only at a dash with another dash three bytes
    // on, which few places have. Blocks of sixteen bytes are read, the last
    // one ending at the end of the text: it sees some bytes again, which
    // changes nothing (the first stamp found stays).
    constexpr size_t block = 16, span = block + 3;
    if (text.size() >= block && text.size() <= 64) {
        // Most lines: up to four blocks, their dashes the bits of one word,
        // so that the places with a dash three bytes on are found at once.
        const __m128i top = _mm_set1_epi8(0x1f);
        const __m128i dash = _mm_set1_epi8('-');
        uint64_t dashes = 0;
        int low = 0;
        for (size_t next = 0;; next += block) {
            size_t at = std::min(next, text.size() - block);
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
            low |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, top), bytes));
            dashes |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, dash))) << at;
            if (at + block == text.size())
                break;
        }
        control = low != 0;
        for (uint64_t both = dashes & dashes >> 3 & ~uint64_t{0} << from; both != 0; both &= both - 1)
            at_dash(static_cast<size_t>(__builtin_ctzll(both)));
        i = text.size();
    } else if (text.size() >= span) {
        // Longer lines: each block with the bytes three on, and the places
        // where both are dashes.
        const __m128i top = _mm_set1_epi8(0x1f);
        const __m128i dash = _mm_set1_epi8('-');
        auto below_blank = [&top](__m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(b, top), b); };
        __m128i low = _mm_setzero_si128();
        for (size_t next = 0;; next += block) {
            size_t at = std::min(next, text.size() - span);
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
            __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at + 3));
            low = _mm_or_si128(low, _mm_or_si128(below_blank(here), below_blank(on)));
            for (auto both = static_cast<unsigned>(_mm_movemask_epi8(
                     _mm_and_si128(_mm_cmpeq_epi8(here, dash), _mm_cmpeq_epi8(on, dash))));
                 both != 0; both &= both - 1)
                at_dash(at + static_cast<size_t>(__builtin_ctz(both)));
            if (at + span == text.size())
                break;
        }
        control = _mm_movemask_epi8(low) != 0;
        i = text.size();
    }
#endif
    for (; i < text.size(); i++) {
        control = control || static_cast<unsigned char>(text[i]) < 0x20;
        if (text[i] == '-')
            at_dash(i);
    }
    return control;
}

} // namespace

line_facts read_line_facts(std::string_view line)
{
    line_facts f;
    std::string_view text = line;
    bool ended = !text.empty() && text.back() == '\n';
    if (ended) {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
    }
    f.characters = text.size();
    // A ^Z before the stamp (a DOS end-of-file mark the log went on after)
    // is that line's stray byte, not a line without a stamp.
    size_t lead = 0;
    while (lead < text.size() && text[lead] == '\x1a')
        lead++;
    f.stamped = is_stamp_at(text, lead);

    // One pass finds the dashes and the bytes below a blank. A second stamp
    // (after the first, if there is one) has its first dash two bytes in
    // and its second three bytes on, where a phone number's dash fails.
    size_t from = f.stamped ? lead + stamp_size + 2 : 3;
    auto try_dash = [&](size_t at) {
        if (f.second_stamp == 0 && at >= from && at + 3 < text.size() && text[at + 3] == '-' &&
            is_stamp_at(text, at - 2))
            f.second_stamp = at - 2;
    };
    bool control = scan_dashes(text, from, try_dash);

    if (control) {
        for (size_t k = 0; k < text.size(); k++) {
            char c = text[k];
            if (c == '\0')
                f.nul = true;
            else if (c == '\r')
                f.lone_cr = true;
            else if (c == '\x1a' && (ended || k + 1 < text.size()))
                f.eof_mark = true;
        }
    }
    return f;
}

row misplaced_phrase_row(std::string_view line)
{
    row r = key_phrase_row(line);
    if (r == row::none)
        return r;
    // After the ^Z a log may hold before a stamp, as the facts read it.
    size_t lead = 0;
    while (lead < line.size() && line[lead] == '\x1a')
        lead++;
    std::string_view phrase = phrase_table[static_cast<int>(r)].phrase;
    const size_t column = lead + entry_column;
    auto at = [&](size_t c) { return line.size() >= c && line.substr(c, phrase.size()) == phrase; };
    if (at(column) || (line.size() >= column && line.substr(column, 3) == "++ " && at(column + 3)))
        return row::none;
    return r;
}

std::string_view note_kind_of(std::string_view line)
{
    size_t lead = 0;
    while (lead < line.size() && line[lead] == '\x1a')
        lead++;
    std::string_view text =
        line.size() > lead + entry_column ? line.substr(lead + entry_column) : std::string_view();
    size_t end = 0;
    while (end < text.size() && end < 64 && !(text[end] >= '0' && text[end] <= '9') &&
           text[end] != '\r' && text[end] != '\n')
        end++;
    return text.substr(0, end);
}
