// Completing a connection: its duration from the log, the hang-up or the
// exit, across midnight, and its prefix.
#include "usage_log/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "stats/stats.h"
#include "tariff/tariff_file.h"
#include "tariff_text.h"

namespace {

// The tree of a statistics file, as the tests fill it.
bbs_tree bbs;

} // namespace

TEST(Completion, DurationFromTheLogTheHangupOrTheExit)
{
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
    tariff_reset();
    for (const auto &c : cases) {
        call_record r;
        r.c.time = c.time;
        r.c.online = c.online;
        r.c.hangup = c.hangup;
        r.c.exit = c.exit;
        test_errors(r, test_pay);
        EXPECT_EQ(r.c.online, c.result) << c.time << " " << c.hangup << " " << c.exit;
        EXPECT_EQ(r.seconds_known, std::string(c.result) != "error") << c.time;
    }
}

TEST(Completion, DiallingPrefixIsTheFirstWordAndAMinus)
{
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
    tariff_reset();
    read_pay_line("Prefix First minutes\n", 1);
    read_pay_line("555- 08:00 18:00 1 0.30 1 0.10\n", 2);
    read_pay_line("555- 18:00 08:00 1 0.15 1 0.05\n", 4);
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
        test_errors(r, test_pay);
        EXPECT_EQ(r.prefix, c.prefix) << c.phone;
        EXPECT_EQ(r.price_text, c.price) << c.phone << " " << c.time;
        EXPECT_EQ(r.tariff_line, c.line) << c.phone << " " << c.time;
        EXPECT_EQ(r.seconds, 120);
    }
    tariff_reset();
}

namespace {

// Adds a connection of the given duration to the node of name, as the
// statistics file's reader does.
void add_connection(const char *name, const char *phone, const char *online,
                    unsigned long downloads = 0, unsigned long uploads = 0)
{
    add_bbs(bbs, name, phone, online, read_seconds(online), downloads, uploads);
}

} // namespace

TEST(Statistics, CountsDoNotWrapAt65536)
{
    bbs.clear();
    add_connection(" Busy Board", "555", "00:01:00", 70000, 65536);
    add_connection(" Busy Board", "555", "00:01:00", 70000, 65536);
    EXPECT_EQ(bbs[" Busy Board"].downloads, 140000u);
    EXPECT_EQ(bbs[" Busy Board"].uploads, 131072u);
    EXPECT_EQ(bbs[" Busy Board"].online, "00:02:00");
    bbs.clear();
}

// The total online is the running sum of the durations that have a time,
// each read as a duration text reads ("-00:30:00" is +30 minutes, "::7" is
// 7 hours), however odd the texts.
TEST(Statistics, TotalIsTheRunningTimeSum)
{
    const struct {
        std::vector<const char *> onlines;
        const char *total;
    } runs[] = {
        // -01:30:00 reads as -1 hour + 30 minutes; the total after it,
        // -00:20:00, reads back as +20 minutes.
        {{"00:10:00", "-01:30:00", "00:45:00", "00:05:00"}, "01:10:00"},
        {{"-00:30:00", "00:10:00", "00:10:00"}, "00:50:00"},
        {{"error", "1:2", "3:4:5", "", "::7"}, "11:06:05"},
        {{"999999999999:00:00", "999999999999:00:00", "00:00:01", "999999999999:59:59"},
         "2000000000000:00:00"},
        {{"99:59:59", "00:00:01", "-100:00:00", "-0:0:1"}, "00:00:01"},
        {{"error", ""}, "error"},
    };
    for (const auto &run : runs) {
        bbs.clear();
        for (const char *online : run.onlines)
            add_connection(" Board", "555", online);
        EXPECT_EQ(bbs[" Board"].online, run.total) << run.onlines[0];
    }
    bbs.clear();
}

// The number shown is the first connection's, also when its total was
// "error" and a later connection's time replaced it.
TEST(Statistics, TheFirstConnectionsNumberIsKept)
{
    bbs.clear();
    add_connection(" Board", "555-1", "error", 1, 0);
    add_connection(" Board", "555-2", "00:01:00", 0, 2);
    add_connection(" Board", "555-3", "00:02:00");
    EXPECT_EQ(bbs[" Board"].bbs_phone, "555-1");
    EXPECT_EQ(bbs[" Board"].online, "00:03:00");
    EXPECT_EQ(bbs[" Board"].downloads, 1u);
    EXPECT_EQ(bbs[" Board"].uploads, 2u);
    bbs.clear();
}
