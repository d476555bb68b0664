// A quick hash of a short text, a system's name or a dialling prefix, for
// the tables that find one again among those seen: eight bytes at a time,
// each word mixed in by one multiplication. It spreads names over slots;
// it is no defence against texts made to collide.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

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
