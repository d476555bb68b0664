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

class Scanner : public RunTest {
protected:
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

    scanner_state &scan() { return s_->state(); }

    // What the scanner holds, as one line.
    std::string record()
    {
        const connect &con = scan().con;
        std::string r = con.date + "|" + con.time + "|" + con.bbs_name + "|" + con.bbs_phone +
                        "|" + con.bbs_settings + "|" + con.online + "|" + con.hangup + "|" +
                        con.exit;
        r += " down=" + std::to_string(con.down.size()) + " up=" + std::to_string(con.up.size());
        r += " open=" + std::to_string(scan().connect_to_interpret == 0);
        r += " keep=" + std::to_string(scan().a_purger == 0);
        return r;
    }

    recording_output evaluated; // the connections the scanner evaluated

private:
    tariff_table pay_;
    completion_context completion_;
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
    for (const auto &c : cases) {
        scanner_reset();
        scan_piece(c.piece);
        EXPECT_EQ(record(), c.record) << c.piece;
    }
}

TEST(KeyPhrase, TheFirstRowOfTheTableWinsWhereverItsPhraseStands)
{
    const struct {
        const char *piece;
        const char *row; // its name in the table; "none" names no row
    } cases[] = {
        {"93-11-02  21:04:17  Telix Usage Log Opened.\n", "log_opened"},
        {"D1 T1 Elapsed time online 00:14:12\n", "elapsed"},
        {"D1 T1 Elapsed time online\n", "none"}, // the phrase has a trailing blank
        {"D1 T1 Connected with : X\n", "connected"},
        {"D1 T1 ++ At phone #  : 555\n", "at_phone"},
        {"D1 T1 ++ Settings    : 2400\n", "settings"},
        {"D1 T1 Download using Zmodem protocol.\n", "download_using"},
        {"D1 T1 Upload using Zmodem protocol.\n", "upload_using"},
        {"D1 T1 ++ File : A.ZIP\n", "file_name"},
        {"D1 T1 ++ Chars per second : 1622\n", "chars_per_second"},
        {"D1 T1 Exiting Telix.\n", "exiting"},
        {"D1 T1 Voice\n", "voice"},
        {"D1 T1 Hangup command selected.\n", "hangup"},
        {"D1 T1 Telix Usage Log Closed.\n", "log_closed"},
        {"D1 T1 Dialing directory entry 3\n", "none"},
        {"", "none"},
        {"Telix Usage Log Closed Connected with : Telix Usage Log Opened.", "log_opened"},
        {"Voice Exiting Settings", "settings"},
        {"Hangup command selected. Chars per second", "chars_per_second"},
        {"Telix Usage Log Close", "none"},
        {"connected with : x", "none"},
        {"++ File :++ File", "file_name"},
        {"EElapsed time online ", "elapsed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(key_phrase_row(c.piece), row_named(c.row)) << c.piece;
}

TEST_F(Scanner, ElapsedZeroChangesNothingAndNonZeroCompletes)
{
    scan_piece("D1 10:16:03 Connected with : Example Board\n");
    scan().a_purger = 1;
    scan_piece("D1 10:30:00 Elapsed time online 00:00:00\n");
    EXPECT_EQ(record(), "D1|10:16:03| Example Board||||| down=0 up=0 open=1 keep=0");
    EXPECT_EQ(evaluated.seen, "");
    scan_piece("D1 10:30:00 Elapsed time online 00:14:12\n");
    EXPECT_EQ(record(), "||||||| down=0 up=0 open=0 keep=1");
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
    EXPECT_EQ(con.down[3].speed, 70000 - 65536);
    EXPECT_EQ(con.down[3].cps, 70000);
}

TEST_F(Scanner, TokensLongerThanTheirFieldAreCut)
{
    scan_piece("123456789 123456789 Connected with : "
               "A name of fifty characters, longer than its field\n");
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
    scan_piece(std::string_view("D1 T1 Voice\0 Connected with : X\n", 32));
    EXPECT_EQ(record(), "||||||| down=0 up=0 open=0 keep=1");
    scanner_reset();
    const char at_21[] = "D1 10:16:03 Connected with : Example\0Board\tTelix Usage Log Opened.";
    scan_piece(std::string_view(at_21, sizeof at_21 - 1));
    EXPECT_EQ(record(), "D1|10:16:03| Example||||| down=0 up=0 open=1 keep=1");
}

} // namespace

namespace {

// A field read in place is the one read from the text, but where it ends
// the text: the CR of a CR LF end then stands for the text's '\n'.
bool same_field(std::string_view in_place, std::string_view from_text, bool crlf)
{
    if (in_place.size() != from_text.size())
        return false;
    if (in_place == from_text)
        return true;
    return crlf && !in_place.empty() && in_place.back() == '\r' && from_text.back() == '\n' &&
           in_place.substr(0, in_place.size() - 1) == from_text.substr(0, from_text.size() - 1);
}

// A piece that ends its line, read where it lies as the scan reads it: with
// more of a log after it, and a CR LF line end when crlf. It reads as want
// says, takes its own bytes, and leaves them as they were.
void expect_same_in_place(const std::string &piece, bool crlf, const piece_fields &want)
{
    std::string bytes = piece;
    if (crlf)
        bytes.insert(bytes.size() - 1, "\r");
    size_t own = bytes.size();
    for (int i = 0; i < 4; i++)
        bytes += "93-11-02  21:05:02  ++ File : C:\\DL\\NEXT.ZIP\r\n";
    const std::string before = bytes;
    piece_cut cut;
    piece_fields got = read_piece(bytes.data(), bytes.size(), cut);
    EXPECT_EQ(cut.took, own) << piece;
    EXPECT_EQ(cut.text_size, piece.size()) << piece;
    EXPECT_EQ(bytes, before) << piece;
    EXPECT_EQ(got.row, want.row) << piece;
    EXPECT_EQ(got.line_ends, want.line_ends) << piece;
    EXPECT_TRUE(same_field(got.a, want.a, crlf)) << piece;
    EXPECT_TRUE(same_field(got.b, want.b, crlf)) << piece;
    EXPECT_TRUE(same_field(got.c, want.c, crlf)) << piece;
}

} // namespace

TEST(KeyPhrase, PiecesReadAsTheirDefinitionSaysWhateverTheirStamp)
{
    // Stamps as Telix writes them and near them, entries where Telix puts
    // them and elsewhere, other phrases and NUL bytes after them.
    const char *stamps[] = {"93-11-02  21:05:02  ", "93-11-02  21:05:02 ", "93-11-02 21:05:02   ",
                            "93-11-02\t 21:05:02  ", "93-11-02  21:05:0   ", "9X-11-02  21:05:02  ",
                            "93-11-02  21:05:02\n ", "", "D1 T1 ", "93-11-02  21:05:02 + "};
    const char *entries[] = {"Telix Usage Log Opened.", "Elapsed time online 00:14:12",
                             "Connected with : Night Owl BBS", "++ At phone #  : 555-0142",
                             "++ Settings    : 14400,N,8,1", "Download using Zmodem protocol.",
                             "Upload using Kermit protocol.", "++ File : C:\\DL\\NEWS.ZIP",
                             "++ Chars per second : 1622", "Exiting Telix.", "Voice call",
                             "Hangup command selected.", "Telix Usage Log Closed.",
                             "Dialing directory entry 3", "++ Chars", "++File :", "",
                             // Phrases run into what follows them, or after
                             // "++ " where Telix writes none: cut word by
                             // word, their fields differ from what follows
                             // the phrase.
                             "Settings+ 1", "++ Settings: 1", "++ Settings+:2", "++ File :X y",
                             "++ File :\tB", "Download usingX Y", "++ Download using Zmodem",
                             "Upload using\tKermit", "++ Elapsed time online 00:01:00",
                             "Elapsed time online:00:01:00", "++ Connected with :X",
                             "At phone #5", "++ At phone#  : 7", "++ Chars per second:7",
                             "Chars per second 9", "++ ++ File : A"};
    const std::string_view tails[] = {"", " Connected with : X", " Settings", "\t++ File : B",
                                      " Exiting", {"\0Telix Usage Log Opened.", 24}, " E", "++"};
    std::mt19937 rng(7);
    for (int i = 0; i < 40000; i++) {
        std::string piece = stamps[rng() % std::size(stamps)];
        piece += entries[rng() % std::size(entries)];
        piece += tails[rng() % std::size(tails)];
        if (rng() % 2)
            piece += '\n';
        if (piece.size() > 89)
            piece.resize(89);
        piece_fields want = fields_by_definition(piece), got = read_fields(piece);
        ASSERT_EQ(got.row, want.row) << piece;
        EXPECT_EQ(got.line_ends, want.line_ends) << piece;
        EXPECT_EQ(got.a, want.a) << piece;
        EXPECT_EQ(got.b, want.b) << piece;
        EXPECT_EQ(got.c, want.c) << piece;
        EXPECT_EQ(key_phrase_row(piece), want.row) << piece;
        // In a log, a piece's one line end is its last byte.
        if (want.line_ends && piece.find('\n') == piece.size() - 1 &&
            (piece.size() < 2 || piece[piece.size() - 2] != '\r'))
            expect_same_in_place(piece, rng() % 2 == 0, want);
    }
}
