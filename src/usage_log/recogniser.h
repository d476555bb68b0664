// The recogniser of a piece and the cutting of its fields: which row of the
// phrase table a piece of the log is (the first whose key phrase it holds)
// and the fields that row reads, as views into the piece. It reads no
// state, so pieces can be read in any order, on any thread. The steps are
// in line here, as the scan's loop takes them in its own loop.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes/piece_reader.h"
#include "bytes/tokenizer.h"
#include "usage_log/phrase_table.h"

// The row of phrase_table whose key phrase is the first of the table that
// occurs anywhere in text; row::none when the text holds none.
row key_phrase_row(std::string_view text);

// What one piece says: the row of its key phrase (as key_phrase_row gives
// it) and the fields that row reads, as views into the piece's text. For
// example, "93-11-02  21:05:02  Connected with : Night Owl BBS\n" says row
// connected, a "93-11-02" (the date), b "21:05:02" (the clock) and
// c " Night Owl BBS" (the name, its leading blank kept).
struct piece_fields {
    ::row row = ::row::none;
    bool line_ends = false; // the piece ends its line
    std::string_view a; // date, time, phone, settings, protocol, file, clock or speed
    std::string_view b; // clock of a "Connected with :" line; date of an exit or a hang-up
    std::string_view c; // name of a "Connected with :" line
};

// Recognises one piece and cuts out its fields. A piece holding a NUL byte
// is seen up to that byte.
piece_fields read_fields(std::string_view text);

// Cuts the piece that begins at start, where avail bytes are left (as
// piece_bounds does), and reads its fields where they lie. Says how many
// bytes the piece took and how many of them are its text (a CR LF end
// counts as its '\n'). The bytes are as they were after it.
struct piece_cut {
    size_t took = 0;
    size_t text_size = 0;
};
piece_fields read_piece(char *start, size_t avail, piece_cut &cut);

