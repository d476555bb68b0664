// Cutting fields out of a line the way the C tokenizer strtok does, without
// touching the line: each call names its own set of delimiter characters.
#pragma once

#include <cstdint>
#include <string_view>

// A set of delimiter characters, made from a literal when korven is compiled:
// t.next(" \t\n") costs no more than a table lookup per character.
class delim_set {
public:
    consteval delim_set(const char *chars)
    {
        for (; *chars != '\0'; chars++) {
            auto c = static_cast<unsigned char>(*chars);
            bits_[c >> 6] |= uint64_t{1} << (c & 63);
        }
    }
    constexpr bool has(char ch) const
    {
        auto c = static_cast<unsigned char>(ch);
        return (bits_[c >> 6] >> (c & 63) & 1) != 0;
    }

private:
    uint64_t bits_[4] = {};
};

class tokenizer {
public:
    explicit tokenizer(std::string_view text) : rest_(text) {}

    // Skips delimiter characters, returns the run up to the next delimiter
    // and cuts that delimiter off. Once no token is left, returns "" for this
    // and every later call. Example: on "D1 10:16:03 Connected with : Board\n",
    // next(" \t\n") gives "D1", then "10:16:03", next(":\t\n") "Connected
    // with ", next("\t\n") " Board".
    std::string_view next(const delim_set &delims);

private:
    std::string_view rest_;
};

// The decimal value of the leading part of text, as atol reads it: blanks,
// a sign, then digits; 0 when there are none. A value beyond 10^15 reads as
// 10^15, so it never overflows.
long long leading_number(std::string_view text);
