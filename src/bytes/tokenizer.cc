// The atol-like number reader.
#include "bytes/tokenizer.h"

// Goes through text once, over blanks, sign and digits, and stops at the first other character.
long long leading_number(std::string_view text)
{
    constexpr long long limit = 1'000'000'000'000'000LL;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    long long value = 0;
    // Held to limit after each digit, value times ten plus nine still fits in a long long.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        if ((value = value * 10 + (text[i] - '0')) > limit)
            value = limit;
    return negative ? -value : value;
}
