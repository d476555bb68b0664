// For many generated logs, the kept log and the trash together give back
// every closed session of the log, byte for byte, each session whole and in
// exactly one of them, in log order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/run.h"
#include "run_fixture.h"
#include "session_oracle.h"
#include "test_files.h"

namespace {

// A random log of short and long lines, every kind of line end, and bytes
// no log should hold.
std::string generate(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % n); };
    const char *kinds[] = {
        "Telix Usage Log Opened.", "Connected with : Some Board", "++ At phone #  : 555-0142",
        "++ Settings    : 14400,N,8,1", "Download using Zmodem protocol.", "++ File : A.ZIP",
        "++ Chars per second : 1622", "Hangup command selected.", "Exiting Telix.",
        "Voice call.", "Elapsed time online 00:00:00", "Elapsed time online 00:12:00",
        "Dialing 555-0142", "100% %s %n noise",
    };
    std::string log;
    int lines = 1 + pick(60);
    for (int i = 0; i < lines; i++) {
        std::string line = "94-05-01  10:" + std::to_string(10 + pick(50)) + ":00  ";
        int what = pick(20);
        if (what < 14) {
            line += kinds[what];
        } else if (what < 16) {
            line += "Telix Usage Log Closed.";
            // Now and then longer than a piece, with phrases in its rest.
            if (pick(4) == 0)
                line += std::string(static_cast<size_t>(60 + pick(100)), ' ') +
                        "Telix Usage Log Closed. Connected with : X";
        } else if (what < 18) {
            // long lines, cut by the reader into several pieces
            line += std::string(static_cast<size_t>(70 + pick(200)), 'a' + pick(26));
        } else {
            for (int n = pick(100); n > 0; n--) {
                char c = static_cast<char>(rng());
                line += c == '\n' ? 'n' : c;
            }
        }
        const char *ends[] = {"\r\n", "\n", "\r\n", "\r\r\n"};
        bool last = i == lines - 1;
        line += last && pick(3) == 0 ? "" : ends[pick(4)];
        log += line;
    }
    return log;
}

class PurgeProperty : public RunTest {};

TEST_F(PurgeProperty, KeptAndTrashGiveBackEveryClosedSession)
{
    for (unsigned seed = 0; seed < 300; seed++) {
        std::string log = generate(seed);
        write_file(path("TELIX.USE"), log);
        reset_run_state();
        run_settings settings;
        settings.ntelixuse_new = "kept";
        settings.ntelix_trash = "trash";
        settings.do_purge = 1;
        ASSERT_EQ(run_with(settings), 0) << seed;
        EXPECT_TRUE(oracle::partition_holds(oracle::closed_sessions(log),
                                            read_file(path("kept")), read_file(path("trash"))))
            << "seed " << seed;
    }
}

} // namespace
