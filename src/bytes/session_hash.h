// A session of the log as a copy of the log holds it, reduced to what every
// copy of it shares: its bytes with every CR removed, a last ^Z of the file
// left out, and a line end after a closing line that lacks one. Two copies
// of one session give the same size and the same 128-bit digest, however
// they are cut: each line is hashed (a quick hash, eight bytes at a time),
// and the lines' hashes are folded into two polynomials modulo 2^61 - 1.
// Beside it, the quick hash of a session's bytes as they stand, which most
// copies share too (a backup holds the bytes of the log it was taken from)
// and which tells a file that changed. No defence against texts made to
// collide.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

struct session_digest {
    uint64_t size = 0; // bytes, as reduced
    uint64_t a = 0, b = 0;
    bool operator==(const session_digest &) const = default;
};

namespace session_hashing {

constexpr uint64_t prime = (uint64_t{1} << 61) - 1;
constexpr uint64_t base_a = 0x1F3D5B79A2C4E6F1ULL % prime;
constexpr uint64_t base_b = 0x0A1B2C3D4E5F6071ULL % prime;

inline uint64_t reduce(uint64_t r)
{
    r = (r & prime) + (r >> 61);
    return r >= prime ? r - prime : r;
}

// Every compiler korven is built with has 128-bit integers, as an extension.
__extension__ typedef unsigned __int128 wide;

inline uint64_t mul(uint64_t a, uint64_t b)
{
    wide p = static_cast<wide>(a) * b;
    return reduce((static_cast<uint64_t>(p) & prime) + static_cast<uint64_t>(p >> 61));
}

} // namespace session_hashing

// The hash of one line, as reduced (its '\n' among its bytes when it has
// one), fed in any cuts.
class line_hasher {
public:
    void put(const char *p, size_t n)
    {
        if (n == 0)
            return;
        size_ += n;
        if (have_ > 0) {
            size_t k = n < 8 - have_ ? n : 8 - have_;
            std::memcpy(word_ + have_, p, k);
            have_ += k;
            p += k;
            n -= k;
            if (have_ < 8)
                return;
            uint64_t w;
            std::memcpy(&w, word_, 8);
            mix(w);
            have_ = 0;
        }
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        std::memcpy(word_, p, n);
        have_ = n;
    }
    uint64_t size() const { return size_; }

    // The line's hash (below 2^61 - 1); starts again.
    uint64_t finish()
    {
        uint64_t tail = 0;
        std::memcpy(&tail, word_, have_);
        mix(tail ^ (static_cast<uint64_t>(have_) << 56));
        uint64_t h = h_ ^ size_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        *this = line_hasher();
        return session_hashing::reduce(h);
    }

private:
    void mix(uint64_t w)
    {
        h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ULL;
        h_ = h_ << 31 | h_ >> 33;
    }

    uint64_t h_ = 0x243F6A8885A308D3ULL;
    uint64_t size_ = 0;
    unsigned char word_[8] = {};
    size_t have_ = 0;
};

// Adds n bytes at p to a line's hash, without their CRs.
inline void put_without_cr(line_hasher &h, const char *p, size_t n)
{
    while (n > 0) {
        const void *cr = std::memchr(p, '\r', n);
        size_t k = cr == nullptr ? n : static_cast<size_t>(static_cast<const char *>(cr) - p);
        h.put(p, k);
        if (cr == nullptr)
            return;
        p += k + 1;
        n -= k + 1;
    }
}

// The hash of a whole line held at once.
inline uint64_t hash_of_line(const char *p, size_t n)
{
    line_hasher h;
    h.put(p, n);
    return h.finish();
}

// Whole lines, folded one after the other.
struct lines_fold {
    uint64_t a = 0, b = 0;
    uint64_t lines = 0, size = 0;

    void add_line(uint64_t line_hash, uint64_t line_size)
    {
        using namespace session_hashing;
        a = reduce(mul(a, base_a) + line_hash);
        b = reduce(mul(b, base_b) + (line_hash ^ 0x5555555555555555ULL) % prime);
        lines++;
        size += line_size;
    }
    session_digest digest() const { return {size, a, b}; }
};

