// The strtok-like tokenizer and the atol-like number reader.
#include "frame/tokenizer.h"

#include <gtest/gtest.h>

#include <string>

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
