/*
 * Checks text of a fixed capacity against std::string: its view and its C string must both give
 * the source cut at the capacity, and assigning it a tail of its own view must lose nothing.
 */
#include "bytes/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(FixedText, HoldsEveryLengthUpToItsCapacityAndCutsTheRest)
{
    // Every length the copy treats its own way: none, bytes, halves, words,
    // and more than two words.
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
    for (size_t n = 0; n <= source.size(); n++) {
        fixed_text<40> t(std::string_view(source).substr(0, n));
        std::string want = source.substr(0, n < 40 ? n : 40);
        EXPECT_EQ(t.view(), want) << n;
        EXPECT_EQ(std::string(t.c_str()), want) << n;
    }
    fixed_text<8> clock = "21:05:02 and more";
    EXPECT_EQ(clock, "21:05:02");
    fixed_text<8> empty = std::string_view();
    EXPECT_TRUE(empty.empty());
}

TEST(FixedText, TakesPartOfItselfWhole)
{
    for (size_t from = 0; from < 20; from++) {
        fixed_text<30> t = "0123456789abcdefghijklmnopq";
        // Copied out before the assignment, since the view looks into t, whose bytes the next line
        // replaces.
        std::string want = std::string(t.view().substr(from));
        t = t.view().substr(from);
        EXPECT_EQ(t.view(), want) << from;
    }
}
