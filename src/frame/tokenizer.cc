// The strtok-like tokenizer and the atol-like number reader.
#include "frame/tokenizer.h"

// Tokens are views into the caller's text, not copies, so that text must outlive them.
std::string_view tokenizer::next(const delim_set &delims)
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
    // Only one delimiter goes: "a::b" cut at ":" leaves ":b", and the next call skips the second
    // colon.
    rest_ = end == n ? std::string_view{} : rest_.substr(end + 1);
    return token;
}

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
    // Capping after each digit keeps the next step at 10^16 + 9 at most, well inside long long;
    // further digits leave the cap in place.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        if ((value = value * 10 + (text[i] - '0')) > limit)
            value = limit;
    return negative ? -value : value;
}
