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
    uint64_t hash = text.size() * 0x9E3779B97F4A7C15ULL;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    }
    uint64_t tail = 0;
    for (; i < text.size(); i++)
        tail = tail << 8 | static_cast<unsigned char>(text[i]);
    hash = (hash ^ tail) * 0xFF51AFD7ED558CCDULL;
    return hash ^ hash >> 32;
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
