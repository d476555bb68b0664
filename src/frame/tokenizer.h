// Cutting fields out of a line the way the C tokenizer strtok does, without
// touching the line: each call names its own set of delimiter characters.
#pragma once

#include <cstdint>
#include <string_view>

// A set of delimiter characters, made from a literal when korven is
// compiled; declare each set once as a constant and pass it by name, so a
// test is one table lookup per character:
//     constexpr delim_set blanks(" \t\n");
class delim_set {
public:
    consteval explicit delim_set(const char *chars) : table_()
    {
        for (; *chars != '\0'; chars++)
            table_[static_cast<unsigned char>(*chars)] = true;
    }
    constexpr bool has(char c) const { return table_[static_cast<unsigned char>(c)]; }

private:
    bool table_[256];
};

class tokenizer {
public:
    explicit tokenizer(std::string_view text) : rest_(text) {}

    // Skips delimiter characters, returns the run up to the next delimiter
    // and cuts that delimiter off. Once no token is left, returns "" for this
    // and every later call. Example: on "D1 10:16:03 Connected with : Board\n",
    // the set " \t\n" gives "D1", then "10:16:03", ":\t\n" "Connected
    // with ", "\t\n" " Board".
    std::string_view next(const delim_set &delims)
    {
        size_t n = rest_.size(), begin = 0;
        while (begin < n && delims.has(rest_[begin]))
            begin++;
        if (begin == n) {
            rest_ = {};
            return {};
        }
        size_t end = begin + 1;
        while (end < n && !delims.has(rest_[end]))
            end++;
        std::string_view token = rest_.substr(begin, end - begin);
        rest_ = end == n ? std::string_view{} : rest_.substr(end + 1);
        return token;
    }

private:
    std::string_view rest_;
};

// The decimal value of the leading part of text, as atol reads it: blanks,
// a sign, then digits; 0 when there are none. A value beyond 10^15 reads as
// 10^15, so it never overflows.
long long leading_number(std::string_view text);
