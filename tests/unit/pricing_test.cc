// Reading tariff lines, time-of-day bands and the price of a connection.
#include "tariff/pricing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bytes/piece_reader.h"
#include "tariff/tariff_file.h"
#include "tariff_text.h"

namespace {

// Feeds tariff text to the reader and checks the lines it yields, the band a time falls in and the
// price of a connection. Text goes in through read_line or read, the lines show up in pay, and
// src_telecom_pay picks the one that fits prefix, start and, where given, date, then applies its
// rates to the time online. Order matters: the first line that fits sets the price, and a //@days
// or //@valid directive governs the lines read after it. The directive tests also compare what
// reaches stderr.
class Pricing : public ::testing::Test {
protected:
    test_tariff t;

    // The price of a call, as the listing prints it.
    std::string price(const char *prefix, const char *start, const char *online)
    {
        float p = src_telecom_pay(t.pay, prefix, start, online);
        char text[32];
        // The width of six is why expected prices carry leading blanks: 4.5 gives "  4.50". It is
        // a minimum only, so 1501 still prints whole, as "1501.00".
        snprintf(text, sizeof text, "%6.2f", static_cast<double>(p));
        return text;
    }
};

TEST_F(Pricing, FirstPeriodWholeThenEveryStartedStep)
{
    // Three minutes at 0.50 each make 1.50, then 0.25 falls due for each minute started. 00:14:12
    // is 11.2 minutes past the first period, so 12 steps: 1.50 + 3.00 = 4.50. Reaching the
    // boundary already starts a step, hence 1.75 at exactly 00:03:00 but 1.50 at 00:02:59. A time
    // that is negative or no time at all still costs the first period.
    t.read_line("555- 08:00-18:00 3 0.50 1 0.25\n");
    const struct {
        const char *online, *price;
    } cases[] = {
        {"00:14:12", "  4.50"}, {"00:02:30", "  1.50"}, {"00:03:00", "  1.75"},
        {"00:02:59", "  1.50"}, {"00:00:00", "  1.50"}, {"error", "  1.50"},
        {"-01:00:00", "  1.50"}, {"100:00:00", "1501.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(price("555-", "10:16:03", c.online), c.price) << c.online;
}

TEST_F(Pricing, ArithmeticIsSinglePrecision)
{
    // 1 * 0.05 + 3 * 0.125 is 0.425 in decimals; a float lands above it, a
    // double below, and the listing shows the float's rounding.
    t.read_line("555- 08:00-18:00 1 0.05 1 0.125\n");
    // Two minutes past a first period of one, with the step begun on the boundary, make the three
    // steps of the sum above.
    EXPECT_EQ(price("555-", "10:16:03", "00:03:00"), "  0.43");
}

TEST_F(Pricing, IncrementNotAboveZeroChargesTheFirstPeriodOnly)
{
    // The number of steps comes from dividing by the increment, so zero and below need a case of
    // their own. An hour online then costs 3 * 0.50 and nothing more.
    t.read_line("555- 08:00-18:00 3 0.50 0 0.25\n");
    t.read_line("666- 08:00-18:00 3 0.50 -1 0.25\n");
    EXPECT_EQ(price("555-", "10:16:03", "01:00:00"), "  1.50");
    EXPECT_EQ(price("666-", "10:16:03", "01:00:00"), "  1.50");
}

TEST_F(Pricing, PriceBeyondAFloatIsZero)
{
    // Over seven million minutes in steps of 1e-30 at 3e38 each is far beyond the largest float,
    // about 3.4e38. The result has to be a plain 0.00, not an infinity printed in the listing.
    t.read_line("555- 08:00-18:00 1 1 1e-30 3e38\n");
    EXPECT_EQ(price("555-", "10:16:03", "123456:00:00"), "  0.00");
}

TEST_F(Pricing, FirstMatchingLineWinsAndPrefixesIgnoreCase)
{
    t.read_line("555- 08:00-18:00 3 0.50 1 0.25\n");
    t.read_line("555- 18:00-08:00 1 1.00 1 1.00\n");
    // This band covers both start times priced below, so a 9.00 in a result would mean that the
    // search went past an earlier line that fits.
    t.read_line("555- 00:00-23:59 1 9.00 1 9.00\n");
    t.read_line("abc- 08:00-18:00 1 2.00 1 2.00\n");
    // 08:00 belongs to the night band, not to the day band that begins there, so the second line
    // applies: one minute at 1.00.
    EXPECT_EQ(price("555-", "08:00:30", "00:00:10"), "  1.00");
    EXPECT_EQ(price("555-", "10:16:03", "00:00:10"), "  1.50");
    EXPECT_EQ(price("ABC-", "10:16:03", "00:00:10"), "  2.00");
    EXPECT_EQ(price("556-", "10:16:03", "00:00:10"), "  0.00");
    // The prefix has to match whole, its minus included. No match is no error: the price is 0.00,
    // as it is with an empty tariff.
    EXPECT_EQ(price("555", "10:16:03", "00:00:10"), "  0.00");
    t.pay.clear();
    EXPECT_EQ(price("555-", "10:16:03", "00:00:10"), "  0.00");
}

TEST(Bands, DayBandsExcludeTheirEndsAndNightBandsIncludeThem)
{
    const struct {
        const char *time, *begin, *end;
        // 0 means inside and -1 outside, so the result can't be used as a truth value.
        int in;
    } cases[] = {
        {"08:01:00", "08:00", "18:00", 0},  {"17:59:59", "08:00", "18:00", 0},
        {"08:00:59", "08:00", "18:00", -1}, {"18:00:00", "08:00", "18:00", -1},
        {"18:00:00", "18:00", "08:00", 0},  {"23:30:00", "18:00", "08:00", 0},
        {"00:00:00", "18:00", "08:00", 0},  {"08:00:00", "18:00", "08:00", 0},
        {"08:01:00", "18:00", "08:00", -1}, {"12:00:00", "12:00", "12:00", -1},
        {"10:00:00", "08", "18", 0},        {"07:59:00", "08", "18", -1},
        {"10:00:00", "-", "18:00", 0},
    };
    // Seconds don't count: 08:00:59 is still 08:00, the excluded end of a day band, while 17:59:59
    // is 17:59 and inside. A band whose begin is later than its end runs over midnight. Equal ends
    // make an empty day band, so 12:00 is not within 12:00-12:00.
    for (const auto &c : cases)
        EXPECT_EQ(in_interval(c.time, c.begin, c.end), c.in)
            << c.time << " in " << c.begin << "-" << c.end;
}

TEST(TariffLines, FieldsAndTheirDelimiters)
{
    test_tariff t;
    // The indexes below count from the first line read here, so the list has to start empty.
    t.pay.clear();
    t.read_line("555- 08:00-18:00 3 0.50 1 0.25\n");
    t.read_line("555- 08:00 - 18:00 3 0.50 1 0.25\n");
    // Tabs separate fields as blanks do, a blank may stand for the minus between the band's ends,
    // and words after the last price are left alone.
    t.read_line("1-\t08:00:00 18:00:00\t2 0.90 1 0.90 and more\n");
    t.read_line("x- 08:00-18:00 abc 1e39 nan 0.25\n");
    ASSERT_EQ(t.pay.size(), 4u);
    EXPECT_EQ(t.pay[0].prefix, "555-");
    EXPECT_EQ(t.pay[0].begin_plage, "08:00");
    EXPECT_EQ(t.pay[0].end_plage, "18:00");
    EXPECT_FLOAT_EQ(t.pay[0].first_period, 3);
    EXPECT_FLOAT_EQ(t.pay[0].first_pay, 0.5f);
    EXPECT_FLOAT_EQ(t.pay[0].increment, 1);
    EXPECT_FLOAT_EQ(t.pay[0].inc_pay, 0.25f);
    // Blanks around the minus shift every later field by one.
    EXPECT_EQ(t.pay[1].end_plage, "-");
    // The lone minus has taken the place of the band's end, so "18:00" is read as the first period
    // and yields 18. The 0.25 at the end of the line no longer has a field.
    EXPECT_FLOAT_EQ(t.pay[1].first_period, 18);
    EXPECT_FLOAT_EQ(t.pay[1].first_pay, 3);
    EXPECT_FLOAT_EQ(t.pay[1].increment, 0.5f);
    EXPECT_FLOAT_EQ(t.pay[1].inc_pay, 1);
    // A band text is cut to HH:MM.
    EXPECT_EQ(t.pay[2].begin_plage, "08:00");
    EXPECT_EQ(t.pay[2].end_plage, "18:00");
    // Numbers that are none, or that no float holds, count as 0.
    EXPECT_FLOAT_EQ(t.pay[3].first_period, 0);
    EXPECT_FLOAT_EQ(t.pay[3].first_pay, 0);
    EXPECT_FLOAT_EQ(t.pay[3].increment, 0);
}

TEST(TariffLines, HeadingsRulersCommentsAndBlankLinesAreSkipped)
{
    test_tariff t;
    t.pay.clear();
    // The comment holds a complete tariff line after its first words, which must not be picked out
    // as a rate. The last entry is a line without even a line end.
    const char *skipped[] = {
        "Prefix  Band  First  Price\n", "        minutes\n", "----------------\n",
        "// a comment 555- 08:00-18:00 3 0.50 1 0.25\n", "\n", " \t \n", "",
    };
    for (const char *line : skipped)
        t.read_line(line);
    EXPECT_TRUE(t.pay.empty());
}

} // namespace

TEST(TariffDirectives, PricesByWeekdayHolidayAndDatesOfValidity)
{
    test_tariff t;
    t.read("//@holidays 12-25 1994-04-04\n"               // 1
                "//@days Mo-Fr\n"                              // 2
                "555- 00:00-24:00 1 1.00 1 1.00\n"             // 3: weekdays
                "//@days Sa Su\n"                              // 4
                "555- 00:00-24:00 1 0.50 1 0.50\n"             // 5: weekends, holidays
                "//@days all\n"                                // 6
                "//@valid 1995-01-01\n"                        // 7
                "556- 00:00-24:00 1 2.00 1 2.00\n"             // 8: from 1995 on
                "//@valid 94-01-01 1994-12-31\n"               // 9
                "556- 00:00-24:00 1 1.00 1 1.00\n"             // 10: in 1994
                "//@valid all\n"                               // 11
                "557- 00:00-24:00 1 3.00 1 3.00\n");           // 12: every day
    // Ten minutes: the first minute and ten started steps.
    const struct {
        const char *what, *prefix, *date, *start, *price;
        // The line of the text above that must set the price, counted from 1 with directives
        // included; 0 when no line fits.
        int line;
    } cases[] = {
        {"a Friday", "555-", "94-11-04", "10:00:00", " 11.00", 3},
        {"a Saturday", "555-", "94-11-05", "10:00:00", "  5.50", 5},
        {"Christmas on a Monday, every year", "555-", "95-12-25", "10:00:00", "  5.50", 5},
        {"a holiday of one year, a Monday", "555-", "1994-04-04", "10:00:00", "  5.50", 5},
        {"the same day a year on, a Tuesday", "555-", "95-04-04", "10:00:00", " 11.00", 3},
        {"over midnight from a Friday", "555-", "94-11-04", "23:55:00", " 11.00", 3},
        {"before a change of rates", "556-", "94-12-31", "10:00:00", " 11.00", 10},
        {"after it", "556-", "95-01-01", "10:00:00", " 22.00", 8},
        {"before any rate", "556-", "93-06-01", "10:00:00", "  0.00", 0},
        {"a date that does not read", "555-", "9x-11-04", "10:00:00", "  0.00", 0},
        {"a date that does not read, a line for every day", "557-", "9x-11-04", "10:00:00",
         " 33.00", 12},
    };
    for (const auto &c : cases) {
        char text[32];
        snprintf(text, sizeof text, "%6.2f",
                 static_cast<double>(src_telecom_pay(t.table, c.prefix, c.start, "00:10:00", c.date)));
        EXPECT_STREQ(text, c.price) << c.what;
        const telecom_pay *line = pricing_line(t.table, c.prefix, c.start, c.date);
        EXPECT_EQ(line ? line->line : 0, c.line) << c.what;
    }
}

TEST(TariffDirectives, WhatCannotBeReadIsSaidOnceAndChangesNothing)
{
    test_tariff t;
    testing::internal::CaptureStderr();
    t.read("//@days Mo-Xx\n"
                "//@valid 1995-02-30\n"
                "//@valid 1995-01-01 1994-01-01\n"
                "//@holidays\n"
                "//@weekends\n"
                "//@days Mo " + std::string(90, 'x') + "\n" + // longer than a piece
                "555- 00:00-24:00 1 1.00 1 1.00\n");
    std::string said = testing::internal::GetCapturedStderr();
    // Each directive is named once, in file order. The long one is reported by its first piece
    // alone: 11 characters up to the blank after Mo and 78 of the 90 x make 89.
    EXPECT_EQ(said, "\nTariff directive ignored : //@days Mo-Xx"
                    "\nTariff directive ignored : //@valid 1995-02-30"
                    "\nTariff directive ignored : //@valid 1995-01-01 1994-01-01"
                    "\nTariff directive ignored : //@holidays"
                    "\nTariff directive ignored : //@weekends"
                    "\nTariff directive ignored : //@days Mo " + std::string(78, 'x'));
    ASSERT_EQ(t.pay.size(), 1u); // the long directive's rest is no tariff line
    // A rejected directive must leave no condition behind, or this line would apply on some days
    // only.
    EXPECT_FALSE(t.pay[0].conditional());
    // The long directive arrives in more than one piece but counts as one line, so the tariff line
    // is the seventh.
    EXPECT_EQ(t.pay[0].line, 7);
    t.reset();
}

// The money is named by the last //@currency of one word of at most eight
// bytes, anywhere in the file; any other is a directive ignored.
TEST(TariffDirectives, TheCurrencyIsTheLastOneNamed)
{
    test_tariff t;
    const struct {
        const char *file, *currency, *said;
    } cases[] = {
        {"555- 00:00-24:00 1 1.00 1 1.00\n", "", ""},
        {"//@currency EUR\n555- 00:00-24:00 1 1.00 1 1.00\n", "EUR", ""},
        {"//@currency EUR\n555- 00:00-24:00 1 1.00 1 1.00\n//@currency \x9C\n", "\x9C", ""},
        {"//@currency TOOLONGXX\n", "", "\nTariff directive ignored : //@currency TOOLONGXX"},
        {"//@currency\n", "", "\nTariff directive ignored : //@currency"},
        {"//@currency US dollars\n", "", "\nTariff directive ignored : //@currency US dollars"},
        {"//@currency ABCDEFGH\n", "ABCDEFGH", ""},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        t.read(c.file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.file;
        EXPECT_EQ(t.table.pay_currency, c.currency) << c.file;
        // Each file must start without the currency of the one before: TOOLONGXX is ignored and
        // expects an empty name right after a file that set one.
        t.reset();
    }
}

// A last line without a line end is read as the same line with one.
TEST(TariffDirectives, ADirectiveThatEndsTheFileIsReadAsWithALineEnd)
{
    test_tariff t;
    for (std::string last : {std::string("//@"), std::string("//@weekends"),
                             std::string("//@days Mo-Xx"), "//@days Sa" + std::string(79, ' ')}) {
        std::string said[2];
        size_t lines[2];
        // The same text is read twice, first without and then with its final line end, from a
        // tariff reset in between.
        for (int with_end = 0; with_end < 2; with_end++) {
            testing::internal::CaptureStderr();
            t.read("555- 00:00-24:00 1 1.00 1 1.00\n" + last + (with_end ? "\n" : ""));
            said[with_end] = testing::internal::GetCapturedStderr();
            lines[with_end] = t.pay.size();
            t.reset();
        }
        EXPECT_EQ(said[0], said[1]) << last;
        EXPECT_EQ(lines[0], lines[1]) << last;
        // Guards against both readings being wrong alike: the Sa directive is valid and must be
        // silent, the other three must each be reported.
        EXPECT_NE(said[0].empty(), last.find("Sa") == std::string::npos) << last;
    }
}

TEST(TariffDirectives, ADirectiveOfAWholePieceIsRead)
{
    test_tariff t;
    // 89 characters: a full piece, then its line end alone.
    std::string days = "//@days Sa" + std::string(79, ' ');
    ASSERT_EQ(days.size(), 89u);
    t.read(days + "\n555- 00:00-24:00 1 1.00 1 1.00\n");
    ASSERT_EQ(t.pay.size(), 1u);
    // Saturday alone is bit 5. The line end that arrives as a piece of its own must neither undo
    // the directive nor spoil it.
    EXPECT_EQ(t.pay[0].weekdays, 1 << 5);
    t.reset();
}
