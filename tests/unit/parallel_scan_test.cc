// The scan chunk by chunk, with or without worker threads and whatever the
// chunk size, writes the same files byte for byte as the plain scan piece by
// piece, on generated logs that put every kind of line, long lines, damaged
// bytes and sessions across the chunk boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/run.h"
#include "recording_output.h"
#include "run_fixture.h"
#include "tariff/tariff_file.h"
#include "test_files.h"
#include "usage_log/call_output.h"
#include "usage_log/check_line.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/phrase_table.h"
#include "usage_log/scanner_state.h"

namespace {

// A log of sessions of calls, with the lines around them that real logs
// have, and now and then a line that no real log has.
std::string generate(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto two = [&](int n) {
        int v = pick(n);
        return std::string(v < 10 ? "0" : "") + std::to_string(v);
    };
    const char *names[] = {"Night Owl BBS", "Software Creations", "The\tWell",
                           "A name far longer than the listing's seventeen columns", "X"};
    const char *phones[] = {"555-0142", "1-800-555-0199", "44 171 555", "556-1234", "", "#",
                            "9-555-0100"};
    const char *ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r\r\n"};
    const char *end = ends[pick(5)]; // most logs keep one line end throughout
    std::string log;
    auto line = [&](const std::string &text) {
        std::string clock = two(24) + ":" + two(60) + (pick(30) == 0 ? "" : ":" + two(60));
        log += "94-05-" + two(28) + "  " + clock + "  " + text;
        log += pick(40) == 0 ? ends[pick(5)] : end;
    };
    int sessions = 1 + pick(12);
    if (pick(3) == 0)
        line("Telix Usage Log Created.");
    for (int s = 0; s < sessions; s++) {
        line("Telix Usage Log Opened.");
        for (int calls = pick(5); calls > 0; calls--) {
            if (pick(4) == 0)
                line("Dialing directory entry " + std::to_string(pick(40)));
            if (pick(8) == 0) // a key phrase a script wrote, read all the same
                line(pick(2) ? "QWKMAIL: Exiting mail door" : "Script " + std::to_string(pick(9)) + ": Voice");
            line(std::string("Connected with : ") + names[pick(5)]);
            if (pick(6) != 0)
                line(std::string("++ At phone #  : ") + phones[pick(7)]);
            if (pick(6) != 0)
                line("++ Settings    : 14400,N,8,1");
            for (int files = pick(4); files > 0; files--) {
                if (pick(5) != 0)
                    line(std::string(pick(2) ? "Download" : "Upload") + " using Zmodem protocol.");
                if (pick(5) != 0)
                    line("++ File : C:\\DL\\FILE" + std::to_string(pick(1000)) + ".ZIP");
                if (pick(8) == 0)
                    line("++ Transfer aborted.");
                else
                    line("++ Chars per second : " + std::to_string(pick(70000)));
            }
            switch (pick(6)) {
            case 0:
                line("Hangup command selected.");
                break;
            case 1:
                line("Elapsed time online " + two(3) + ":" + two(60) + ":" + two(60));
                break;
            case 2:
                line("Elapsed time online 00:00:00");
                break;
            case 3:
                line("Voice call answered.");
                break;
            default:
                break;
            }
        }
        // Every entry of the phrase table, now and then, anywhere in a
        // session: an entry added to the table is read both ways from its
        // first day.
        for (const phrase_row &row : phrase_table)
            if (pick(6) == 0)
                line(std::string(pick(3) == 0 ? "++ " : "") + std::string(row.phrase) +
                     (row.phrase.back() == ' ' ? "" : " ") + two(3) + ":" + two(60) + ":" +
                     two(60) + (pick(2) ? " Board" : ""));
        switch (pick(9)) {
        case 0: // a line longer than a piece, with a phrase in its second piece
            line(std::string(static_cast<size_t>(60 + pick(120)), '=') + "Connected with : Late");
            break;
        case 1: // damaged bytes, NUL and ^Z among them
            for (int n = pick(300); n > 0; n--)
                log += static_cast<char>(rng());
            break;
        case 2: // a line that fills a piece to the byte, with its CR LF
            line(std::string(static_cast<size_t>(66 + pick(4)), '.'));
            break;
        case 3: // a closing line longer than a piece, phrases in its rest
            line("Telix Usage Log Closed." + std::string(static_cast<size_t>(40 + pick(200)), ' ') +
                 (pick(2) ? "Voice Telix Usage Log Closed." : "Exiting") +
                 std::string(static_cast<size_t>(pick(100)), '-'));
            break;
        default:
            break;
        }
        if (pick(3) != 0)
            line("Exiting Telix.");
        if (pick(8) != 0)
            line("Telix Usage Log Closed.");
    }
    if (pick(2) == 0) {
        // Transfers after the end of every connection, named by what came
        // before: the record at the end holds them.
        line("Exiting Telix.");
        line("++ Chars per second : 1200");
        line("Upload using Kermit protocol.");
        line("++ Chars per second : 900");
    }
    if (pick(4) == 0)
        log += std::string(static_cast<size_t>(pick(3000)), 'z'); // no line end at all
    return log;
}

struct outputs {
    int status;
    std::string listing, stats, kept, trash;
    // With sums: the JSON, the summary report and the page, which sum
    // their connections (by batch, on several threads).
    std::string json, report, page;
    scanner_state state; // the scanner's state at the end
    std::string records;  // what an output asking for transfers was handed
    std::string checked;  // what the check of the log said
};

class ParallelScan : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        write_file(path("KORVEN.PAY"), "555- 08:00 18:00 1 0.30 1 0.10\n"
                                      "555- 18:00 08:00 1 0.15 1 0.05\n"
                                      "1- 00:00 23:59 3 0.90 1 0.25\n"
                                      "44- 00:00 24:00 1 1.20 2 0.80\n");
    }

    // A run of settings the chosen way, with extra beside its outputs (when
    // not null), its scanner's state at the end in state (likewise).
    static int scan_with(const run_settings &settings, const scan_choice &how, call_output *extra,
                         scanner_state *state = nullptr)
    {
        tariff_table pay;
        opened_files files;
        open_pay_file(nullptr, settings.do_check != 0, pay, files);
        run_extras extras;
        if (extra != nullptr)
            extras.outputs.push_back(extra);
        extras.end_state = state;
        return use_usage_file(settings, pay, files, how, extras);
    }

    // One run of the whole log the chosen way; with watch, an output that
    // asks for transfers is open beside the outputs, and the log is checked.
    outputs run(scan_choice how, bool purge, bool watch = false, bool sums = false)
    {
        for (const char *f : {"tlc", "stt", "use", "trs", "json", "rpt", "html"})
            remove(path(f).c_str());
        reset_run_state();
        run_settings settings;
        settings.nusage = "TELIX.USE";
        settings.ntelecom = "tlc";
        settings.nstat_file = "stt";
        settings.ntelixuse_new = "use";
        settings.ntelix_trash = "trs";
        settings.do_purge = purge ? 1 : 0;
        if (sums) {
            settings.do_json = settings.do_report = settings.do_page = 1;
            settings.njson = "json";
            settings.nreport = "rpt";
            settings.npage = "html";
        }
        recording_output watcher;
        if (watch)
            settings.do_check = 1;
        outputs o;
        testing::internal::CaptureStderr();
        o.status = scan_with(settings, how, watch ? &watcher : nullptr, &o.state);
        o.checked = testing::internal::GetCapturedStderr();
        o.listing = read_file(path("tlc"));
        o.stats = read_file(path("stt"));
        o.kept = read_file(path("use"));
        o.trash = read_file(path("trs"));
        if (sums) {
            o.json = read_file(path("json"));
            o.report = read_file(path("rpt"));
            o.page = read_file(path("html"));
        }
        o.records = watcher.seen;
        return o;
    }
};

