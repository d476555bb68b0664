// Cutting fields out of a line the way the C tokenizer strtok does, without
// touching the line: each call names its own set of delimiter characters.
#pragma once

#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A set of delimiter characters, made from a literal when korven is
// compiled; declare each set once as a constant and pass it by name, so a
// test is one table lookup per character:
//     constexpr delim_set blanks(" \t\n");
class delim_set {
public:
    consteval explicit delim_set(const char *chars) : table_(), chars_(), count_(0)
    {
        for (; *chars != '\0'; chars++) {
            auto c = static_cast<unsigned char>(*chars);
            if (!table_[c] && count_ < max_listed)
                chars_[count_] = static_cast<char>(c);
            if (!table_[c])
                count_++;
            table_[c] = true;
        }
    }
    constexpr bool has(char c) const { return table_[static_cast<unsigned char>(c)]; }

    // The set's characters, when it has at most max_listed of them: the
    // tokenizer then looks for them sixteen bytes at a time.
    static constexpr int max_listed = 6;
    constexpr int listed() const { return count_ <= max_listed ? count_ : 0; }
    constexpr char listed_char(int i) const { return chars_[i]; }

private:
    bool table_[256];
    char chars_[max_listed];
    int count_;
};

class tokenizer {
public:
    explicit tokenizer(std::string_view text) : rest_(text), readable_(text.data() + text.size()) {}
    // The same, where the bytes up to readable (at least the text's own)
    // may be read: then a token that ends within sixteen bytes of the
    // text's end is found sixteen bytes at a time too.
    tokenizer(std::string_view text, const char *readable) : rest_(text), readable_(readable) {}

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
#if defined(__SSE2__)
        if (int k = delims.listed(); k > 0) {
            for (; end < n && (end + 16 <= n || rest_.data() + end + 16 <= readable_); end += 16) {
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rest_.data() + end));
                __m128i hit = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(delims.listed_char(0)));
                for (int i = 1; i < k; i++)
                    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(delims.listed_char(i))));
                auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
                // Only the text's own bytes count.
                if (n - end < 16)
                    mask &= (1u << (n - end)) - 1;
                if (mask != 0)
                    return cut(begin, end + static_cast<size_t>(__builtin_ctz(mask)));
            }
            if (end >= n)
                return cut(begin, n);
        }
#endif
        while (end < n && !delims.has(rest_[end]))
            end++;
        return cut(begin, end);
    }

private:
    // The token from begin to end, the delimiter at end cut off.
    std::string_view cut(size_t begin, size_t end)
    {
        size_t n = rest_.size();
        std::string_view token = rest_.substr(begin, end - begin);
        rest_ = end == n ? std::string_view{} : rest_.substr(end + 1);
        return token;
    }

private:
    std::string_view rest_;
    const char *readable_;
};

// The decimal value of the leading part of text, as atol reads it: blanks,
// a sign, then digits; 0 when there are none. A value beyond 10^15 reads as
// 10^15, so it never overflows.
long long leading_number(std::string_view text);
