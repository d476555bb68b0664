// Clock and duration texts: reading, writing, differences and sums.
#include "clock/clock.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bytes/tokenizer.h"

TEST(Clock, ConvertIntWritesTwoDigitsAPartAndEveryHourDigit)
{
    const struct {
        long long secs;
        const char *text;
    } cases[] = {
        {0, "00:00:00"},       {59, "00:00:59"},       {60, "00:01:00"},
        {3600, "01:00:00"},    {86399, "23:59:59"},    {359999, "99:59:59"},
        {360000, "100:00:00"}, {443045, "123:04:05"},  {-600, "-00:10:00"},
        {-3661, "-01:01:01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(convert_int(c.secs), c.text) << c.secs;
}

TEST(Clock, ReadSecondsCountsMissingPartsAsZero)
{
    const struct {
        const char *text;
        long long secs;
    } cases[] = {
        {"00:14:12", 852},  {"10:16:03", 36963}, {"12:30", 45000}, {"7", 25200},
        {"", 0},            {"error", 0},        {"123:04:05", 443045},
        {"-00:10:00", 600}, {"1::2", 3720},     {"::", 0},
        {"99999999999999999999:00:00", 1'000'000'000'000LL * 3600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_seconds(c.text), c.secs) << c.text;
}

TEST(Clock, DifferenceAndSum)
{
    const struct {
        const char *a, *b, *diff, *sum;
    } cases[] = {
        {"10:30:15", "10:16:03", "00:14:12", "20:46:18"},
        {"11:00:00", "09:00:00", "02:00:00", "20:00:00"},
        {"18:30:00", "08:15:00", "10:15:00", "26:45:00"},
        {"23:59:59", "00:00:01", "23:59:58", "24:00:00"},
        {"09:30:00", "09:30:00", "00:00:00", "19:00:00"},
        // No wrap at midnight: the caller decides what a negative span means.
        {"00:05:00", "23:55:00", "-23:50:00", "24:00:00"},
        {"99:59:59", "00:00:01", "99:59:58", "100:00:00"},
        {"error", "", "00:00:00", "00:00:00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(difference(c.a, c.b), c.diff) << c.a << " - " << c.b;
        EXPECT_EQ(time_sum(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

// The eight-character clock texts read the same by the quick way as by
// cutting them at ':' and reading each part as atol does; so does the time
// of day the tariff's bands are compared with.
TEST(Clock, EightCharacterClocksReadAsTheirPartsDo)
{
    constexpr delim_set colon(":"), hour_delims(" :"), minute_delims(" :\n");
    const char chars[] = "0123456789: -+a";
    std::mt19937 rng(11);
    for (int n = 0; n < 200000; n++) {
        std::string text(8, '0');
        for (char &c : text)
            c = chars[rng() % (sizeof chars - 1)];
        if (n % 2 == 0) { // most texts of the log are well formed
            text[2] = ':';
            text[5] = ':';
        }
        tokenizer t(text);
        long long h = leading_number(t.next(colon)), m = leading_number(t.next(colon)),
                  s = leading_number(t.next(colon));
        ASSERT_EQ(read_seconds(text), h * 3600 + m * 60 + s) << text;
        tokenizer d(text);
        long long dh = leading_number(d.next(hour_delims)), dm = leading_number(d.next(minute_delims));
        ASSERT_EQ(time_of_day(text), dh * 100 + dm) << text;
    }
}
