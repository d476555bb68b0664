// A session of the log as a copy of the log holds it, reduced to what every
// copy of it shares: its bytes with every CR removed, a last ^Z of the file
// left out, and a line end after a closing line that lacks one. Two copies
// of one session give the same size and the same 128-bit hash, fed in any
// cuts. A quick hash, eight bytes at a time: no defence against texts made
// to collide.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

struct session_digest {
    uint64_t size = 0; // bytes, as reduced
    uint64_t a = 0, b = 0;
    bool operator==(const session_digest &) const = default;
};

class session_hasher {
public:
    // Adds the next bytes of the session, as the file holds them.
    void add(std::string_view raw)
    {
        if (raw.empty())
            return;
        if (held_eof_mark_) {
            put("\x1a", 1);
            held_eof_mark_ = false;
        }
        // A ^Z is held back until more follows: the file's last one is not
        // part of any session.
        if (raw.back() == '\x1a') {
            held_eof_mark_ = true;
            raw.remove_suffix(1);
        }
        while (!raw.empty()) {
            const void *cr = std::memchr(raw.data(), '\r', raw.size());
            size_t n = cr == nullptr ? raw.size()
                                     : static_cast<size_t>(static_cast<const char *>(cr) - raw.data());
            put(raw.data(), n);
            raw.remove_prefix(cr == nullptr ? n : n + 1);
        }
    }

    // The size of what was added so far, as reduced.
    uint64_t size() const { return size_; }
    // The last byte added, as reduced (0 before any).
    char last() const { return last_; }

    // The digest of the session: closed when it ends with its closing line
    // (which is given a line end when it has none), file_end when its bytes
    // end the file (a last ^Z is then left out). Starts the hasher again.
    session_digest finish(bool closed, bool file_end)
    {
        if (held_eof_mark_ && !file_end)
            put("\x1a", 1);
        held_eof_mark_ = false;
        if (closed && last_ != '\n')
            put("\n", 1);
        uint64_t tail = 0;
        std::memcpy(&tail, word_, have_);
        mix(tail ^ (static_cast<uint64_t>(have_) << 56));
        session_digest d;
        d.size = size_;
        d.a = final_mix(a_ ^ size_);
        d.b = final_mix(b_ ^ d.a);
        *this = session_hasher();
        return d;
    }

private:
    void put(const char *p, size_t n)
    {
        if (n == 0)
            return;
        size_ += n;
        last_ = p[n - 1];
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

    void mix(uint64_t w)
    {
        a_ = (a_ ^ w) * 0x9E3779B97F4A7C15ULL;
        a_ = a_ << 31 | a_ >> 33;
        b_ = (b_ + w) * 0xC2B2AE3D27D4EB4FULL;
        b_ = (b_ << 27 | b_ >> 37) ^ a_;
    }

    static uint64_t final_mix(uint64_t h)
    {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        return h ^ h >> 33;
    }

    uint64_t a_ = 0x243F6A8885A308D3ULL, b_ = 0x13198A2E03707344ULL;
    uint64_t size_ = 0;
    unsigned char word_[8] = {};
    size_t have_ = 0;
    char last_ = 0;
    bool held_eof_mark_ = false;
};
