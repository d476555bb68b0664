// Appending many small pieces to a text through a pointer: the room for a
// whole record is made once, so that each piece costs a copy and a compare,
// not a call. The exports write every connection this way.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bytes/short_copy.h"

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

    [[gnu::always_inline]] void add(char c)
    {
        if (at_ == end_)
            make_room(1);
        *at_++ = c;
    }

    [[gnu::always_inline]] void add(std::string_view bytes)
    {
        if (static_cast<size_t>(end_ - at_) < bytes.size())
            make_room(bytes.size());
        at_ = copy(at_, bytes);
    }

    // Copies bytes to p and returns where they end, with no call for a
    // short piece (short_copy).
    [[gnu::always_inline]] static char *copy(char *p, std::string_view bytes)
    {
        short_copy(p, bytes.data(), bytes.size());
        return p + bytes.size();
    }

    // Where up to n bytes may be written at once; done(end) then says where
    // they ended.
    [[gnu::always_inline]] char *room(size_t n)
    {
        if (static_cast<size_t>(end_ - at_) < n)
            make_room(n);
        return at_;
    }
    // A write past the room made would have written past the text: the
    // debug builds stop there.
    void done(char *end)
    {
        assert(end <= end_);
        at_ = end;
    }

private:
    // At least n bytes free after at_, and a few hundred more when the
    // first guess fell short. Only what is asked for is cleared: the string
    // itself grows its capacity by doubling.
    [[gnu::noinline]] void make_room(size_t n)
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
