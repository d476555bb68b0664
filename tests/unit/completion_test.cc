// Completing a connection: its duration from the log, the hang-up or the
// exit, across midnight, and its prefix.
#include "usage_log/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "stats/stats.h"
#include "tariff/tariff_file.h"
#include "usage_log/connect.h"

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
    pay.clear();
    for (const auto &c : cases) {
        connect_init();
        con.time = c.time;
        con.online = c.online;
        con.hangup = c.hangup;
        con.exit = c.exit;
        test_errors();
        EXPECT_EQ(con.online, c.result) << c.time << " " << c.hangup << " " << c.exit;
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

TEST(Statistics, CountsDoNotWrapAt65536)
{
    bbs.clear();
    connect_init();
    con.online = "00:01:00";
    con.down.resize(70000);
    con.up.resize(65536);
    add_bbs(bbs, " Busy Board");
    add_bbs(bbs, " Busy Board");
    EXPECT_EQ(bbs[" Busy Board"].downloads, 140000u);
    EXPECT_EQ(bbs[" Busy Board"].uploads, 131072u);
    EXPECT_EQ(bbs[" Busy Board"].online, "00:02:00");
    connect_init();
}

// The total online is the running time_sum of the durations that have a
// time, however odd their texts: negative totals and hours past what a
// duration reads whole included.
TEST(Statistics, TotalIsTheRunningTimeSum)
{
    const std::vector<std::vector<const char *>> runs = {
        {"00:10:00", "-01:30:00", "00:45:00", "00:05:00"},
        {"-00:30:00", "00:10:00", "00:10:00"},
        {"error", "1:2", "3:4:5", "", "::7"},
        {"999999999999:00:00", "999999999999:00:00", "00:00:01", "999999999999:59:59"},
        {"99:59:59", "00:00:01", "-100:00:00", "-0:0:1"},
    };
    for (const auto &run : runs) {
        bbs.clear();
        connect_init();
        std::string expected;
        bool first = true;
        for (const char *online : run) {
            con.online = online;
            add_bbs(bbs, " Board");
            if (first)
                expected = online;
            else if (!has_clock(expected) && has_clock(online))
                expected = online;
            else if (has_clock(expected) && has_clock(online))
                expected = time_sum(expected, online);
            first = false;
        }
        EXPECT_EQ(bbs[" Board"].online, expected) << run[0];
    }
    bbs.clear();
    connect_init();
}
