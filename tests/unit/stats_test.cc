// The statistics' tree: a node a system, its counts and its total online.
#include "stats/stats.h"

#include <gtest/gtest.h>

#include <vector>

#include "clock/clock.h"

namespace {

// Adds a connection of the given duration to the node of name, as the
// statistics file's reader does.
void add_connection(bbs_tree &bbs, const char *name, const char *phone, const char *online,
                    unsigned long downloads = 0, unsigned long uploads = 0)
{
    add_bbs(bbs, name, phone, online, read_seconds(online), downloads, uploads);
}

} // namespace

TEST(Statistics, CountsDoNotWrapAt65536)
{
    bbs_tree bbs;
    add_connection(bbs, " Busy Board", "555", "00:01:00", 70000, 65536);
    add_connection(bbs, " Busy Board", "555", "00:01:00", 70000, 65536);
    EXPECT_EQ(bbs[" Busy Board"].downloads, 140000u);
    EXPECT_EQ(bbs[" Busy Board"].uploads, 131072u);
    EXPECT_EQ(bbs[" Busy Board"].online, "00:02:00");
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
        bbs_tree bbs;
        for (const char *online : run.onlines)
            add_connection(bbs, " Board", "555", online);
        EXPECT_EQ(bbs[" Board"].online, run.total) << run.onlines[0];
    }
}

// The number shown is the first connection's, also when its total was
// "error" and a later connection's time replaced it.
TEST(Statistics, TheFirstConnectionsNumberIsKept)
{
    bbs_tree bbs;
    add_connection(bbs, " Board", "555-1", "error", 1, 0);
    add_connection(bbs, " Board", "555-2", "00:01:00", 0, 2);
    add_connection(bbs, " Board", "555-3", "00:02:00");
    EXPECT_EQ(bbs[" Board"].bbs_phone, "555-1");
    EXPECT_EQ(bbs[" Board"].online, "00:03:00");
    EXPECT_EQ(bbs[" Board"].downloads, 1u);
    EXPECT_EQ(bbs[" Board"].uploads, 2u);
}
