// Completing a connection: its duration from the log, the hang-up or the
// exit, across midnight, and its prefix.
#include "usage_log/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "tariff/tariff_file.h"
#include "tariff_text.h"

// Fills call records by hand, runs test_errors on each, and checks what it writes back into the
// same record: duration, prefix, price and tariff line. The online field is both input and result,
// so every case starts from a new record. The tariff comes from lines given as text, and
// dialling_prefix is also checked on its own.
TEST(Completion, DurationFromTheLogTheHangupOrTheExit)
{
    test_tariff t;
    // A negative span gets one day added: 00:05:30 less 23:50:00 is -23:44:30, which becomes
    // 00:15:30. From 10:00:00 to -30:00:00 is -40 hours, still -16 after the day, hence "error".
    const struct {
        const char *time, *online, *hangup, *exit, *result;
    } cases[] = {
        {"10:16:03", "00:14:12", "11:00:00", "12:00:00", "00:14:12"},
        {"10:16:03", "", "10:30:15", "12:00:00", "00:14:12"},
        {"10:00:00", "", "", "11:00:00", "01:00:00"},
        {"10:00:00", "", "", "", "error"},
        {"10:00:00", "12", "", "Telix.", "error"},
        // over midnight
        {"23:50:00", "", "00:05:30", "", "00:15:30"},
        {"23:55:00", "", "", "00:05:00", "00:10:00"},
        // still negative after a day: the clock texts make no sense
        {"10:00:00", "", "-30:00:00", "", "error"},
        {"", "", "10:00:00", "", "10:00:00"},
    };
    t.reset();
    for (const auto &c : cases) {
        call_record r;
        r.c.time = c.time;
        r.c.online = c.online;
        r.c.hangup = c.hangup;
        r.c.exit = c.exit;
        test_errors(r, t.table);
        EXPECT_EQ(r.c.online, c.result) << c.time << " " << c.hangup << " " << c.exit;
        EXPECT_EQ(r.seconds_known, std::string(c.result) != "error") << c.time;
    }
}

TEST(Completion, DiallingPrefixIsTheFirstWordAndAMinus)
{
    // Leading separators are skipped, and a phone with no word in it gives an empty prefix, not a
    // lone minus.
    const struct {
        const char *phone, *prefix;
    } cases[] = {
        {"555-123", "555-"}, {"1 800 555", "1-"}, {"555", "555-"}, {"-555-1", "555-"},
        {"", ""},            {"- - -", ""},       {"  ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dialling_prefix(c.phone), c.prefix) << c.phone;
}

TEST(Completion, TheRecordSaysWhichTariffLinePricedIt)
{
    test_tariff t;
    t.reset();
    t.read_line("Prefix First minutes\n", 1);
    t.read_line("555- 08:00 18:00 1 0.30 1 0.10\n", 2);
    // Numbered 4, not 3, so that tariff_line must be the number passed in, not a count of lines
    // read. The band runs over midnight and holds 20:00:00.
    t.read_line("555- 18:00 08:00 1 0.15 1 0.05\n", 4);
    const struct {
        const char *phone, *time, *prefix, *price;
        int line;
    } cases[] = {
        {"555-0142", "10:00:00", "555-", "  0.50", 2},
        {"555-0142", "20:00:00", "555-", "  0.25", 4},
        {"556-0142", "10:00:00", "556-", "  0.00", 0},
        {"", "10:00:00", "", "  0.00", 0},
    };
    for (const auto &c : cases) {
        call_record r;
        r.c.bbs_phone = c.phone;
        r.c.time = c.time;
        r.c.online = "00:02:00";
        test_errors(r, t.table);
        EXPECT_EQ(r.prefix, c.prefix) << c.phone;
        EXPECT_EQ(r.price_text, c.price) << c.phone << " " << c.time;
        EXPECT_EQ(r.tariff_line, c.line) << c.phone << " " << c.time;
        EXPECT_EQ(r.seconds, 120);
    }
    t.reset();
}
