// The text a transfer keeps: every length inside and on the heap, given
// longer and shorter texts in turn, copied, moved, and given part of itself,
// with the room it says may be read always its own.
#include "bytes/short_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The text holds want, ends in a NUL, and its room is whole blocks that
// hold it (read to the end, so that the sanitizer sees a byte beyond).
void expect_holds(const short_text &t, const std::string &want, const std::string &what)
{
    ASSERT_EQ(t.view(), want) << what;
    ASSERT_EQ(t.c_str()[t.size()], '\0') << what;
    size_t room = static_cast<size_t>(t.readable_end() - t.data());
    ASSERT_EQ(room % 16, 0u) << what;
    ASSERT_GT(room, want.size()) << what;
    volatile char last = t.readable_end()[-1];
    (void)last;
}

} // namespace

TEST(ShortText, HoldsEveryLengthGivenInAnyOrder)
{
    const std::string source(70, 'x');
    for (size_t first = 0; first <= 40; first++) {
        for (size_t then = 0; then <= 40; then += 3) {
            std::string a = source.substr(0, first), b = std::string(then, 'y');
            short_text t(a);
            expect_holds(t, a, "first " + std::to_string(first));
            t = b;
            expect_holds(t, b, "then " + std::to_string(then));
            short_text copy(t);
            expect_holds(copy, b, "copy");
            short_text moved(std::move(copy));
            expect_holds(moved, b, "moved");
            expect_holds(copy, "", "moved from");
            copy = moved;
            expect_holds(copy, b, "copied back");
            moved = std::move(t);
            expect_holds(moved, b, "moved over");
        }
    }
}

TEST(ShortText, TakesPartOfItselfWhole)
{
    for (size_t n : {5, 15, 16, 40}) {
        std::string text;
        for (size_t i = 0; i < n; i++)
            text += static_cast<char>('a' + i % 26);
        for (size_t from = 0; from < n; from++) {
            short_text t(text);
            t = t.view().substr(from);
            expect_holds(t, text.substr(from), std::to_string(n) + " from " + std::to_string(from));
        }
        short_text t(text);
        t = t;
        expect_holds(t, text, "itself");
    }
}
