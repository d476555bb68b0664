// A text of at most N bytes kept inside the record that holds it: a record
// of such fields is copied as one block of bytes, with no allocation and no
// call per field. It reads as a std::string_view, and holds a NUL after its
// bytes for the C functions. Assigning a longer text keeps its first N bytes.
// Its room is a whole number of sixteen-byte blocks, all of which may be
// read (readable_end), so that the exports copy it a block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytes/short_copy.h"

template <size_t N>
class fixed_text {
    static_assert(N > 0 && N < 256, "the size is kept in one byte");

public:
    static constexpr size_t capacity = N;
    // The room: N bytes and the NUL, rounded up to whole blocks of sixteen.
    static constexpr size_t room = (N + 1 + 15) / 16 * 16;

    constexpr fixed_text() = default;
    fixed_text(std::string_view text) { assign(text); }
    fixed_text(const char *text) { assign(text); }
    fixed_text(const std::string &text) { assign(text); }

    fixed_text &operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    fixed_text &operator=(const char *text) { return *this = std::string_view(text); }
    fixed_text &operator=(const std::string &text) { return *this = std::string_view(text); }

    // Keeps the first N bytes of text.
    void assign(std::string_view text)
    {
        size_t n = text.size() < N ? text.size() : N;
        // A text of its own bytes comes out right (short_copy allows it).
        short_copy(bytes_, text.data(), n);
        bytes_[n] = '\0';
        size_ = static_cast<uint8_t>(n);
    }

    void clear()
    {
        size_ = 0;
        bytes_[0] = '\0';
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char *data() const { return bytes_; }
    const char *c_str() const { return bytes_; }
    const char *begin() const { return bytes_; }
    const char *end() const { return bytes_ + size_; }
    // Where the bytes that may be read end: the room's end, past the text.
    const char *readable_end() const { return bytes_ + room; }
    char operator[](size_t i) const { return bytes_[i]; }
    char back() const { return bytes_[size_ - 1]; }

    std::string_view view() const { return std::string_view(bytes_, size_); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const fixed_text &a, const fixed_text &b)
    {
        return a.view() == b.view();
    }
    friend bool operator==(const fixed_text &a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const fixed_text &a, const char *b) { return a.view() == b; }
    friend bool operator==(const fixed_text &a, const std::string &b) { return a.view() == b; }
    friend auto operator<=>(const fixed_text &a, const fixed_text &b)
    {
        return a.view() <=> b.view();
    }

private:
    uint8_t size_ = 0;
    char bytes_[room] = {};
};

template <size_t N>
std::string operator+(const std::string &a, const fixed_text<N> &b)
{
    return a + b.str();
}
template <size_t N>
std::string operator+(const char *a, const fixed_text<N> &b)
{
    return a + b.str();
}
template <size_t N>
std::string operator+(const fixed_text<N> &a, const char *b)
{
    return a.str() + b;
}