namespace recognition {

// For each byte, the rows whose phrase begins with it (at most two do), so
// that one pass over a piece finds every phrase it holds.
struct phrase_starts {
    int8_t rows[256][2];
    constexpr phrase_starts() : rows()
    {
        for (auto &r : rows)
            r[0] = r[1] = row_count;
        for (int r = 0; r < row_count; r++) {
            auto c = static_cast<unsigned char>(phrase_table[r].phrase[0]);
            if (rows[c][1] != row_count)
                throw "three phrases begin with the same byte";
            rows[c][rows[c][0] == row_count ? 0 : 1] = static_cast<int8_t>(r);
        }
    }
};
constexpr phrase_starts starts;

// The first four bytes of each phrase, every phrase being longer: most
// candidates fail on them without a call to memcmp.
struct phrase_heads {
    uint32_t head[row_count];
    constexpr phrase_heads() : head()
    {
        for (int r = 0; r < row_count; r++)
            for (int i = 3; i >= 0; i--)
                head[r] = head[r] << 8 | static_cast<unsigned char>(phrase_table[r].phrase[i]);
    }
};
constexpr phrase_heads heads;

inline uint32_t four_bytes(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// The rest of phrase r, after its first four bytes, at p: compared with a
// length the compiler knows, so that it becomes a few loads, not a call.
template <size_t r>
inline bool tail_at(const char *p)
{
    constexpr std::string_view phrase = phrase_table[r].phrase;
    return memcmp(p + 4, phrase.data() + 4, phrase.size() - 4) == 0;
}

template <size_t... r>
constexpr auto make_tails(std::index_sequence<r...>)
{
    return std::array<bool (*)(const char *), sizeof...(r)>{&tail_at<r>...};
}
constexpr auto tails = make_tails(std::make_index_sequence<row_count>());

// Lowers best to the row of a phrase starting at p, if one does.
inline void try_phrases_at(const char *p, const char *end, int &best)
{
    const int8_t *rows = starts.rows[static_cast<unsigned char>(*p)];
    for (int i = 0; i < 2 && rows[i] < best; i++) {
        std::string_view phrase = phrase_table[rows[i]].phrase;
        if (static_cast<size_t>(end - p) >= phrase.size() && four_bytes(p) == heads.head[rows[i]] &&
            tails[static_cast<size_t>(rows[i])](p)) {
            best = rows[i];
            return;
        }
    }
}

// True when no phrase can begin strictly inside an occurrence of another
// and overlap it: then, once a phrase is found, no other is looked for in
// its bytes.
constexpr bool phrases_never_overlap()
{
    for (const phrase_row &o : phrase_table)
        for (size_t at = 1; at < o.phrase.size(); at++)
            for (const phrase_row &i : phrase_table) {
                std::string_view outer = o.phrase, inner = i.phrase;
                size_t n = std::min(outer.size() - at, inner.size());
                if (outer.substr(at, n) == inner.substr(0, n))
                    return false;
            }
    return true;
}
static_assert(phrases_never_overlap());

// True when every phrase begins with a capital letter and a small one, or
// with "++": the pass looks only where two such bytes stand.
constexpr bool phrases_begin_alike()
{
    for (const phrase_row &r : phrase_table) {
        char a = r.phrase[0], b = r.phrase[1];
        if (!((a >= 'A' && a <= 'Z' && b >= 'a' && b <= 'z') || (a == '+' && b == '+')))
            return false;
    }
    return true;
}
static_assert(phrases_begin_alike());

// For each row, the length of the shortest phrase of the rows before it
// (which alone can still change a piece's row once it is found): a piece
// whose bytes after the phrase found are fewer holds none of them.
struct shortest_before_row {
    size_t size[row_count + 1];
    constexpr shortest_before_row() : size()
    {
        size_t shortest = SIZE_MAX;
        for (int r = 0; r <= row_count; r++) {
            size[r] = shortest;
            if (r < row_count && phrase_table[r].phrase.size() < shortest)
                shortest = phrase_table[r].phrase.size();
        }
    }
};
constexpr shortest_before_row shortest_before;

// Where Telix writes an entry: after the stamp "YY-MM-DD  HH:MM:SS  ", and
// after "++ " for the details of a connection.
constexpr size_t entry_column = 20;

// How the first 20 bytes of a piece read: as no stamp that the early test
// can pass over; as one that holds no byte that can begin a phrase, nor a
// NUL (digits, ':', '-' and ' ' only); or, better still, as the stamp Telix
// writes, "YY-MM-DD  HH:MM:SS  " with its blanks where they stand, whose
// first two words are then known without reading them.
enum class stamp_form { none, plain, telix };

inline stamp_form form_of_stamp(const char *s)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: bytes 0 to 15, then 4 to 19.
    unsigned blanks_at[2];
    bool plain = true;
    for (int half = 0; half < 2; half++) {
        const char *at = s + (half ? entry_column - 16 : 0);
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        __m128i from_0 = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_0, _mm_set1_epi8(':' - '0')), from_0);
        __m128i dash = _mm_cmpeq_epi8(b, _mm_set1_epi8('-'));
        __m128i blank = _mm_cmpeq_epi8(b, _mm_set1_epi8(' '));
        __m128i allowed = _mm_or_si128(digit, _mm_or_si128(dash, blank));
        plain = plain && _mm_movemask_epi8(allowed) == 0xffff;
        blanks_at[half] = static_cast<unsigned>(_mm_movemask_epi8(blank));
    }
    if (!plain)
        return stamp_form::none;
    // Blanks at 8, 9, 18 and 19 and nowhere else.
    return blanks_at[0] == 0x0300 && blanks_at[1] == 0xc030 ? stamp_form::telix : stamp_form::plain;
#else
    unsigned blanks = 0;
    for (size_t i = 0; i < entry_column; i++) {
        auto c = static_cast<unsigned char>(s[i]);
        if (!((c >= '0' && c <= ':') || c == '-' || c == ' '))
            return stamp_form::none;
        blanks |= (c == ' ' ? 1u : 0u) << i;
    }
    return blanks == 0xc0300 ? stamp_form::telix : stamp_form::plain;
#endif
}

// The row of a phrase that starts at p, and where it ends; row_count if none.
inline int phrase_at(const char *p, const char *end, const char *&after)
{
    int found = row_count;
    try_phrases_at(p, end, found);
    if (found != row_count)
        after = p + phrase_table[found].phrase.size();
    return found;
}

// Where the phrase that decided a piece stands, when the early test found
// it where Telix writes an entry (at 20, or at 23 after "++ "): where it
// begins and ends. Both are 0 when the row was decided elsewhere.
struct entry_place {
    size_t at = 0, end = 0;
};

