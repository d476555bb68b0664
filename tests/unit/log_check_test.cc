// The check of the log (/V), one small log per kind of finding and a clean
// one, each with every line it must put on the error stream; and the pure
// reading of one line.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <string>

#include "frame/run.h"
#include "run_fixture.h"
#include "tariff/tariff_file.h"
#include "test_files.h"
#include "usage_log/check_line.h"

namespace {

// The counts that end every check: n[k] findings of the k-th kind, the
// eighth (lines with no entry korven knows) being notes, counted apart, of
// kinds kinds (one when there are any).
std::string counted(std::array<int, 12> n, int kinds = -1)
{
    // Indexed by kind, in the order of n, so an entry here may move only together with the
    // positions used in every counted({...}) below. The eighth slot is null because lines with no
    // known entry are notes: they get a summary line of their own and must not add to the
    // warnings.
    const std::pair<const char *, const char *> names[] = {
        {"session never closed", "sessions never closed"},
        {"connection never completed", "connections never completed"},
        {"unknown duration", "unknown durations"},
        {"time with no connection", "times with no connection"},
        {"line run together", "lines run together"},
        {"line longer than a piece", "lines longer than a piece"},
        {"clock running backwards", "clocks running backwards"},
        {nullptr, nullptr},
        {"line without a stamp", "lines without a stamp"},
        {"duration over 24 hours", "durations over 24 hours"},
        {"line with stray bytes", "lines with stray bytes"},
        {"phrase a script wrote", "phrases a script wrote"}};
    // Only a count of exactly 1 takes the singular. The same helper words the total, each kind,
    // the notes and their kinds, so one rule holds for the whole summary.
    auto count = [](int k, const char *one, const char *many) {
        return std::to_string(k) + " " + (k == 1 ? one : many);
    };
    int total = 0;
    std::string by_kind;
    // Kinds with no findings are left out of the list and the others keep the table's order. For
    // example {0, 0, 1, 0, 0, 0, 1} gives a total of 2 and "1 unknown duration, 1 clock running
    // backwards".
    for (size_t k = 0; k < n.size(); k++) {
        if (names[k].first == nullptr || n[k] == 0)
            continue;
        // The total is summed here, after the null slot has been skipped, so it is the number of
        // warnings without the notes.
        total += n[k];
        by_kind += (by_kind.empty() ? "" : ", ") + count(n[k], names[k].first, names[k].second);
    }
    // A negative kinds means the caller left it to be derived: one kind if n[7] holds anything,
    // else none. A log with lines of several unknown kinds has to pass the number itself.
    if (kinds < 0)
        kinds = n[7] > 0 ? 1 : 0;
    // The colon and the list by kind appear only when there is something to list; a total of zero
    // has a fixed wording, whatever the notes are.
    std::string said = total == 0 ? "TELIX.USE: no warnings\n"
                                   : "TELIX.USE: " + count(total, "warning", "warnings") + ": " +
                                         by_kind + "\n";
    // Only unknown entries decide this. The line saying that more lines without a stamp follow is
    // worded as a note too, but it is not counted as one, so that case still ends in "no notes".
    if (kinds == 0)
        return said + "TELIX.USE: no notes\n";
    // Two numbers can differ here: the notes are counted by kind, the lines one by one. With n[7]
    // at 1 and one kind this reads "1 note: 1 line with no entry korven knows (1 kind)".
    return said + "TELIX.USE: " + count(kinds, "note", "notes") + ": " +
           count(n[7], "line with no entry korven knows", "lines with no entry korven knows") +
           " (" + count(kinds, "kind", "kinds") + ")\n";
}

// Findings as written below, each after a line end, as the check's lines:
// each followed by its line end.
std::string as_lines(const std::string &findings)
{
    // The cases start each finding with a line end so that several can be joined in one literal;
    // dropping the first character and adding a line end turns that into whole lines. An empty
    // string is returned as it is, because substr(1) on it would throw.
    return findings.empty() ? findings : findings.substr(1) + "\n";
}

// The times of these pieces rise from 21:04:17 through the call at 21:05:02 to 21:29:00 and
// 21:30:00, so joining them in that order raises no clock warning. Changing one means changing the
// expected texts that quote its time.
const std::string opened = "93-11-02  21:04:17  Telix Usage Log Opened.\n";
const std::string exiting = "93-11-02  21:29:00  Exiting Telix.\n";
const std::string closed = "93-11-02  21:30:00  Telix Usage Log Closed.\n";
const std::string call = "93-11-02  21:05:02  Connected with : Night Owl BBS\n"
                         "93-11-02  21:05:02  ++ At phone #  : 555-0142\n";

// Each check is a whole run over files written in the fixture's directory, not a call of the
// checking code alone, so the wording, the order and the summary of the output are tested
// together.
class LogCheck : public RunTest {
protected:
    // What a run with /V says on the error stream about log.
    std::string check(const std::string &log)
    {
        // Overwritten by every call, so one test can check many logs in turn, provided it resets
        // the run's state in between.
        write_file(path("TELIX.USE"), log);
        // The second band runs over midnight and holds both its ends: every
        // minute has a price, and the tariff gives no finding.
        write_file(path("KORVEN.PAY"),
                   "555- 00:00 12:00 1 0.30 1 0.10\n555- 12:00 00:00 1 0.30 1 0.10\n");
        run_settings settings;
        settings.do_check = 1;
        // The capture has to begin before the run and is ended by the call that fetches the text;
        // nothing the run writes in between reaches the test's own output.
        testing::internal::CaptureStderr();
        // The run is expected to return 0 for logs with findings as well as for clean ones:
        // warnings do not make it fail.
        EXPECT_EQ(run_with(settings), 0);
        std::string said = testing::internal::GetCapturedStderr();
        // The tariff's check comes first.
        const std::string tariff = "KORVEN.PAY: no warnings\n";
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns a string.
        EXPECT_EQ(said.substr(0, tariff.size()), tariff);
        // The min keeps substr within range when the output is shorter than the tariff's line; the
        // comparison then fails with an empty text instead of an exception.
        return said.substr(std::min(said.size(), tariff.size()));
    }
};

TEST_F(LogCheck, EachKindOfFindingWithItsLine)
{
    std::string no_stamps;
    for (int i = 0; i < 12; i++)
        no_stamps += "junk\n";
    // The whole output is compared, so an extra or a misplaced finding fails as a missing one
    // does. Some numbers come from the text's layout: a stamp and its two blanks take 20
    // characters, so "Exiting Telix." ends at 34 and the stamp run on to it is at column 35,
    // counted from 1. Likewise 20 + 11 + 69 makes the line of 100 characters, and 20 + 69 the one
    // of 89, which its line end already pushes into a second piece.
    const struct {
        const char *what;
        std::string log, said;
    } cases[] = {
        {"a clean log",
         opened + call + "93-11-02  21:19:55  Hangup command selected.\n" + exiting + closed +
             "\x1a", // the end-of-file mark of DOS
         counted({})},
        {"an opening before the close",
         opened + opened + closed,
         as_lines("\nTELIX.USE:2: warning: session opened at line 1 is never closed: this line opens another") +
             counted({1})},
        {"a session open at the end",
         opened + closed + opened + "93-11-02  21:31:00  Voice call answered.\n",
         as_lines("\nTELIX.USE:4: warning: session opened at line 3 is never closed: the log ends inside "
         "it, and the purge leaves its lines out") +
             counted({1})},
        {"a connection never completed",
         opened + call,
         as_lines("\nTELIX.USE:3: warning: connection to Night Owl BBS (opened at line 2) is never "
         "completed: the listing leaves it out"
         "\nTELIX.USE:3: warning: session opened at line 1 is never closed: the log ends inside "
         "it, and the purge leaves its lines out") +
             counted({1, 1})},
        {"a duration of error",
         opened + call + "93-11-02  21:06:00  Connected with : Blue Moon\n" +
             "93-11-02  21:07:00  Hangup command selected.\n" + exiting + closed,
         as_lines("\nTELIX.USE:4: warning: connection to Night Owl BBS (opened at line 2) has no duration "
         "(error): no elapsed time, hang-up or exit time to derive it from") +
             counted({0, 0, 1})},
        {"times with no connection",
         opened + "93-11-02  21:05:00  Elapsed time online 00:10:00\n" +
             "93-11-02  21:06:00  Hangup command selected.\n" + closed,
         as_lines("\nTELIX.USE:2: warning: \"Elapsed time online\" with no connection open"
         "\nTELIX.USE:3: warning: hang-up with no connection open") +
             counted({0, 0, 0, 2})},
        {"two lines run together",
         opened + "93-11-02  21:05:00  Exiting Telix.93-11-02  21:06:00  Telix Usage Log Closed.\n" +
             closed,
         as_lines("\nTELIX.USE:2: warning: a second stamp at column 35: two lines run together") +
             counted({0, 0, 0, 0, 1})},
        {"a line longer than a piece",
         opened + "93-11-02  21:05:00  Voice call " + std::string(69, '.') + "\n" +
             "93-11-02  21:05:00  " + std::string(69, '-') + "\n" + closed,
         as_lines("\nTELIX.USE:2: warning: line of 100 characters is longer than one piece (89): it is "
         "read as 2 pieces"
         "\nTELIX.USE:3: warning: line of 89 characters is longer than one piece (89): it is "
         "read as 2 pieces"
         "\nTELIX.USE:3: note: 1 line like \"93-11-02  21:05:00  " + std::string(60, '-') +
         "\" holds no entry korven knows (a script may have written it)") +
             counted({0, 0, 0, 0, 0, 2, 0, 1})},
        {"a clock that runs backwards",
         opened + "93-11-02  21:00:00  Voice call answered.\n" +
             "93-11-03  00:01:00  Voice call answered.\n" + // over midnight
             "93-11-03  00:00:30  Voice call answered.\n" + // back by half a minute
             "93-11-03  00:02:00  Telix Usage Log Closed.\n" +
             "93-11-01  10:00:00  Telix Usage Log Opened.\n" + // a new session
             "93-11-01  10:01:00  Telix Usage Log Closed.\n",
         as_lines("\nTELIX.USE:2: warning: clock runs backwards, from 93-11-02 21:04:17 (line 1) to "
         "93-11-02 21:00:00") +
             counted({0, 0, 0, 0, 0, 0, 1})},
        {"an entry not known",
         opened + "93-11-02  21:05:00  Dialing directory entry 3\n" + closed,
         as_lines("\nTELIX.USE:2: note: 1 line like \"93-11-02  21:05:00  Dialing directory entry 3\" "
                  "holds no entry korven knows (a script may have written it)") +
             counted({0, 0, 0, 0, 0, 0, 0, 1})},
        {"every entry Telix writes",
         "93-11-02  21:04:00  Telix Usage Log Created.\n" + opened + call +
             "93-11-02  21:05:02  ++ Settings    : 14400,N,8,1\n"
             "93-11-02  21:07:40  Download using Zmodem protocol.\n"
             "93-11-02  21:07:41  ++ File : C:\\DL\\NEWS1102.ZIP\n"
             "93-11-02  21:08:00  ++ Transfer aborted.\n"
             "93-11-02  21:08:40  Upload using Kermit protocol.\n"
             "93-11-02  21:08:41  ++ File : C:\\UP\\MSG.TXT\n"
             "93-11-02  21:09:12  ++ Chars per second : 1622\n"
             "93-11-02  21:10:00  Voice call answered.\n"
             "93-11-02  21:19:55  Hangup command selected.\n"
             "93-11-02  21:19:56  Elapsed time online 00:14:54\n" +
             exiting + closed,
         counted({})},
        {"a connection cut by a crash, its session closed",
         opened + call + closed + "93-11-04  19:00:00  Telix Usage Log Opened.\n" +
             "93-11-04  19:30:00  Hangup command selected.\n" +
             "93-11-04  19:30:05  Exiting Telix.\n" + "93-11-04  19:30:06  Telix Usage Log Closed.\n",
         as_lines("\nTELIX.USE:4: warning: connection to Night Owl BBS (opened at line 2) is still open "
         "when its session closes"
         // Ended when Telix started again, before this hang-up.
         "\nTELIX.USE:6: warning: hang-up with no connection open") +
             counted({0, 1, 0, 1})},
        {"a connection cut by a crash, its session never closed",
         opened + call + "93-11-04  19:00:00  Telix Usage Log Opened.\n" +
             "93-11-04  19:30:00  Telix Usage Log Closed.\n",
         as_lines("\nTELIX.USE:4: warning: session opened at line 1 is never closed: this line opens "
         "another"
         "\nTELIX.USE:4: warning: connection to Night Owl BBS (opened at line 2) is still open "
         "when Telix starts again") +
             counted({1, 1})},
        {"a hang-up before its start, by the dates",
         opened + call + "93-11-02  20:30:00  Hangup command selected.\n" + exiting + closed,
         as_lines("\nTELIX.USE:4: warning: clock runs backwards, from 93-11-02 21:05:02 (line 3) to "
         "93-11-02 20:30:00"
         "\nTELIX.USE:5: warning: connection to Night Owl BBS (opened at line 2) has no duration "
         "(error): its hang-up at 93-11-02 20:30:00 (line 4) comes before its start") +
             counted({0, 0, 1, 0, 0, 0, 1})},
        {"lines without a stamp, ten shown",
         opened + no_stamps + closed,
         as_lines("\nTELIX.USE:2: warning: line has no stamp\nTELIX.USE:3: warning: line has no stamp"
         "\nTELIX.USE:4: warning: line has no stamp\nTELIX.USE:5: warning: line has no stamp"
         "\nTELIX.USE:6: warning: line has no stamp\nTELIX.USE:7: warning: line has no stamp"
         "\nTELIX.USE:8: warning: line has no stamp\nTELIX.USE:9: warning: line has no stamp"
         "\nTELIX.USE:10: warning: line has no stamp\nTELIX.USE:11: warning: line has no stamp"
         "\nTELIX.USE:12: note: more lines without a stamp follow: they are counted, not shown") +
             counted({0, 0, 0, 0, 0, 0, 0, 0, 12})},
        {"a duration over a day",
         opened + call + "93-11-03  22:05:02  Elapsed time online 25:00:00\n" + closed,
         as_lines("\nTELIX.USE:4: warning: connection to Night Owl BBS (opened at line 2) lasts 25:00:00, "
         "more than 24 hours"
         "\nTELIX.USE:5: warning: clock runs backwards, from 93-11-03 22:05:02 (line 4) to "
         "93-11-02 21:30:00") +
             counted({0, 0, 0, 0, 0, 0, 1, 0, 0, 1})},
        {"stray bytes",
         opened + std::string("93-11-02  21:05:00  Voice\0call\n", 31) +
             "93-11-02  21:05:01  Voice\rcall\r\n" + "93-11-02  21:05:02  Voice\x1a" + "call\n" +
             closed + "\x1a",
         as_lines("\nTELIX.USE:2: warning: line holds a NUL byte"
         "\nTELIX.USE:3: warning: line holds a lone CR"
         "\nTELIX.USE:4: warning: line holds a ^Z (end-of-file mark) before the end") +
             counted({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3})},
        {"a ^Z before a stamp",
         opened + "\x1a" + "93-11-02  21:05:00  Voice call answered.\n" + closed,
         as_lines("\nTELIX.USE:2: warning: line holds a ^Z (end-of-file mark) before the end") +
             counted({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(check(c.log), c.said) << c.what;
        // All cases run in one process and one test, so what a run leaves behind must be cleared
        // before the next, or its findings and counts could depend on the case before it.
        reset_run_state();
    }
}

// Here one line is read with no log around it: these facts are about bytes and shape, not about
// sessions or the order of times.
TEST(CheckLine, StampsSecondStampsAndStrayBytes)
{
    line_facts f = read_line_facts("93-11-02  21:05:02  Exiting Telix.\r\n");
    EXPECT_TRUE(f.stamped);
    // 20 characters of stamp and blanks and 14 of text: the CR LF is not counted.
    EXPECT_EQ(f.characters, 34u);
    // Zero stands for no second stamp. It cannot be mistaken for a position, since a stamp at byte
    // 0 is the line's own.
    EXPECT_EQ(f.second_stamp, 0u);
    EXPECT_FALSE(f.nul || f.lone_cr || f.eof_mark);
    // An offset from 0, where the warning in the log's check prints a column from 1. The line has
    // no stamp of its own, yet a stamp further in is still reported.
    EXPECT_EQ(read_line_facts("xx 93-11-02  21:05:02  Voice\n").second_stamp, 3u);
    // A stamp is told by its shape alone, so month 13 passes here; it is stamp_moment that refuses
    // it.
    EXPECT_TRUE(read_line_facts("93-13-02  21:05:02  bad month\n").stamped);
    // Both blanks between the date and the time belong to the shape.
    EXPECT_FALSE(read_line_facts("93-11-02 21:05:02  one blank\n").stamped);
    EXPECT_TRUE(read_line_facts("a\rb\n").lone_cr);
    // A CR directly before the LF is part of the line end, and only one elsewhere, as in the line
    // above, is alone.
    EXPECT_FALSE(read_line_facts("ab\r\n").lone_cr);
    EXPECT_FALSE(read_line_facts("the end\x1a").eof_mark); // the log's last byte
    // The same bytes with a line end after them: the ^Z is no longer the last byte, so it counts
    // as stray.
    EXPECT_TRUE(read_line_facts("the end\x1a\n").eof_mark);
    // The length is given because a view made from the bare literal would stop at the NUL.
    EXPECT_EQ(read_line_facts(std::string_view("a\0b\n", 4)).nul, true);
    // A ^Z before the stamp is the line's one stray byte.
    f = read_line_facts("\x1a\x1a" "93-11-02  21:05:02  Exiting Telix.\n");
    EXPECT_TRUE(f.stamped && f.eof_mark);
    // The stamp at byte 2 is the line's own although it does not begin the line, so it must not be
    // reported as a second one.
    EXPECT_EQ(f.second_stamp, 0u);
}

// The line read byte by byte, as the check defines it: its stamp after any
// ^Z, the first stamp after the line's own (or after its third byte) and
// any control byte.
line_facts slow_line_facts(std::string_view text)
{
    // Takes the line without its line end and fills in the stamp, the second stamp, the NUL and
    // the CR only; characters and eof_mark stay as line_facts sets them and are not to be compared
    // with it.
    line_facts f;
    size_t lead = 0;
    while (lead < text.size() && text[lead] == '\x1a')
        lead++;
    f.stamped = is_stamp_at(text, lead);
    // The search starts behind the line's own stamp, or at byte 1 when there is none. It stops at
    // the first hit, because second_stamp is then no longer 0.
    for (size_t at = f.stamped ? lead + stamp_size : 1; at < text.size() && f.second_stamp == 0;
         at++)
        if (is_stamp_at(text, at))
            f.second_stamp = at;
    for (char c : text) {
        f.nul = f.nul || c == '\0';
        // Every CR counts as a lone one here, which is right only because the caller passes no
        // text that ends in a CR.
        f.lone_cr = f.lone_cr || c == '\r';
    }
    return f;
}

TEST(CheckLine, EveryPlaceOfASecondStampAndOfAStrayByteIsSeen)
{
    // Lines of every length a block of the reading can end in, with a stamp
    // (or only its dashes, or a stray byte) at every place, behind a stamp
    // or behind plain text.
    const std::string stamp = "94-01-02  03:04:05";
    for (std::string head : {std::string(), stamp + "  "}) {
        // Sizes 0 to 69 with every place from 0 to the size itself, so the inserted bytes also
        // stand at the very start and the very end of the text.
        for (size_t size = 0; size < 70; size++) {
            for (size_t at = 0; at <= size; at++) {
                // "-00-" has the dashes of a date without being a stamp: a search that looks for
                // dashes first must go on past it.
                for (std::string what : {stamp, std::string("-00-"), std::string("\0"),
                                         std::string("\r")}) {
                    std::string text = head + std::string(size, 'a');
                    // Places count from behind the head. With the stamped head, 20 bytes long, and
                    // at 4, the inserted stamp is the second one, at 24; with no head and at 0 it
                    // becomes the line's own and there is no second.
                    text.insert(head.size() + at, what);
                    if (text.back() == '\r')
                        continue; // a line end, not a stray byte
                    line_facts want = slow_line_facts(text);
                    // Only this reading is given the line end; the slow one works on the bare
                    // text, so both must give the same positions.
                    line_facts got = read_line_facts(text + "\n");
                    // ASSERT stops at the first difference, since one error would otherwise be
                    // repeated over thousands of combinations.
                    ASSERT_EQ(got.stamped, want.stamped) << text;
                    ASSERT_EQ(got.second_stamp, want.second_stamp) << text;
                    ASSERT_EQ(got.nul, want.nul) << text;
                    ASSERT_EQ(got.lone_cr, want.lone_cr) << text;
                    ASSERT_EQ(got.characters, text.size()) << text;
                }
            }
        }
    }
}

TEST(CheckLine, MomentsOfStamps)
{
    // One cache serves all the calls, so the test also covers a change of date between calls and a
    // date asked for again.
    day_cache days;
    int64_t before = 0, after = 0;
    ASSERT_TRUE(stamp_moment("99-12-31  23:59:59  x\n", days, before));
    ASSERT_TRUE(stamp_moment("00-01-01  00:00:00  x\n", days, after));
    // Moments count in seconds, and 99 is read as 1999 and 00 as 2000; taken in the order of their
    // two digits the years would put the second stamp long before the first.
    EXPECT_EQ(after - before, 1); // across 2000, in order
    ASSERT_TRUE(stamp_moment("00-01-01  00:00:09  x\n", days, after)); // the date kept
    // From 23:59:59 to 00:00:09 is 10 seconds: the time of day is added afresh even when the date
    // is the one just read.
    EXPECT_EQ(after - before, 10);
    // Month 13 has the shape of a stamp but is no day of the calendar, so there is no moment to
    // give and the result is false.
    EXPECT_FALSE(stamp_moment("93-13-02  21:05:02  bad month\n", days, after));
    // The time is checked as well as the date: hour 24 is refused on a valid day.
    EXPECT_FALSE(stamp_moment("93-11-02  24:05:02  bad hour\n", days, after));
}

} // namespace
