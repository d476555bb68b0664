// The scanner's rows on single pieces: which fields each takes, and the
// events it fires.
#include "usage_log/scanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "bytes/tokenizer.h"
#include "fields_by_definition.h"
#include "recording_output.h"
#include "run_fixture.h"
#include "usage_log/call_output.h"
#include "usage_log/scanner_state.h"

namespace {

// Feeds single pieces of a log to a scanner and compares the state it holds, and the connections
// it hands on, with expected texts. Each piece goes through scan_piece and then hand_over, so a
// finished connection can be checked in evaluated.seen before the next piece is read, while
// record() shows what is still held. The table tests take a new scanner for each case. The others
// feed several pieces to one scanner, because the open connection, the announced transfer and the
// keep flag carry over from piece to piece.
class Scanner : public RunTest {
protected:
    // The output is registered here, once per test, and not in scanner_reset: registered again at
    // each reset, it would be listed several times in the same completion context.
    void SetUp() override
    {
        RunTest::SetUp();
        completion_.pay = &pay_;
        completion_.outputs.push_back(&evaluated);
        scanner_reset();
    }

    // A new scanner, its outputs the one that records what it evaluated.
    void scanner_reset()
    {
        // Only the scanner is new after a reset. The completion context stays, and with it
        // whatever evaluated has recorded so far.
        scan_context context;
        context.completion = &completion_;
        s_ = std::make_unique<scanner>(context);
    }

    // One piece through the scanner, and what it evaluated to the output.
    void scan_piece(std::string_view text)
    {
        s_->scan_piece(text);
        s_->hand_over();
    }

    // A reference, so a test can also set a flag before the next piece, as the one on elapsed
    // times does with a_purger.
    scanner_state &scan() { return s_->state(); }

    // What the scanner holds, as one line.
    std::string record()
    {
        const connect &con = scan().con;
        std::string r = con.date + "|" + con.time + "|" + con.bbs_name + "|" + con.bbs_phone +
                        "|" + con.bbs_settings + "|" + con.online + "|" + con.hangup + "|" +
                        con.exit;
        r += " down=" + std::to_string(con.down.size()) + " up=" + std::to_string(con.up.size());
        // Both flags are 0 when they hold: connect_to_interpret is 0 while a connection is open,
        // and a_purger is 0 when there is something to keep. The record turns them round, so 1
        // reads as yes.
        r += " open=" + std::to_string(scan().connect_to_interpret == 0);
        r += " keep=" + std::to_string(scan().a_purger == 0);
        return r;
    }