// The first row of the table whose phrase occurs anywhere in text: the
// lowest row among all the phrases found in one pass. A piece is seen up to
// its first NUL byte, as the C string functions see it: text is cut there.
// The pass looks at sixteen bytes at a time for those that can begin a
// phrase, and for a NUL. In line where a piece is read: it is the largest
// step of each.
[[gnu::always_inline]] inline row recognise(std::string_view &text, stamp_form &form,
                                             entry_place &entry)
{
    int best = row_count;
    const char *s = text.data();
    form = stamp_form::none;
    entry = entry_place();
#if defined(__SSE2__)
    const char *end = s + text.size();
    const size_t size = text.size();
    // The early test: most pieces are a stamp and an entry where Telix
    // writes it. The row found there can only give way to a lower row, and
    // only one that occurs after it (the stamp holds none, and no phrase
    // overlaps another), so the pass starts after it with the rows it may
    // still find; a piece whose entry stands elsewhere is looked at whole.
    size_t from = 0;
    int early = row_count;
    if (size > entry_column + 3 && (form = form_of_stamp(s)) != stamp_form::none) {
        const char *at = s + entry_column, *after = nullptr;
        best = phrase_at(at, end, after);
        if (best == row_count && at[0] == '+' && at[1] == '+' && at[2] == ' ') {
            at += 3;
            best = phrase_at(at, end, after);
        }
        from = best == row_count ? entry_column : static_cast<size_t>(after - s);
        early = best;
        if (best != row_count)
            entry = {static_cast<size_t>(at - s), from};
        if (best == 0 || from >= size)
            return static_cast<row>(best);
        // Too few bytes left for a phrase of a row before it (the line end
        // is in none): only a NUL among them is looked for, in at most two
        // loads (shortest_before is at most 23 bytes, the piece at least 24).
        size_t n = size - from;
        if (n - (s[size - 1] == '\n' ? 1 : 0) < shortest_before.size[best]) {
            const __m128i zero = _mm_setzero_si128();
            size_t nul_at = size;
            if (n > 16) {
                auto head = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + from)), zero)));
                if (head != 0)
                    nul_at = from + static_cast<size_t>(__builtin_ctz(head));
            }
            if (nul_at == size) {
                auto tail = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16)), zero)));
                if (n < 16)
                    tail &= 0xffffu << (16 - n);
                if (tail != 0)
                    nul_at = size - 16 + static_cast<size_t>(__builtin_ctz(tail));
            }
            if (nul_at < size)
                text = text.substr(0, nul_at);
            return static_cast<row>(best);
        }
    }
    for (size_t base = from; base < size; base += 16) {
        // The last sixteen bytes are read ending at the piece's end, over
        // bytes already seen; only a piece shorter than that is copied.
        unsigned in_piece = 0xffff;
        __m128i bytes;
        if (base + 16 <= size) {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + base));
        } else if (size >= 16) {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
            in_piece = 0xffffu << (16 - (size - base));
            base = size - 16;
        } else {
            char chunk[16] = {};
            memcpy(chunk, s, size);
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chunk));
            in_piece = (1u << size) - 1;
        }
        auto nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        if ((nul &= in_piece) != 0) {
            size_t at = base + static_cast<size_t>(__builtin_ctz(nul));
            text = text.substr(0, at);
            end = s + at;
            in_piece &= (1u << (at - base)) - 1;
        }
        // Every phrase begins with a capital letter and a small one, or
        // with "++". A byte's follower is known for all but the last of the
        // sixteen, which is let through.
        __m128i from_a = _mm_sub_epi8(bytes, _mm_set1_epi8('A'));
        __m128i capital = _mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8(25)), from_a);
        __m128i from_small_a = _mm_sub_epi8(bytes, _mm_set1_epi8('a'));
        __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(from_small_a, _mm_set1_epi8(25)), from_small_a);
        __m128i plus = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+'));
        auto capitals = static_cast<unsigned>(_mm_movemask_epi8(capital));
        auto smalls = static_cast<unsigned>(_mm_movemask_epi8(small));
        auto pluses = static_cast<unsigned>(_mm_movemask_epi8(plus));
        unsigned mask =
            ((capitals & (smalls >> 1 | 0x8000)) | (pluses & (pluses >> 1 | 0x8000))) & in_piece;
        for (; mask != 0 && best != 0; mask &= mask - 1)
            try_phrases_at(s + base + static_cast<size_t>(__builtin_ctz(mask)), end, best);
        if (nul != 0 || best == 0)
            break;
    }
    if (best != early)
        entry = entry_place();
#else
    text = text.substr(0, text.find('\0'));
    const char *end = s + text.size();
    for (const char *p = s; p < end && best != 0; p++)
        try_phrases_at(p, end, best);
#endif
    return static_cast<row>(best);
}


