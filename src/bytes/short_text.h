// A text of any length that holds fifteen bytes or fewer inside itself and
// a longer one on the heap, in whole blocks of sixteen: every block of its
// room may be read (readable_end), so that the JSON copies a transfer's
// file and protocol a block at a time. A connection may hold a great many
// transfers, so the text takes 24 bytes besides what is on the heap, less
// than a std::string. Like a string it keeps its room when it is given a
// shorter text, so that reusing it costs no allocation.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class short_text {
public:
    short_text() = default;
    short_text(std::string_view text) { assign(text); }
    short_text(const char *text) { assign(text); }
    short_text(const short_text &other) { assign(other.view()); }
    short_text(short_text &&other) noexcept { take(other); }
    ~short_text() { release(); }

    short_text &operator=(const short_text &other)
    {
        assign(other.view());
        return *this;
    }
    short_text &operator=(short_text &&other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    short_text &operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    short_text &operator=(const char *text) { return *this = std::string_view(text); }

    // Holds text (which may be part of this text itself).
    void assign(std::string_view text)
    {
        size_t n = text.size();
        char *to = room_ != 0 ? heap_ : inside_;
        size_t room = room_ != 0 ? room_ : sizeof inside_;
        if (n + 1 > room) {
            room = (n + 1 + 15) / 16 * 16;
            to = new char[room];
            std::memcpy(to, text.data(), n);
            release();
            heap_ = to;
            room_ = static_cast<uint32_t>(room);
        } else {
            std::memmove(to, text.data(), n);
        }
        to[n] = '\0';
        size_ = static_cast<uint32_t>(n);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char *data() const { return room_ != 0 ? heap_ : inside_; }
    const char *c_str() const { return data(); }
    // Where the bytes that may be read end: the room's end, past the text.
    const char *readable_end() const { return data() + (room_ != 0 ? room_ : sizeof inside_); }

    std::string_view view() const { return std::string_view(data(), size_); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const short_text &a, const short_text &b)
    {
        return a.view() == b.view();
    }
    friend bool operator==(const short_text &a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const short_text &a, const char *b) { return a.view() == b; }

private:
    void release()
    {
        if (room_ != 0)
            delete[] heap_;
        room_ = 0;
        size_ = 0;
        inside_[0] = '\0';
    }
    // Takes other's text and room, leaving it empty.
    void take(short_text &other)
    {
        std::memcpy(inside_, other.inside_, sizeof inside_);
        size_ = other.size_;
        room_ = other.room_;
        other.room_ = 0;
        other.size_ = 0;
        other.inside_[0] = '\0';
    }

    // The text inside, or the heap's room (room_ bytes) while room_ is not 0.
    union {
        char inside_[16] = {};
        char *heap_;
    };
    uint32_t size_ = 0;
    uint32_t room_ = 0;
};

inline std::string operator+(const std::string &a, const short_text &b) { return a + b.str(); }
inline std::string operator+(const char *a, const short_text &b) { return a + b.str(); }
inline std::string operator+(const short_text &a, const char *b) { return a.str() + b; }