    recording_output evaluated; // the connections the scanner evaluated

private:
    // No tariff line is ever put in, which is why each connection evaluated in these tests costs "
    // 0.00".
    tariff_table pay_;
    completion_context completion_;
    // Declared last, so destroyed first, while the completion context and the output and tariff it
    // points to still exist.
    std::unique_ptr<scanner> s_;
};

TEST_F(Scanner, RowsTakeTheirFields)
{
    // Each piece is read on a fresh scanner: no connection open, nothing to keep.
    const struct {
        const char *piece, *record;
    } cases[] = {
        {"D1 10:16:03 Connected with : Example Board\n",
         "D1|10:16:03| Example Board||||| down=0 up=0 open=1 keep=1"},
        {"93-11-02  21:05:02  Connected with : Night Owl BBS\n",
         "93-11-02|21:05:02| Night Owl BBS||||| down=0 up=0 open=1 keep=1"},
        {"D1 10:16:05 At phone # 555-123 (home)\n", "|||555-123|||| down=0 up=0 open=0 keep=1"},
        {"93-11-02  21:05:02  ++ At phone #  : 555-0142\n",
         "|||555-0142|||| down=0 up=0 open=0 keep=1"},
        {"93-11-02  21:05:02  ++ Settings    : 14400,N,8,1\n",
         "||||14400,N,8,1||| down=0 up=0 open=0 keep=1"},
        {"93-11-02  21:19:55  Hangup command selected.\n",
         "||||||21:19:55| down=0 up=0 open=0 keep=0"},
        {"D1 10:30:00 Elapsed time online 00:00:00\n", "||||||| down=0 up=0 open=0 keep=0"},
        {"93-11-02  21:04:17  Telix Usage Log Opened.\n", "||||||| down=0 up=0 open=0 keep=0"},
        {"93-11-05  08:12:07  Voice call answered by the modem.\n",
         "||||||| down=0 up=0 open=0 keep=1"},
        {"93-11-05  08:12:07  Dialing Night Owl BBS\n", "||||||| down=0 up=0 open=0 keep=0"},
        // The first phrase of the table wins: this is a connection, not settings.
        {"D1 10:16:03 Connected with : Settings Board\n",
         "D1|10:16:03| Settings Board||||| down=0 up=0 open=1 keep=1"},
    };
    // The board's name is the rest of the line with its leading blank, whereas the phone is one
    // word, so "(home)" is dropped. Date and time are taken from the connection's own piece; the
    // phone and settings pieces leave them empty.
    for (const auto &c : cases) {
        scanner_reset();
        scan_piece(c.piece);
        EXPECT_EQ(record(), c.record) << c.piece;
    }
}

TEST_F(Scanner, ElapsedZeroChangesNothingAndNonZeroCompletes)
{
    scan_piece("D1 10:16:03 Connected with : Example Board\n");
    // The connection has just set this to 0. Setting it to 1 by hand shows that a zero time leaves
    // the flag alone, since keep=0 has to survive the next piece.
    scan().a_purger = 1;
    scan_piece("D1 10:30:00 Elapsed time online 00:00:00\n");
    EXPECT_EQ(record(), "D1|10:16:03| Example Board||||| down=0 up=0 open=1 keep=0");
    EXPECT_EQ(evaluated.seen, "");
    scan_piece("D1 10:30:00 Elapsed time online 00:14:12\n");
    EXPECT_EQ(record(), "||||||| down=0 up=0 open=0 keep=1");
    // 14 minutes and 12 seconds are the 852 seconds in the record. The connection is handed over
    // once, and the state is empty afterwards except for the keep flag.
    EXPECT_EQ(evaluated.seen, "D1|10:16:03| Example Board|||00:14:12|||852|  0.00||0|0/0\n");
}

TEST_F(Scanner, TransfersGoWhereTheLastAnnouncementSays)
{
    scan_piece("D1 10:16:03 Connected with : Example Board\n");
    scan_piece("D1 10:17:00 ++ Chars per second : 900\n"); // nothing announced yet
    scan_piece("D1 10:18:00 Upload using Ymodem-G protocol.\n");
    scan_piece("D1 10:18:01 ++ File : C:\\UP\\REP.REP\n");
    scan_piece("D1 10:19:00 ++ Chars per second : 1104\n");
    scan_piece("D1 10:20:00 Download using Zmodem protocol.\n");
    scan_piece("D1 10:20:01 ++ File : C:\\DL\\A.ZIP\n");
    scan_piece("D1 10:21:00 ++ Chars per second : 1622\n");
    scan_piece("D1 10:22:00 ++ Chars per second : 1623\n");
    scan_piece("D1 10:23:00 ++ Chars per second : 70000\n"); // beyond 16 bits
    const connect &con = scan().con;
    // It is the speed line that adds a transfer. The one before any announcement counts as a
    // download without file or protocol, and 1623 adds another download although no new file was
    // named. With 1622 and 70000 that makes four down and one up.
    ASSERT_EQ(con.down.size(), 4u);
    ASSERT_EQ(con.up.size(), 1u);
    EXPECT_EQ(con.down[0].file, "");
    EXPECT_EQ(con.down[0].protocol, "");
    EXPECT_EQ(con.down[0].speed, 900);
    EXPECT_EQ(con.up[0].file, "C:\\UP\\REP.REP");
    EXPECT_EQ(con.up[0].protocol, "Ymodem-G");
    EXPECT_EQ(con.up[0].speed, 1104);
    EXPECT_EQ(con.down[1].file, "C:\\DL\\A.ZIP");
    EXPECT_EQ(con.down[1].protocol, "Zmodem");
    EXPECT_EQ(con.down[2].speed, 1623);
    // speed keeps the low 16 bits, 70000 - 65536 = 4464, while cps holds the full figure.
    EXPECT_EQ(con.down[3].speed, 70000 - 65536);
    EXPECT_EQ(con.down[3].cps, 70000);
}

TEST_F(Scanner, TokensLongerThanTheirFieldAreCut)
{
    scan_piece("123456789 123456789 Connected with : "
               "A name of fifty characters, longer than its field\n");
    // Date and time keep 8 characters, the name 49 with its leading blank, and the phone 29. What
    // is cut off is dropped and does not run into the next field.
    EXPECT_EQ(scan().con.date, "12345678");
    EXPECT_EQ(scan().con.time, "12345678");
    EXPECT_EQ(scan().con.bbs_name, " A name of fifty characters, longer than its fiel");
    scan_piece("D1 T1 At phone # 123456789-123456789-123456789-123456789\n");
    EXPECT_EQ(scan().con.bbs_phone, "123456789-123456789-123456789");
}

TEST_F(Scanner, MissingTokensAreEmpty)
{
    // The phrase alone, on a fresh scanner: whatever words it has stand for
    // the fields, the rest are empty.
    const struct {
        // In the first case the phrase's own words serve as date and time: "Connected" is cut to
        // its 8 characters and "with" fits.
        const char *piece, *record;
    } cases[] = {
        {"Connected with :", "Connecte|with|||||| down=0 up=0 open=1 keep=1"},
        {"At phone #", "||||||| down=0 up=0 open=0 keep=1"},
        {"Settings", "||||||| down=0 up=0 open=0 keep=1"},
        {"Download using", "||||||| down=0 up=0 open=0 keep=0"},
        {"Upload using", "||||||| down=0 up=0 open=0 keep=0"},
        {"++ File :", "||||||| down=0 up=0 open=0 keep=0"},
        {"Chars per second", "||||||| down=1 up=0 open=0 keep=0"},
        {"Exiting", "||||||| down=0 up=0 open=0 keep=0"},
        // The clock is the second word, whatever it is.
        {"Hangup command selected.", "||||||command| down=0 up=0 open=0 keep=0"},
        // No time at all is not 00:00:00: it completes, and counts as online.
        {"Elapsed time online ", "||||||| down=0 up=0 open=0 keep=1"},
        {"", "||||||| down=0 up=0 open=0 keep=0"},
    };
    for (const auto &c : cases) {
        scanner_reset();
        scan_piece(c.piece);
        EXPECT_EQ(record(), c.record) << c.piece;
    }
}

TEST_F(Scanner, NewConnectionCompletesTheOpenOne)
{
    // A has no elapsed line, so its time online is worked out from its hangup: 10:00:00 to
    // 10:10:00 is 00:10:00, or 600 seconds. The minute until B connects is not counted. A must be
    // evaluated before B's fields are stored, and its download must go with it, hence down=0 in
    // the record.
    scan_piece("D1 10:00:00 Connected with : A\n");
    scan_piece("D1 10:05:00 ++ Chars per second : 1000\n");
    scan_piece("D1 10:10:00 Hangup command selected.\n");
    scan_piece("D1 10:11:00 Connected with : B\n");
    EXPECT_EQ(record(), "D1|10:11:00| B||||| down=0 up=0 open=1 keep=1");
    EXPECT_EQ(evaluated.seen,
              "D1|10:00:00| A|||00:10:00|10:10:00||600|  0.00||0|1/0 v[||1000]\n");
}

TEST_F(Scanner, APieceIsSeenUpToItsNulByte)
{
    // The length is given because a view made from the bare literal would end at the NUL, and the
    // test would show nothing. The 32 bytes include a connection after the NUL, which must not
    // open.
    scan_piece(std::string_view("D1 T1 Voice\0 Connected with : X\n", 32));
    EXPECT_EQ(record(), "||||||| down=0 up=0 open=0 keep=1");
    scanner_reset();
    // The phrase after the NUL belongs to an earlier row of the table and would win if it were
    // seen. The piece must stay a connection, with a name that ends at "Example". The 1 taken off
    // leaves out the literal's own closing NUL.
    const char at_21[] = "D1 10:16:03 Connected with : Example\0Board\tTelix Usage Log Opened.";
    scan_piece(std::string_view(at_21, sizeof at_21 - 1));
    EXPECT_EQ(record(), "D1|10:16:03| Example||||| down=0 up=0 open=1 keep=1");
}

} // namespace
