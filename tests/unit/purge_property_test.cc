// For many generated logs, the kept log and the trash together give back
// every closed session of the log, byte for byte, each session whole and in
// exactly one of them, in log order.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "frame/command_line.h"
#include "stats/stats.h"
#include "tariff/tariff_file.h"
#include "usage_log/scanner.h"
#include "usage_log/session.h"
#include "test_files.h"

namespace {

// A random log, and its closed sessions as the oracle sees them: each ends
// after a line holding the closing phrase, which only short lines do.
struct generated_log {
    std::string bytes;
    std::vector<std::string> sessions;
};

generated_log generate(unsigned seed)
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
    generated_log g;
    std::string session;
    int lines = 1 + pick(60);
    for (int i = 0; i < lines; i++) {
        std::string line = "94-05-01  10:" + std::to_string(10 + pick(50)) + ":00  ";
        int what = pick(20);
        if (what < 14) {
            line += kinds[what];
        } else if (what < 16) {
            line += "Telix Usage Log Closed.";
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
        g.bytes += line;
        session += line;
        if (line.find("Telix Usage Log Closed") != std::string::npos && line.size() < 89 &&
            line.find("Telix Usage Log Closed") < 60) {
            g.sessions.push_back(session);
            session.clear();
        }
    }
    return g;
}

TEST(PurgeProperty, KeptAndTrashGiveBackEveryClosedSession)
{
    char dir_template[] = "/tmp/korven-property-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    std::string log = dir + "/TELIX.USE", kept = dir + "/kept", trash = dir + "/trash",
                listing = dir + "/listing", stats = dir + "/stats";
    for (unsigned seed = 0; seed < 300; seed++) {
        generated_log g = generate(seed);
        // A long line holding the closing phrase past its first piece would
        // end no session for the oracle; such logs are left out.
        bool clear = true;
        for (size_t at = g.bytes.find("Closed"); at != std::string::npos;
             at = g.bytes.find("Closed", at + 1)) {
            size_t start = g.bytes.rfind('\n', at);
            start = start == std::string::npos ? 0 : start + 1;
            if (at - start > 60)
                clear = false;
        }
        if (!clear)
            continue;
        write_file(log, g.bytes);

        forget_opened_files();
        scanner_reset();
        bbs.clear();
        pay.clear();
        free_sess(sess1);
        nusage = log.data();
        ntelixuse_new = kept.data();
        ntelix_trash = trash.data();
        ntelecom = listing.data();
        nstat_file = stats.data();
        do_purge = 1;
        do_manual_purge = 0;
        do_telecom = 1;
        do_statistics = 1;
        ASSERT_EQ(use_usage_file(nusage), 0) << seed;

        std::string k = read_file(kept), t = read_file(trash);
        size_t at_k = 0, at_t = 0;
        for (const std::string &s : g.sessions) {
            if (k.compare(at_k, s.size(), s) == 0)
                at_k += s.size();
            else if (t.compare(at_t, s.size(), s) == 0)
                at_t += s.size();
            else
                FAIL() << "seed " << seed << ": a session is in neither file";
        }
        EXPECT_EQ(at_k, k.size()) << seed;
        EXPECT_EQ(at_t, t.size()) << seed;
    }
    for (const std::string &f : {log, kept, trash, listing, stats})
        remove(f.c_str());
    rmdir(dir.c_str());
}

} // namespace
