// The recogniser: the row of a piece as the table defines it, wherever its
// phrase stands, and its fields cut as the definition says, read from a
// text or in place.
#include "usage_log/recogniser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fields_by_definition.h"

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

namespace {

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

} // namespace