TEST_F(ParallelScan, EveryWayWritesTheSameFiles)
{
    const unsigned workers[] = {0, 1, 3};
    const size_t chunks[] = {180, 181, 277, 1024, 1 << 17};
    for (unsigned seed = 0; seed < 40; seed++) {
        write_file(path("TELIX.USE"), generate(seed));
        bool purge = seed % 2 == 0;
        // Every fourth log also with the outputs that sum.
        bool sums = seed % 4 == 1;
        outputs plain = run({scan_way::plain, 0, 0}, purge, false, sums);
        ASSERT_EQ(plain.status, 0);
        for (unsigned w : workers) {
            for (size_t chunk : chunks) {
                outputs o = run({scan_way::chunked, w, chunk}, purge, false, sums);
                std::string how = "seed " + std::to_string(seed) + ", " + std::to_string(w) +
                                  " workers, chunks of " + std::to_string(chunk);
                EXPECT_EQ(o.status, plain.status) << how;
                EXPECT_EQ(o.listing, plain.listing) << how;
                EXPECT_EQ(o.stats, plain.stats) << how;
                EXPECT_EQ(o.kept, plain.kept) << how;
                EXPECT_EQ(o.trash, plain.trash) << how;
                EXPECT_EQ(o.json, plain.json) << how;
                EXPECT_EQ(o.report, plain.report) << how;
                EXPECT_EQ(o.page, plain.page) << how;
                EXPECT_TRUE(o.state == plain.state) << how;
                if (HasFailure())
                    return;
            }
        }
    }
}

