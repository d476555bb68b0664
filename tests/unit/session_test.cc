// The session buffer at the start of each session, and what the scanner
// remembers of the session it closes.
#include "usage_log/session_purge.h"

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "usage_log/scanner.h"

class Session : public RunTest {};

TEST_F(Session, ASessionClosedStartsTheNextWithNothingWorthKeeping)
{
    session_purge purge(true, false, false);
    scan_context context;
    context.sessions = &purge;
    scanner s(context);
    s.scan_piece("93-11-02  21:05:02  Connected with : Night Owl BBS\n");
    purge.keep_in_session("a line of the session\n", false);
    EXPECT_EQ(s.state().a_purger, 0);
    s.scan_piece("93-11-02  22:00:00  Telix Usage Log Closed.\n");
    EXPECT_EQ(s.state().a_purger, 1);
    EXPECT_TRUE(purge.current().lines.empty());
    EXPECT_EQ(purge.end_purge(), 0);
}
