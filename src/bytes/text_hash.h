// Finding a short text again among those seen, a system's name or a
// dialling prefix: a quick hash of it, eight bytes at a time, each word
// mixed in by one multiplication, and rows found through slots by that
// hash. It spreads names over slots; it is no defence against texts made
// to collide.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

inline uint64_t text_hash(std::string_view text)
{
    const char *p = text.data();
    const size_t n = text.size();
    uint64_t hash = n * 0x9E3779B97F4A7C15ULL;
    auto mix = [&hash](uint64_t word) {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    };
    auto word_at = [p](size_t at) {
        uint64_t word;
        std::memcpy(&word, p + at, 8);
        return word;
    };
    // The last word overlaps the one before it rather than being gathered
    // a byte at a time: the length, mixed in first, tells such texts apart.
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            mix(word_at(i));
        mix(word_at(n - 8));
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        mix(uint64_t{head} << 32 | tail);
    } else {
        auto byte = [p](size_t at) { return uint64_t{static_cast<unsigned char>(p[at])}; };
        mix(n == 0 ? 0 : byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1));
    }
    return hash;
}

// Rows keyed by a text (key_of(row)) are found through slots: a power of
// two of them, at most half in use, each 0 or a row's place plus one. The
// slot where the row of key is, or the empty one where it would go.
template <class Rows, class KeyOf>
size_t slot_of(const Rows &rows, const std::vector<uint32_t> &slots, std::string_view key,
               KeyOf key_of)
{
    size_t mask = slots.size() - 1;
    size_t at = static_cast<size_t>(text_hash(key)) & mask;
    while (slots[at] != 0 && key_of(rows[slots[at] - 1]) != key)
        at = (at + 1) & mask;
    return at;
}

// The row of key, made (make()) at the end of rows when new.
template <class Row, class KeyOf, class Make>
Row &row_of(std::vector<Row> &rows, std::vector<uint32_t> &slots, std::string_view key,
            KeyOf key_of, Make make)
{
    if (slots.empty())
        slots.assign(64, 0);
    size_t at = slot_of(rows, slots, key, key_of);
    if (slots[at] != 0)
        return rows[slots[at] - 1];
    rows.push_back(make());
    slots[at] = static_cast<uint32_t>(rows.size());
    if (2 * rows.size() > slots.size()) {
        slots.assign(2 * slots.size(), 0);
        for (size_t i = 0; i < rows.size(); i++)
            slots[slot_of(rows, slots, key_of(rows[i]), key_of)] = static_cast<uint32_t>(i + 1);
    }
    return rows.back();
}
