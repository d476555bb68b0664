// Reading like a DOS text-mode stream: CR LF arrives as one '\n', pieces of
// at most 89 characters, and the bytes of each piece give the file back.
#include "bytes/piece_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct read_result {
    std::vector<std::string> texts;
    std::string raw;
};

// The bytes pass through a real temporary file, which tmpfile opens in binary, so no CR LF is
// translated before the reader sees it. Each text and raw part is copied into the result, which
// outlives the reader and its file.
read_result read_all(const std::string &bytes, size_t block = 1 << 18)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    piece_reader reader(f, block);
    read_result r;
    piece p;
    while (reader.next(p)) {
        r.texts.emplace_back(p.text);
        r.raw.append(p.raw);
    }
    fclose(f);
    return r;
}

bool crlf_of(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    // The question is put before any piece is read. The file is closed while the reader still
    // exists, so the reader must leave closing to its caller.
    piece_reader reader(f);
    bool crlf = reader.first_line_crlf();
    fclose(f);
    return crlf;
}

// An "n" marks a piece that ends its line: 200 letters and a line end give "89 89 23n ", the 23
// being 22 letters and the '\n'. No piece may be empty, since back() needs a character.
std::string lengths(const read_result &r)
{
    std::string s;
    for (const std::string &t : r.texts)
        s += std::to_string(t.size()) + (t.back() == '\n' ? "n " : " ");
    return s;
}

TEST(PieceReader, CutsLinesIntoPiecesOfAtMost89Characters)
{
    const struct {
        std::string bytes;
        const char *lengths;
    } cases[] = {
        {std::string(200, 'a') + "\n", "89 89 23n "},
        {std::string(200, 'a') + "\r\n", "89 89 23n "},
        // The CR of a CR LF line end is no character of the line.
        {std::string(88, 'a') + "\r\n", "89n "},
        {std::string(89, 'a') + "\r\n", "89 1n "},
        {std::string(88, 'a') + "\n", "89n "},
        {std::string(89, 'a') + "\n", "89 1n "},
        {std::string(87, 'a') + "\r\r\n", "89n "},
        {"\r\n\n\r\n", "1n 1n 1n "},
        {"no newline at the end", "21 "},
        {std::string(178, 'a'), "89 89 "},
        {"", ""},
    };
    for (const auto &c : cases) {
        for (size_t block : {size_t{1} << 18, size_t{180}, size_t{181}, size_t{200}}) {
            read_result r = read_all(c.bytes, block);
            EXPECT_EQ(lengths(r), c.lengths) << c.bytes.size() << " by " << block;
            EXPECT_EQ(r.raw, c.bytes);
        }
    }
}

TEST(PieceReader, KeepsEveryOtherByte)
{
    // The explicit length keeps the bytes after the NUL. Only the CR directly before an LF leaves
    // the text, and ^Z does not end the file.
    std::string bytes("a\0b\rc\r\n\x80\xff\x1a\n\r", 12);
    read_result r = read_all(bytes);
    ASSERT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(r.texts[0], std::string("a\0b\rc\n", 6));
    EXPECT_EQ(r.texts[1], "\x80\xff\x1a\n");
    EXPECT_EQ(r.texts[2], "\r");
    EXPECT_EQ(r.raw, bytes);
}

TEST(PieceReader, KeepsBytesWholeAcrossItsBlocks)
{
    std::string bytes;
    // Line lengths run from 0 to 249 with both line ends, about 2.5 million bytes in all, so even
    // the default block of 262144 bytes has to be refilled several times.
    for (int i = 0; i < 20000; i++)
        bytes += std::string(i % 250, 'x') + (i % 3 ? "\r\n" : "\n");
    EXPECT_EQ(read_all(bytes).raw, bytes);
    EXPECT_EQ(read_all(bytes, 181).raw, bytes);
}

TEST(PieceReader, FirstLineEndDecidesTheOutputLineEnd)
{
    EXPECT_TRUE(crlf_of("a\r\nb\n"));
    EXPECT_FALSE(crlf_of("a\nb\r\n"));
    EXPECT_TRUE(crlf_of("\r\n"));
    EXPECT_FALSE(crlf_of(""));
    EXPECT_FALSE(crlf_of("no line end"));
    EXPECT_FALSE(crlf_of("\r"));
}

} // namespace