// True when the fields of a piece of row r can be cut from right after its
// phrase, found at entry after a Telix stamp, and come out as they do cut
// word by word from the stamp's end (see phrase_row::phrase_steps).
template <int r>
inline bool cut_after_phrase(const entry_place &entry, std::string_view text)
{
    constexpr const phrase_row &row = phrase_table[r];
    if constexpr (row.phrase_steps < 0) {
        return false;
    } else {
        if (entry.end == 0 || (row.at_column && entry.at != entry_column))
            return false;
        if constexpr (row.word_end_checked) {
            if (entry.end == text.size())
                return true;
            char c = text[entry.end];
            return row.word_end->has(c) && row.word_end_skipped->has(c);
        }
        return true;
    }
}

inline void put(piece_fields &f, field_slot into, std::string_view token)
{
    switch (into) {
    case field_slot::a:
        f.a = token;
        break;
    case field_slot::b:
        f.b = token;
        break;
    case field_slot::c:
        f.c = token;
        break;
    case field_slot::none:
        break;
    }
}

// The tokens of row r from step first on.
template <int r, size_t... k>
inline void cut_steps(tokenizer &t, piece_fields &f, size_t first, std::index_sequence<k...>)
{
    constexpr const phrase_row &row = phrase_table[r];
    ((k >= first ? put(f, row.step[k].into, t.next(*row.step[k].delims)) : void()), ...);
}

// Cuts the fields of a piece of row r: the first two words, date and
// clock, as the tokenizer would read them with blanks; after a stamp as
// Telix writes it they stand at known places, and the tokenizer goes on
// after the blank that ends the clock, or after the phrase when that comes
// to the same. The tokenizer is taken in line, each step's set of
// delimiters then known when korven is compiled.
template <int r>
[[gnu::flatten]] void cut_fields(piece_fields &f, std::string_view text, stamp_form form,
                                 const entry_place &entry, const char *readable)
{
    constexpr const phrase_row &row = phrase_table[r];
    if constexpr (row.steps > 0) {
        static_assert(row.steps >= 2 && row.step[0].delims == &blank_delims &&
                      row.step[1].delims == &blank_delims);
        constexpr auto all = std::make_index_sequence<phrase_table[r].steps>();
        if (form == stamp_form::telix) {
            put(f, row.step[0].into, text.substr(0, 8));
            put(f, row.step[1].into, text.substr(10, 8));
            if constexpr (row.steps > 2) {
                bool skip = cut_after_phrase<r>(entry, text);
                tokenizer t(text.substr(skip ? entry.end : 19), readable);
                cut_steps<r>(t, f, skip ? 2 + static_cast<size_t>(row.phrase_steps) : 2, all);
            }
        } else {
            tokenizer t(text, readable);
            cut_steps<r>(t, f, 0, all);
        }
    }
}

template <size_t... r>
inline void cut_row(::row row, piece_fields &f, std::string_view text, stamp_form form,
                    const entry_place &entry, const char *readable, std::index_sequence<r...>)
{
    ((row == static_cast<::row>(r) ? cut_fields<static_cast<int>(r)>(f, text, form, entry, readable)
                                 : void()),
     ...);
}


// Recognises the piece, then cuts its fields by its row of the table; the
// bytes up to readable (the piece's own at least) may be read.
[[gnu::always_inline]] inline piece_fields read_fields_in(std::string_view text,
                                                         const char *readable)
{
    piece_fields f;
    f.line_ends = !text.empty() && text.back() == '\n';
    stamp_form form;
    entry_place entry;
    f.row = recognise(text, form, entry);
    cut_row(f.row, f, text, form, entry, readable, std::make_index_sequence<row_count>());
    return f;
}


// read_piece, in line in the scan's loop.
[[gnu::always_inline]] inline piece_fields read_piece_here(char *start, size_t avail,
                                                           piece_cut &cut)
{
    bool crlf;
    cut.took = piece_bounds(start, avail, cut.text_size, crlf);
    // A CR LF piece is read in place: its CR stands for the '\n' of its text
    // while it is read, then is put back. No field read from a piece
    // reaches its line end (each stops at a '\n') but a speed, which is
    // read as a number that stops before it, so the fields say the same
    // over the bytes as over the text.
    char *last = start + cut.text_size - 1;
    if (crlf)
        *last = '\n';
    piece_fields f = read_fields_in({start, cut.text_size}, start + avail);
    if (crlf)
        *last = '\r';
    return f;
}

} // namespace recognition