// A line with no line end for longer than a chunk is cut between its pieces;
// a CR LF that ends a full piece at a chunk's edge stays with its piece.
TEST_F(ParallelScan, LongLinesAcrossChunks)
{
    std::string log = "94-05-01  10:00:00  Telix Usage Log Opened.\r\n";
    log += "94-05-01  10:01:00  Connected with : Board\r\n";
    log += std::string(1000, 'x') + "Exiting" + std::string(500, 'y') + "\r\n";
    log += std::string(88, 'c') + "\r\n" + std::string(89, 'd') + "\r\n" +
           std::string(87, 'e') + "\r\r\n";
    log += "94-05-01  10:09:00  ++ At phone #  : 555-0142\r\n";
    log += "94-05-01  10:10:00  Hangup command selected.\r\n";
    log += "94-05-01  10:11:00  Telix Usage Log Closed.\r\n";
    write_file(path("TELIX.USE"), log);
    outputs plain = run({scan_way::plain, 0, 0}, true);
    for (size_t chunk = 180; chunk < 400; chunk++) {
        outputs o = run({scan_way::chunked, 1, chunk}, true);
        ASSERT_EQ(o.listing, plain.listing) << chunk;
        ASSERT_EQ(o.kept, plain.kept) << chunk;
        ASSERT_EQ(o.trash, plain.trash) << chunk;
    }
}

// What the acting thread notes about a line (a connection it ends) comes
// out with what the line itself shows (a session it opens), in one order,
// wherever a chunk's edge cuts the line.
TEST_F(ParallelScan, ALineCutByAChunkIsCheckedWhole)
{
    std::string log = "94-05-01  10:00:00  Telix Usage Log Opened.\r\n";
    log += "94-05-01  10:01:00  Connected with : Board\r\n";
    log += "94-05-01  10:02:00  Connected with : Next" + std::string(150, ' ') +
           "Telix Usage Log Opened.\r\n";
    log += "94-05-01  10:10:00  Exiting Telix.\r\n";
    log += "94-05-01  10:11:00  Telix Usage Log Closed.\r\n";
    write_file(path("TELIX.USE"), log);
    outputs plain = run({scan_way::plain, 0, 0}, true, true);
    ASSERT_NE(plain.checked.find("TELIX.USE:3: warning: session opened at line 1"),
              std::string::npos);
    for (size_t chunk = 180; chunk < 400; chunk++) {
        outputs o = run({scan_way::chunked, 1, chunk}, true, true);
        ASSERT_EQ(o.checked, plain.checked) << chunk;
    }
}

} // namespace

