// Several logs as one history: a session's digest is the same in every copy
// of it (CR LF or LF, a last ^Z, a closing line without its line end), a
// log is cut where the scanner ends its sessions, with what tells its
// copies (the same, however it is cut), and the fates of the sessions of
// several logs leave each session once.
#include "usage_log/log_history.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bytes/piece_reader.h"
#include "bytes/session_hash.h"
#include "log_copies.h"
#include "usage_log/session_cut.h"

namespace {

session_digest digest_of(const std::string &bytes, bool closed, size_t cut_every = 0)
{
    session_hasher h;
    if (cut_every == 0) {
        h.add(bytes);
    } else {
        for (size_t at = 0; at < bytes.size(); at += cut_every)
            h.add(std::string(bytes, at, cut_every));
    }
    return h.finish(closed, true);
}

FILE *file_of(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

// The log cut piece by piece, as the scan reads it.
log_cut piecewise_cut_of(const std::string &bytes)
{
    FILE *f = file_of(bytes);
    piece_reader reader(f, 256);
    log_cut cut;
    EXPECT_TRUE(cut_sessions(reader, cut));
    fclose(f);
    return cut;
}

// The log cut a stretch at a time.
log_cut cut_of(const std::string &bytes, unsigned workers = 0, size_t chunk = 256)
{
    FILE *f = file_of(bytes);
    log_cut cut;
    EXPECT_TRUE(cut_sessions(f, cut, workers, chunk));
    fclose(f);
    return cut;
}

// The same sessions, told alike; where a digests its sessions as it cuts
// them, the digest b's sessions are given when they are read again.
bool same_cut(const log_cut &a, const log_cut &b, const std::string &bytes)
{
    if (a.size != b.size || a.crlf != b.crlf || a.sessions.size() != b.sessions.size())
        return false;
    FILE *f = file_of(bytes);
    bool same = true;
    for (size_t k = 0; k < a.sessions.size() && same; k++) {
        const session_mark &x = a.sessions[k], &y = b.sessions[k];
        session_digest d;
        same = x.from == y.from && x.to == y.to && x.first_line == y.first_line &&
               x.line_ends == y.line_ends && x.digest.size == y.digest.size &&
               x.first_line_hash == y.first_line_hash && x.last_line_hash == y.last_line_hash &&
               x.raw_hash == y.raw_hash && x.closed == y.closed && x.ends_line == y.ends_line &&
               x.digested && digest_session(f, y, k + 1 == b.sessions.size(), d) && d == x.digest;
    }
    fclose(f);
    return same;
}

const std::string opened = "94-01-03  10:00:00  Telix Usage Log Opened.\r\n";
const std::string closed = "94-01-03  10:05:03  Telix Usage Log Closed.\r\n";

TEST(SessionDigest, EveryCopyOfASessionHashesTheSame)
{
    const std::string session = opened + "94-01-03  10:01:00  Exiting Telix.\r\n" + closed;
    const session_digest d = digest_of(session, true);
    struct copy {
        const char *what;
        std::string bytes;
    };
    for (const copy &c : {copy{"LF line ends", without_cr(session)},
                          copy{"a last ^Z", session + "\x1a"},
                          copy{"no line end after the closing line",
                               session.substr(0, session.size() - 2)},
                          copy{"both", session.substr(0, session.size() - 2) + "\x1a"}}) {
        EXPECT_EQ(digest_of(c.bytes, true), d) << c.what;
        EXPECT_EQ(digest_of(c.bytes, true, 3), d) << c.what << ", fed three bytes at a time";
    }
    EXPECT_NE(digest_of(session + "x", true), d);
    EXPECT_NE(digest_of("94-01-03  10:00:01" + session.substr(18), true), d);
    // A ^Z that does not end the file is one of its bytes.
    session_hasher h;
    h.add(session + "\x1a");
    EXPECT_NE(h.finish(true, false), d);
}

TEST(SessionCut, SessionsEndWhereTheirClosingLineEnds)
{
    const std::string s1 = opened + closed;
    // A closing line longer than a piece: the session goes on to its end,
    // and a second closing phrase on it closes nothing.
    const std::string long_close = "94-01-04  10:05:03  Telix Usage Log Closed." +
                                   std::string(60, '.') + "Telix Usage Log Closed.\r\n";
    const std::string s2 = opened + long_close;
    const std::string tail = opened + "94-01-05  10:00:05  Connected with : Gamma\r\n";
    log_cut cut = cut_of(s1 + s2 + tail);
    ASSERT_EQ(cut.sessions.size(), 3u);
    EXPECT_TRUE(cut.crlf);
    EXPECT_EQ(cut.sessions[0].to, s1.size());
    EXPECT_EQ(cut.sessions[1].to, s1.size() + s2.size());
    EXPECT_TRUE(cut.sessions[1].closed);
    EXPECT_EQ(cut.sessions[1].first_line, 3u);
    EXPECT_FALSE(cut.sessions[2].closed);
    EXPECT_EQ(cut.sessions[2].first_line, 5u);
    EXPECT_EQ(cut.sessions[2].last_line(), 6u);
    EXPECT_EQ(cut.sessions[0].digest.size, digest_of(s1, true).size);
    EXPECT_EQ(cut.sessions[0].first_line_hash, cut.sessions[1].first_line_hash);
    // A phrase that is not where Telix writes it, and one a stamped line
    // holds after an earlier phrase, close nothing.
    log_cut quoted = cut_of(opened + "94-01-03  10:01:00  Connected with : Telix Usage Log Closed\r\n");
    ASSERT_EQ(quoted.sessions.size(), 1u);
    EXPECT_FALSE(quoted.sessions[0].closed);
}

TEST(SessionCut, AStretchAtATimeCutsAsPieceByPiece)
{
    std::string many;
    for (int k = 0; k < 40; k++)
        many += opened + "94-01-03  10:01:00  Connected with : System " + std::to_string(k) +
                "\r\n" + closed;
    std::string noisy;
    uint32_t x = 7;
    for (int k = 0; k < 3000; k++) {
        x = x * 1103515245 + 12345;
        const char bytes[] = "\r\n\x1aT\0 Telix Usage Log Closed.";
        noisy += bytes[(x >> 16) % (sizeof bytes - 1)];
        if (k % 97 == 0)
            noisy += closed;
    }
    const std::string logs[] = {
        many,
        without_cr(many),
        many + "\x1a",
        many.substr(0, many.size() - 2),
        many.substr(0, many.size() - 2) + "\x1a",
        many + opened.substr(0, 20),
        opened + "94-01-03  10:05:03  " + std::string(70, 'x') + "Telix Usage Log Closed.\r\n" + many,
        noisy,
        "",
        "\x1a",
        many + std::string(300, 'z') + "\r\n" + closed, // a line longer than a stretch
        many + std::string(40000, 'z') + "\r\n" + closed, // too long to hold: piece by piece
    };
    for (const std::string &log : logs) {
        log_cut piecewise = piecewise_cut_of(log);
        EXPECT_TRUE(same_cut(piecewise, cut_of(log), log)) << log.size();
        EXPECT_TRUE(same_cut(piecewise, cut_of(log, 3, 512), log)) << log.size();
        EXPECT_TRUE(same_cut(piecewise, cut_of(log, 0, 1 << 20), log)) << log.size();
    }
}

TEST(SessionCut, ALogThatChangedSinceItWasCutIsTold)
{
    std::string log;
    for (int k = 0; k < 30; k++)
        log += opened + "94-01-03  10:01:00  Connected with : System " + std::to_string(k) + "\r\n" +
               closed;
    log += opened; // a tail
    log.pop_back();
    log.pop_back();
    log_plan plan;
    plan.cut = cut_of(log);
    plan.fates.assign(plan.cut.sessions.size(), session_fate::kept);
    plan.fates[3] = session_fate::repeats; // so that the stretches do not all follow on
    plan.holders.assign(plan.cut.sessions.size(), 0);
    const std::vector<read_range> ranges = ranges_to_read(plan, false);
    struct row {
        const char *what;
        std::string bytes;
        bool unchanged;
    };
    std::string edited = log, left_out_edited = log, longer = log + "more";
    edited[plan.cut.sessions[7].from + 5] = '9';
    left_out_edited[plan.cut.sessions[3].from + 5] = '9';
    const row rows[] = {
        {"the same", log, true},
        {"a byte of a session read", edited, false},
        {"a byte of a session left out", left_out_edited, true},
        {"cut short", log.substr(0, log.size() - 10), false},
        {"its line ends changed", without_cr(log), false},
        {"more at its end", longer, true},
    };
    for (const row &r : rows) {
        FILE *f = file_of(r.bytes);
        EXPECT_EQ(ranges_unchanged(f, ranges), r.unchanged) << r.what;
        fclose(f);
    }
}

// Decides the fates of logs given as their bytes, comparing starts in
// memory, on that many workers.
std::vector<log_plan> decided(const std::vector<std::string> &logs, unsigned workers = 0)
{
    std::vector<log_plan> plans;
    for (const std::string &bytes : logs) {
        log_plan p;
        p.cut = cut_of(bytes);
        plans.push_back(std::move(p));
    }
    const bool decided = decide_in_memory(plans, logs, workers);
    EXPECT_TRUE(decided);
    return plans;
}

std::string session(int day, const char *name)
{
    std::string d = "94-01-0" + std::to_string(day);
    return d + "  10:00:00  Telix Usage Log Opened.\r\n" + d + "  10:00:05  Connected with : " +
           name + "\r\n" + d + "  10:05:03  Telix Usage Log Closed.\r\n";
}

TEST(History, EachSessionOnce)
{
    const std::string s1 = session(3, "Alpha"), s2 = session(4, "Beta"), s3 = session(5, "Gamma");
    const std::string s3_start = s3.substr(0, s3.find('\n') + 1);
    using f = session_fate;
    struct row {
        const char *what;
        std::vector<std::string> logs;
        std::vector<std::vector<f>> fates;
    };
    const row rows[] = {
        {"a later copy repeats the earlier", {s1 + s2, s1 + s2 + s3},
         {{f::kept, f::kept}, {f::repeats, f::repeats, f::kept}}},
        {"repeats inside one log are kept", {s1 + s1, s1}, {{f::kept, f::kept}, {f::repeats}}},
        {"a tail another log holds further", {s1 + s3_start, s1 + s2 + s3},
         {{f::kept, f::held_further}, {f::repeats, f::kept, f::kept}}},
        {"a tail no log holds the end of", {s1 + s3_start, s1 + s2},
         {{f::kept, f::kept}, {f::repeats, f::kept}}},
        {"of two equal tails the later", {s3_start, s1 + s3_start},
         {{f::kept}, {f::kept, f::held_as_well}}},
        {"a copy with LF line ends", {s1 + s2, without_cr(s1 + s2)},
         {{f::kept, f::kept}, {f::repeats, f::repeats}}},
        {"copies of both line ends after the other", {without_cr(s1) + s2, s1 + without_cr(s2), s1 + s2},
         {{f::kept, f::kept}, {f::repeats, f::repeats}, {f::repeats, f::repeats}}},
        // Of the same size, opened and closed at the same moments: told
        // apart by what they hold in between.
        {"sessions alike but for a name", {s1 + s2, session(3, "Omega") + s2, without_cr(session(3, "Omega"))},
         {{f::kept, f::kept}, {f::kept, f::repeats}, {f::repeats}}},
        {"an empty log", {"", s1}, {{}, {f::kept}}},
    };
    for (const row &r : rows) {
        std::vector<log_plan> plans = decided(r.logs);
        for (size_t i = 0; i < plans.size(); i++)
            EXPECT_EQ(plans[i].fates, r.fates[i]) << r.what << ", log " << i;
    }
}

// Enough sessions that they are grouped in parts, on workers or not: each
// closed session is left out when an earlier log holds it as reduced (by
// the first such log), as a plain table of every session's text says.
TEST(History, ManySessionsAreDecidedAsOneTableWouldDecide)
{
    auto numbered = [](int n, const char *name) {
        char day[9];
        std::snprintf(day, sizeof day, "%02d-%02d-%02d", 80 + n / 336 % 20, 1 + n / 28 % 12,
                      1 + n % 28);
        const std::string d = day;
        return d + "  10:00:00  Telix Usage Log Opened.\r\n" + d + "  10:00:05  Connected with : " +
               name + std::to_string(n) + "\r\n" + d + "  10:05:03  Telix Usage Log Closed.\r\n";
    };
    std::vector<std::string> sessions;
    for (int n = 0; n < 12000; n++)
        sessions.push_back(numbered(n, "Alpha "));
    std::string a, b, c, d;
    for (int n = 0; n < 8000; n++)
        a += sessions[n];
    for (int n = 4000; n < 12000; n++)
        b += without_cr(sessions[n]); // a copy with LF line ends
    for (int n = 0; n < 12000; n++)
        c += sessions[n] + (n == 5 ? sessions[n] : ""); // a repeat inside one log
    for (int n = 0; n < 12000; n += 3) // alike but for a name, and some the same
        d += n % 2 == 0 ? numbered(n, "Omega ") : sessions[n];
    const std::vector<std::string> logs = {a, b, c, d};
    // The table: each session's text as reduced, and the first log that
    // holds it.
    std::map<std::string, size_t> first_holder;
    std::vector<std::vector<session_fate>> fates(logs.size());
    std::vector<std::vector<uint32_t>> holders(logs.size());
    for (size_t i = 0; i < logs.size(); i++) {
        const log_cut cut = cut_of(logs[i], 0, 1 << 18);
        for (size_t k = 0; k < cut.sessions.size(); k++) {
            const session_mark &m = cut.sessions[k];
            const std::string text = without_cr(logs[i].substr(m.from, m.to - m.from));
            auto [at, first] = first_holder.emplace(text, i);
            const bool left_out = !first && at->second < i;
            fates[i].push_back(left_out ? session_fate::repeats : session_fate::kept);
            holders[i].push_back(left_out ? static_cast<uint32_t>(at->second) : 0);
        }
    }
    for (unsigned workers : {0u, 3u}) {
        const std::vector<log_plan> plans = decided(logs, workers);
        for (size_t i = 0; i < logs.size(); i++) {
            EXPECT_EQ(plans[i].fates, fates[i]) << "log " << i << ", " << workers << " workers";
            EXPECT_EQ(plans[i].holders, holders[i]) << "log " << i << ", " << workers << " workers";
        }
    }
}

} // namespace
