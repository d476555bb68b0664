// Appending many small pieces to a text through a pointer: the room for a
// whole record is made once, so that each piece costs a copy and a compare,
// not a call. The exports write every connection this way.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class text_appender {
public:
    // Appends to text, making room for about expected bytes at first (more
    // is made as it is needed). The text holds exactly what was appended
    // once the appender is gone.
    text_appender(std::string &text, size_t expected) : text_(text), from_(text.size())
    {
        make_room(expected);
    }
    ~text_appender() { text_.resize(static_cast<size_t>(at_ - text_.data())); }
    text_appender(const text_appender &) = delete;
    text_appender &operator=(const text_appender &) = delete;

    void add(char c)
    {
        if (at_ == end_)
            make_room(1);
        *at_++ = c;
    }

    void add(std::string_view bytes)
    {
        if (static_cast<size_t>(end_ - at_) < bytes.size())
            make_room(bytes.size());
        at_ = copy(at_, bytes);
    }

    // Copies bytes to p and returns where they end. Most pieces are short:
    // up to sixteen bytes are copied as two overlapping words, which reads
    // and writes nothing outside them and costs no call.
    [[gnu::always_inline]] static char *copy(char *p, std::string_view bytes)
    {
        const char *from = bytes.data();
        size_t n = bytes.size();
        if (n >= 8 && n <= 16) {
            uint64_t first, last;
            std::memcpy(&first, from, 8);
            std::memcpy(&last, from + n - 8, 8);
            std::memcpy(p, &first, 8);
            std::memcpy(p + n - 8, &last, 8);
        } else if (n >= 4 && n < 8) {
            uint32_t first, last;
            std::memcpy(&first, from, 4);
            std::memcpy(&last, from + n - 4, 4);
            std::memcpy(p, &first, 4);
            std::memcpy(p + n - 4, &last, 4);
        } else if (n > 0) {
            std::memcpy(p, from, n);
        }
        return p + n;
    }

    // Where up to n bytes may be written at once; done(end) then says where
    // they ended.
    char *room(size_t n)
    {
        if (static_cast<size_t>(end_ - at_) < n)
            make_room(n);
        return at_;
    }
    void done(char *end) { at_ = end; }

private:
    // At least n bytes free after at_, and a few hundred more when the
    // first guess fell short. Only what is asked for is cleared: the string
    // itself grows its capacity by doubling.
    void make_room(size_t n)
    {
        size_t used = at_ == nullptr ? from_ : static_cast<size_t>(at_ - text_.data());
        if (at_ != nullptr && n < 256)
            n = 256;
        text_.resize(used + n);
        at_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }

    std::string &text_;
    size_t from_;
    char *at_ = nullptr;
    char *end_ = nullptr;
};
