// SHA-256 and base64, computed when compiled where the text is known then:
// a page names the hash of its own script in its content security policy,
// so the hash is made from the script itself and cannot fall behind it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sha256_detail {

constexpr uint32_t k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// The byte at i of the message padded as the standard pads it: the text,
// 0x80, zeros, and its length in bits in the last eight bytes.
constexpr uint8_t padded_byte(std::string_view text, uint64_t i, uint64_t total)
{
    if (i < text.size())
        return static_cast<uint8_t>(text[i]);
    if (i == text.size())
        return 0x80;
    if (i >= total - 8)
        return static_cast<uint8_t>((static_cast<uint64_t>(text.size()) * 8) >> (8 * (total - 1 - i)));
    return 0;
}

} // namespace sha256_detail

constexpr std::array<uint8_t, 32> sha256(std::string_view text)
{
    using namespace sha256_detail;
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const uint64_t total = (text.size() + 9 + 63) / 64 * 64;
    for (uint64_t block = 0; block < total; block += 64) {
        uint32_t w[64] = {};
        for (int t = 0; t < 16; t++)
            for (int b = 0; b < 4; b++)
                w[t] = (w[t] << 8) | padded_byte(text, block + 4 * t + b, total);
        for (int t = 16; t < 64; t++) {
            uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], x = h[7];
        for (int t = 0; t < 64; t++) {
            uint32_t t1 = x + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[t] +
                          w[t];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            x = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        uint32_t add[8] = {a, b, c, d, e, f, g, x};
        for (int i = 0; i < 8; i++)
            h[i] += add[i];
    }
    std::array<uint8_t, 32> digest{};
    for (int i = 0; i < 32; i++)
        digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The 32 bytes of a digest in base64, with its padding: 44 characters.
constexpr std::array<char, 44> base64_of(const std::array<uint8_t, 32> &d)
{
    constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<char, 44> out{};
    int o = 0;
    for (int i = 0; i < 32; i += 3) {
        uint32_t n = static_cast<uint32_t>(d[i]) << 16;
        if (i + 1 < 32)
            n |= static_cast<uint32_t>(d[i + 1]) << 8;
        if (i + 2 < 32)
            n |= d[i + 2];
        out[o++] = letters[(n >> 18) & 63];
        out[o++] = letters[(n >> 12) & 63];
        out[o++] = i + 1 < 32 ? letters[(n >> 6) & 63] : '=';
        out[o++] = i + 2 < 32 ? letters[n & 63] : '=';
    }
    return out;
}
