// The session buffer at the start of each session.
#include "usage_log/session.h"

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "usage_log/scanner_state.h"

class Session : public RunTest {};

TEST_F(Session, InitializeSessionStartsWithNothingWorthKeeping)
{
    scan.a_purger = 0;
    add_sess(scan.sess1, "line\n");
    initialize_session();
    EXPECT_EQ(scan.a_purger, 1);
    EXPECT_TRUE(scan.sess1.lines.empty());
}
