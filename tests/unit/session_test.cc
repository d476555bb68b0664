// The session buffer and the automatic decision.
#include "usage_log/session.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/command_line.h"
#include "usage_log/scanner.h"

TEST(Session, BufferKeepsBytesAndEmptiesAtEachSession)
{
    sess s;
    ASSERT_EQ(add_sess(s, std::string_view("a\0b\r\n", 5)), 0);
    ASSERT_EQ(add_sess(s, "100% %s\n"), 0);
    EXPECT_EQ(s.lines, std::string("a\0b\r\n100% %s\n", 13));
    free_sess(s);
    EXPECT_TRUE(s.lines.empty());
}

TEST(Session, AMillionLinesAppendInLinearTime)
{
    sess s;
    for (int i = 0; i < 1'000'000; i++)
        ASSERT_EQ(add_sess(s, "94-03-01  09:00:10  Dialing directory entry 3\r\n"), 0);
    EXPECT_EQ(s.lines.size(), 47'000'000u);
}

TEST(Session, InitializeSessionStartsWithNothingWorthKeeping)
{
    testmem = 0;
    a_purger = 0;
    add_sess(sess1, "line\n");
    initialize_session();
    EXPECT_EQ(a_purger, 1);
    EXPECT_TRUE(sess1.lines.empty());
}

TEST(Session, FreeMemoryTextIsTheNumberAndNineBlanks)
{
    EXPECT_EQ(freemem_text(0), "0         \n");
    EXPECT_EQ(freemem_text(4294967295UL), "4294967295         \n");
}
