// The strtok-like tokenizer and the atol-like number reader.
#include "bytes/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr delim_set blanks(" \t\n");
constexpr delim_set colon_tab_nl(":\t\n");
constexpr delim_set tab_nl("\t\n");
constexpr delim_set blank(" ");
constexpr delim_set x("x");

} // namespace

TEST(Tokenizer, BehavesLikeStrtok)
{
    tokenizer t("D1 10:16:03 Connected with : Example Board\n");
    EXPECT_EQ(t.next(blanks), "D1");
    EXPECT_EQ(t.next(blanks), "10:16:03");
    EXPECT_EQ(t.next(colon_tab_nl), "Connected with ");
    EXPECT_EQ(t.next(tab_nl), " Example Board");
    EXPECT_EQ(t.next(tab_nl), "");
    EXPECT_EQ(t.next(blank), "");
}

TEST(Tokenizer, OnceEmptyStaysEmpty)
{
    tokenizer t("  only  ");
    EXPECT_EQ(t.next(blank), "only");
    EXPECT_EQ(t.next(blank), "");
    EXPECT_EQ(t.next(x), "");
}

TEST(Tokenizer, LeadingNumberReadsLikeAtol)
{
    const struct {
        const char *text;
        long long value;
    } cases[] = {
        {"1622\n", 1622}, {"  -42x", -42}, {"+7", 7},  {"x12", 0},
        {"", 0},          {"- 3", 0},      {"0009", 9},
        {"99999999999999999999999", 1'000'000'000'000'000LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(leading_number(c.text), c.value) << c.text;
}

namespace {

// strtok on a copy of text, token after token, each with its own set; the
// tokens up to the first that is not found.
std::vector<std::string> strtok_tokens(const std::string &text, const std::vector<const char *> &sets)
{
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    std::vector<std::string> tokens;
    char *from = copy.data();
    for (const char *set : sets) {
        char *token = strtok(from, set);
        from = nullptr;
        tokens.push_back(token != nullptr ? token : "");
    }
    return tokens;
}

constexpr delim_set plus_colon(" +:");
constexpr delim_set many(" Elapsed time on line\n"); // too many to look for sixteen at a time

} // namespace

// Tokens long and short, ending anywhere in a sixteen-byte stretch or past
// it, with any set: the same as strtok's.
TEST(Tokenizer, SameAsStrtokOnRandomText)
{
    const char *sets[] = {" \t\n", " +:", ":\t\n", " Elapsed time on line\n"};
    const delim_set *tables[] = {&blanks, &plus_colon, &colon_tab_nl, &many};
    std::mt19937 rng(7);
    const std::string alphabet = "ab +:\t\nElx";
    for (int round = 0; round < 20000; round++) {
        std::string text;
        for (int n = static_cast<int>(rng() % 90); n > 0; n--)
            text += rng() % 4 == 0 ? alphabet[rng() % alphabet.size()] : 'q';
        std::vector<const char *> chosen;
        std::vector<int> which;
        for (int i = 0; i < 5; i++) {
            which.push_back(static_cast<int>(rng() % 4));
            chosen.push_back(sets[which.back()]);
        }
        std::vector<std::string> expected = strtok_tokens(text, chosen);
        tokenizer t(text);
        for (int i = 0; i < 5; i++) {
            // strtok keeps returning null once the text is used up; so does
            // the tokenizer with "".
            ASSERT_EQ(std::string(t.next(*tables[which[i]])), expected[i]) << text;
        }
    }
}