// The hash of bytes as they stand, fed in any cuts: four lanes of eight
// bytes, multiplied and turned, so that a log is hashed at about the speed
// it is read.
class raw_hasher {
public:
    void add(const char *p, size_t n)
    {
        size_ += n;
        if (have_ > 0) {
            size_t k = n < sizeof stripe_ - have_ ? n : sizeof stripe_ - have_;
            std::memcpy(stripe_ + have_, p, k);
            have_ += k;
            p += k;
            n -= k;
            if (have_ < sizeof stripe_)
                return;
            mix_stripe(stripe_);
            have_ = 0;
        }
        for (; n >= sizeof stripe_; p += sizeof stripe_, n -= sizeof stripe_)
            mix_stripe(p);
        std::memcpy(stripe_, p, n);
        have_ = n;
    }
    uint64_t size() const { return size_; }

    // The hash of all that was added; starts again.
    uint64_t finish()
    {
        uint64_t h = turn(lane_[0], 1) + turn(lane_[1], 7) + turn(lane_[2], 12) + turn(lane_[3], 18);
        for (uint64_t lane : lane_)
            h = (h ^ round(0, lane)) * p1 + p4;
        h += size_;
        for (size_t at = 0; at < have_; at += 8) {
            uint64_t w = 0;
            std::memcpy(&w, stripe_ + at, have_ - at < 8 ? have_ - at : 8);
            h = turn(h ^ round(0, w), 27) * p1 + p4;
        }
        h ^= h >> 33;
        h *= p2;
        h ^= h >> 29;
        h *= p3;
        h ^= h >> 32;
        *this = raw_hasher();
        return h;
    }

private:
    static constexpr uint64_t p1 = 0x9E3779B185EBCA87ULL, p2 = 0xC2B2AE3D27D4EB4FULL,
                              p3 = 0x165667B19E3779F9ULL, p4 = 0x85EBCA77C2B2AE63ULL;
    static uint64_t turn(uint64_t x, int r) { return x << r | x >> (64 - r); }
    static uint64_t round(uint64_t lane, uint64_t w) { return turn(lane + w * p2, 31) * p1; }
    template <class Byte>
    void mix_stripe(const Byte *p)
    {
        for (int i = 0; i < 4; i++) {
            uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            lane_[i] = round(lane_[i], w);
        }
    }

    uint64_t lane_[4] = {p1 + p2, p2, 0, 0 - p1};
    unsigned char stripe_[32] = {};
    size_t have_ = 0;
    uint64_t size_ = 0;
};

// The digest of a session fed as the file holds it, in any cuts.
class session_hasher {
public:
    void add(std::string_view raw)
    {
        if (raw.empty())
            return;
        if (held_eof_mark_) {
            line_.put("\x1a", 1);
            held_eof_mark_ = false;
        }
        // A ^Z is held back until more follows: the file's last one is not
        // part of any session.
        if (raw.back() == '\x1a') {
            held_eof_mark_ = true;
            raw.remove_suffix(1);
        }
        while (!raw.empty()) {
            const void *nl = std::memchr(raw.data(), '\n', raw.size());
            size_t n = nl == nullptr ? raw.size()
                                     : static_cast<size_t>(static_cast<const char *>(nl) - raw.data());
            put_without_cr(line_, raw.data(), n);
            if (nl == nullptr)
                break;
            line_.put("\n", 1);
            end_line();
            raw.remove_prefix(n + 1);
        }
    }

    // The digest: closed when the session ends with its closing line
    // (which is given a line end when it has none), file_end when its
    // bytes end the file (a last ^Z is then left out). Starts again.
    // The hashes of its first and last lines (as hash_of_line gives them)
    // go to first_line and last_line when asked.
    session_digest finish(bool closed, bool file_end, uint64_t *first_line = nullptr,
                          uint64_t *last_line = nullptr)
    {
        if (held_eof_mark_ && !file_end)
            line_.put("\x1a", 1);
        if (line_.size() > 0) {
            if (closed)
                line_.put("\n", 1);
            end_line();
        }
        session_digest d = fold_.digest();
        if (first_line != nullptr)
            *first_line = first_line_;
        if (last_line != nullptr)
            *last_line = last_line_;
        *this = session_hasher();
        return d;
    }

private:
    void end_line()
    {
        uint64_t size = line_.size();
        uint64_t h = line_.finish();
        if (fold_.lines == 0)
            first_line_ = h;
        last_line_ = h;
        fold_.add_line(h, size);
    }

    line_hasher line_;
    uint64_t first_line_ = 0, last_line_ = 0;
    lines_fold fold_;
    bool held_eof_mark_ = false;
};