namespace {

// An output added beside the others is told the same, and the check of the
// log says the same, whichever way the log is scanned: every connection
// exactly once and in order, with its transfers, and every finding with its
// line, in order.
TEST_F(ParallelScan, ReadersAndTheCheckSeeTheSameEveryWay)
{
    for (unsigned seed = 100; seed < 120; seed++) {
        std::string log = generate(seed);
        write_file(path("TELIX.USE"), log);
        outputs plain = run({scan_way::plain, 0, 0}, true, true);
        ASSERT_NE(plain.records.find("end "), std::string::npos) << seed;
        ASSERT_NE(plain.checked.find("TELIX.USE: "), std::string::npos) << seed;
        outputs unwatched = run({scan_way::plain, 0, 0}, true, false);
        EXPECT_EQ(unwatched.listing, plain.listing) << seed;
        for (unsigned w : {0u, 1u, 3u}) {
            for (size_t chunk : {181u, 1024u}) {
                std::string how = "seed " + std::to_string(seed) + ", " + std::to_string(w) +
                                  " workers, chunks of " + std::to_string(chunk);
                outputs o = run({scan_way::chunked, w, chunk}, true, true);
                EXPECT_EQ(o.records, plain.records) << how;
                EXPECT_EQ(o.checked, plain.checked) << how;
                EXPECT_EQ(o.listing, plain.listing) << how;
                EXPECT_TRUE(o.state == plain.state) << how;
                // Without the check too.
                recording_output only;
                reset_run_state();
                ASSERT_EQ(scan_with(run_settings(), {scan_way::chunked, w, chunk}, &only), 0);
                EXPECT_EQ(only.seen, plain.records) << how;
                if (HasFailure())
                    return;
            }
        }
    }
}

} // namespace

namespace {

// The log's lines, numbered from 1 as the check numbers them, each without
// its line end.
std::vector<std::string> lines_of(const std::string &log)
{
    std::vector<std::string> lines(1);
    for (size_t from = 0; from < log.size();) {
        size_t nl = log.find('\n', from);
        std::string line = log.substr(from, nl == std::string::npos ? nl : nl - from);
        if (!line.empty() && line.back() == '\r' && nl != std::string::npos)
            line.pop_back();
        lines.push_back(line);
        from = nl == std::string::npos ? log.size() : nl + 1;
    }
    return lines;
}

// The number after "at line " in text, 0 when there is none.
size_t line_named(const std::string &text, const std::string &before)
{
    size_t at = text.find(before);
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + before.size()));
}

