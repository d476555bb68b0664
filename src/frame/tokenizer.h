// Cutting fields out of a line the way the C tokenizer strtok does, without
// touching the line: each call names its own set of delimiter characters.
#pragma once

#include <string_view>

class tokenizer {
public:
    explicit tokenizer(std::string_view text) : rest_(text) {}

    // Skips delimiter characters, returns the run up to the next delimiter
    // and cuts that delimiter off. Once no token is left, returns "" for this
    // and every later call. Example: on "D1 10:16:03 Connected with : Board\n",
    // next(" \t\n") gives "D1", then "10:16:03", next(":\t\n") "Connected
    // with ", next("\t\n") " Board".
    std::string_view next(const char *delims);

private:
    std::string_view rest_;
};

// The decimal value of the leading part of text, as atol reads it: blanks,
// a sign, then digits; 0 when there are none. A value beyond 10^15 reads as
// 10^15, so it never overflows.
long long leading_number(std::string_view text);