// Every finding of what the check said of log names lines that hold what
// it says.
void expect_real_lines(const std::string &log, const std::string &checked, const std::string &how)
{
    std::vector<std::string> lines = lines_of(log);
    size_t from = 0;
    const std::string head = "\nTELIX.USE:";
    while ((from = checked.find(head, from)) != std::string::npos) {
        size_t end = checked.find('\n', from + 1);
        std::string finding = checked.substr(from + head.size(), end - from - head.size());
        from = end;
        // No entry Telix itself writes is a script's. (A line longer than a
        // piece, which Telix never writes, is read piece by piece: a phrase
        // cut by a piece's end is in neither.)
        if (finding.find(": note: line holds no entry korven knows") != std::string::npos &&
            lines.at(std::stoul(finding)).size() < 89) {
            const std::string &line = lines.at(std::stoul(finding));
            for (const phrase_row &row : phrase_table)
                EXPECT_EQ(line.find(row.phrase), std::string::npos) << how << ": " << finding;
            for (std::string_view entry : entries_without_action)
                EXPECT_EQ(line.find(entry), std::string::npos) << how << ": " << finding;
        }
        if (finding.find(": warning: ") == std::string::npos)
            continue;
        size_t n = std::stoul(finding);
        ASSERT_GE(n, 1u) << finding;
        ASSERT_LT(n, lines.size()) << finding;
        const std::string &line = lines[n];
        std::string what = finding.substr(finding.find(": warning: ") + 11);
        std::string said = how + ": " + finding;
        if (what == "line has no stamp") {
            EXPECT_FALSE(is_stamp_at(line, 0)) << said;
        }
        if (what == "line holds no entry korven knows") {
            EXPECT_TRUE(is_stamp_at(line, 0)) << said;
        }
        if (what.rfind("line of ", 0) == 0) {
            EXPECT_EQ(std::stoul(what.substr(8)), line.size()) << said;
        }
        if (what.rfind("a second stamp at column ", 0) == 0) {
            EXPECT_TRUE(is_stamp_at(line, std::stoul(what.substr(25)) - 1)) << said;
        }
        if (what.find(" with no connection open") != std::string::npos) {
            EXPECT_TRUE(line.find("Elapsed time online") != std::string::npos ||
                        line.find("Hangup command selected.") != std::string::npos)
                << said;
        }
        if (what.find("is still open when its session closes") != std::string::npos) {
            EXPECT_NE(line.find("Telix Usage Log Closed"), std::string::npos) << said;
        }
        if (what.find("is still open when Telix starts again") != std::string::npos) {
            EXPECT_NE(line.find("Telix Usage Log Opened."), std::string::npos) << said;
        }
        if (what.find(") comes before its start") != std::string::npos) {
            size_t p = std::stoul(what.substr(what.rfind("(line ") + 6));
            EXPECT_TRUE(lines.at(p).find("Hangup command selected.") != std::string::npos ||
                        lines.at(p).find("Exiting") != std::string::npos)
                << said;
        }
        if (size_t p = line_named(what, "(opened at line ")) {
            EXPECT_NE(lines.at(p).find("Connected with :"), std::string::npos) << said;
        }
        if (size_t p = line_named(what, "session opened at line ")) {
            EXPECT_NE(lines.at(p).find("Telix Usage Log Opened."), std::string::npos) << said;
        }
        if (what.rfind("clock runs backwards, from ", 0) == 0) {
            size_t p = line_named(what, "(line ");
            EXPECT_EQ(lines.at(p).substr(0, 8), what.substr(27, 8)) << said;
            EXPECT_EQ(lines.at(p).substr(10, 8), what.substr(36, 8)) << said;
            EXPECT_EQ(line.substr(0, 8), what.substr(what.size() - 17, 8)) << said;
        }
        if (what.find("a NUL byte") != std::string::npos) {
            EXPECT_NE(line.find('\0'), std::string::npos) << said;
        }
    }
}

// On damaged logs, the check changes no file and no status, and every
// finding names lines that hold what it says.
TEST_F(ParallelScan, TheCheckChangesNothingAndNamesRealLines)
{
    for (unsigned seed = 200; seed < 240; seed++) {
        std::string log = generate(seed);
        write_file(path("TELIX.USE"), log);
        outputs quiet = run({scan_way::plain, 0, 0}, true, false);
        outputs checked = run({scan_way::chunked, 3, 1024}, true, true);
        std::string how = "seed " + std::to_string(seed);
        EXPECT_EQ(checked.status, quiet.status) << how;
        EXPECT_EQ(checked.listing, quiet.listing) << how;
        EXPECT_EQ(checked.stats, quiet.stats) << how;
        EXPECT_EQ(checked.kept, quiet.kept) << how;
        EXPECT_EQ(checked.trash, quiet.trash) << how;
        expect_real_lines(log, checked.checked, how);
        EXPECT_NE(checked.checked.find(" warning"), std::string::npos) << how;
        if (HasFailure())
            return;
    }
}

// A log longer than every stretch the check hands over and every chunk:
// the number of a finding never depends on how the log was scanned.
TEST_F(ParallelScan, ALongLogIsNumberedTheSameEveryWay)
{
    std::string log;
    for (unsigned seed = 300; std::count(log.begin(), log.end(), '\n') < 20000; seed++)
        log += generate(seed) + "\n";
    write_file(path("TELIX.USE"), log);
    outputs plain = run({scan_way::plain, 0, 0}, true, true);
    expect_real_lines(log, plain.checked, "plain");
    for (unsigned w : {0u, 3u}) {
        for (size_t chunk : {1024u, 1u << 17}) {
            std::string how = std::to_string(w) + " workers, chunks of " + std::to_string(chunk);
            outputs o = run({scan_way::chunked, w, chunk}, true, true);
            EXPECT_EQ(o.checked, plain.checked) << how;
        }
    }
}

} // namespace
