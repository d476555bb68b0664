// The pure pieces of the exports: days and their pivot, durations in
// seconds, and the escaping of CSV fields and JSON strings, with the
// code page 437 bytes a log holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bytes/cp437.h"
#include "clock/day.h"
#include "outputs/csv.h"
#include "outputs/export_fields.h"
#include "outputs/json.h"
#include "outputs/page.h"

TEST(Days, TwoDigitYearsPivotAt80AndOnlyCalendarDaysRead)
{
    const struct {
        const char *text, *iso; // iso empty: refused
    } cases[] = {
        {"93-11-02", "1993-11-02"}, {"80-01-01", "1980-01-01"}, {"79-12-31", "2079-12-31"},
        {"00-02-29", "2000-02-29"}, {"99-12-31", "1999-12-31"}, {"1993-11-02", "1993-11-02"},
        {"2024-02-29", "2024-02-29"}, {"93-02-29", ""},         {"93-02-30", ""},
        {"1900-02-29", ""},           {"93-13-01", ""},         {"93-00-10", ""},
        {"93-1-2", ""},               {"yesterday", ""},        {"", ""},
        {"93/11/02", ""},             {"93-11-02 ", ""},        {"993-11-02", ""},
        {"0001-01-01", "0001-01-01"}, {"9999-12-31", "9999-12-31"}, {"2009-10-05", "2009-10-05"},
    };
    for (const auto &c : cases) {
        std::chrono::year_month_day day;
        bool read = read_day(c.text, day);
        EXPECT_EQ(read, *c.iso != '\0') << c.text;
        if (read) {
            EXPECT_EQ(iso_day(day), c.iso) << c.text;
        }
    }
}

TEST(Exports, SecondsOnlyForHoursMinutesSeconds)
{
    const struct {
        const char *online;
        bool known;
        long long seconds;
    } cases[] = {
        {"00:14:53", true, 893},   {"123:04:05", true, 443045}, {"-01:30:00", true, -5400},
        {"0:00:00", true, 0},      {"error", false, 0},         {"", false, 0},
        {"12:30", false, 0},       {"1:2:3", false, 0},         {"-", false, 0},
        {"00:14:53x", false, 0},   {"ab:cd:ef", false, 0},      {":00:00", false, 0},
    };
    for (const auto &c : cases) {
        long long s = 0;
        EXPECT_EQ(seconds_of(c.online, s), c.known) << c.online;
        if (c.known) {
            EXPECT_EQ(s, c.seconds) << c.online;
        }
    }
}

TEST(Exports, CsvFieldsAreQuotedOnlyWhenTheyMustBe)
{
    const struct {
        std::string bytes, field;
    } cases[] = {
        {"Night Owl BBS", "Night Owl BBS"},
        {"14400,N,8,1", "\"14400,N,8,1\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {"back\\slash", "back\\slash"},
        {"", ""},
        {"Caf\x82", "Caf\xc3\xa9"},                 // code page 437 e acute
        {"\xb0\xdb,", "\"\xe2\x96\x91\xe2\x96\x88,\""}, // shades and a comma
        {"Software Creations BBS \x82" + std::string(20, 'x') + "\x9c",
         "Software Creations BBS \xc3\xa9" + std::string(20, 'x') + "\xc2\xa3"},
    };
    for (const auto &c : cases) {
        std::string out;
        append_csv_field(out, c.bytes);
        EXPECT_EQ(out, c.field) << c.bytes;
    }
}

TEST(Exports, JsonStringsEscapeWhatTheyMust)
{
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\DL\\A.ZIP", "\"C:\\\\DL\\\\A.ZIP\""},
        {"tab\there", "\"tab\\there\""},
        {"cr\rlf\n", "\"cr\\rlf\\n\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1a\x7f", "\"\\u001a\x7f\""},
        {"\x9c", "\"\xc2\xa3\""}, // the pound sign
        // Longer than the sixteen bytes read at a time, what needs a change
        // standing on either side of their edges.
        {"C:\\DOWNLOADS\\NIGHTOWL\\NODELIST.A09 \"x\"\x01 \x82\x9c",
         "\"C:\\\\DOWNLOADS\\\\NIGHTOWL\\\\NODELIST.A09 \\\"x\\\"\\u0001 \xc3\xa9\xc2\xa3\""},
        {std::string(31, 'a') + "\"" + std::string(16, 'b'),
         "\"" + std::string(31, 'a') + "\\\"" + std::string(16, 'b') + "\""},
    };
    for (const auto &c : cases) {
        std::string out;
        append_json_string(out, c.bytes);
        EXPECT_EQ(out, c.text) << c.bytes;
    }
    std::string name;
    append_json_string(name, "caf\xc3\xa9", false); // a name already in UTF-8
    EXPECT_EQ(name, "\"caf\xc3\xa9\"");
}

namespace {

// What one byte of a field becomes in the CSV and in a JSON string, as the
// formats define it, written the slow way.
std::string csv_byte(unsigned char b)
{
    std::string one(1, static_cast<char>(b)), out;
    if (b >= 0x80)
        append_cp437_as_utf8(out, one);
    else
        out = b == '"' ? "\"\"" : one;
    return out;
}

std::string json_byte(unsigned char b)
{
    if (b >= 0x80)
        return csv_byte(b);
    const char *named[] = {"\\\"", "\\\\", "\\n", "\\r", "\\t"};
    const char *plain = "\"\\\n\r\t";
    const char *k = b == 0 ? nullptr : std::strchr(plain, b);
    char hex[8];
    snprintf(hex, sizeof hex, "\\u%04x", b);
    return k != nullptr ? named[k - plain] : b < 0x20 ? hex : std::string(1, static_cast<char>(b));
}

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The CSV row and the JSON line of a connection whose system is called
// name and whose one download is the file name.
void format_connection(const std::string &name, std::string &csv, std::string &json)
{
    call_record r;
    r.c.bbs_name = " " + name;
    r.c.date = "94-02-11";
    r.c.time = "21:05:02";
    r.c.online = "00:14:53";
    add_download(r.c.down, name, "Zmodem", 1622);
    csv.clear();
    json.clear();
    csv_output(nullptr)->format(r, csv);
    json_output(nullptr)->format(r, json);
}

// Both exports' forms of a field, byte by byte: alone, and as a
// connection's system and file, which are written another way (the record
// is copied a block at a time into room made once).
void expect_exported_as_defined(const std::string &field, const std::string &what)
{
    std::string csv, json = "\"";
    bool quoted = false;
    for (char c : field) {
        auto b = static_cast<unsigned char>(c);
        csv += csv_byte(b);
        json += json_byte(b);
        quoted = quoted || b == ',' || b == '"' || b == '\r' || b == '\n';
    }
    if (quoted)
        csv = "\"" + csv + "\"";
    json += "\"";
    std::string out;
    append_csv_field(out, field);
    ASSERT_EQ(out, csv) << what;
    out.clear();
    append_json_string(out, field);
    ASSERT_EQ(out, json) << what;
    std::string csv_row, json_line, plain_row, plain_line;
    format_connection(field, csv_row, json_line);
    format_connection("@", plain_row, plain_line);
    ASSERT_EQ(csv_row, replaced(plain_row, ",@,", "," + csv + ",")) << what;
    ASSERT_EQ(json_line, replaced(plain_line, "\"@\"", json)) << what;
}

} // namespace

// Fields are tested for what needs a change sixteen or eight bytes at a
// time, and the bytes before the first that does are copied so: every
// byte, at every place of fields that end inside a block, a word and on
// their edges,
// is seen by both exports; and so is every pair of bytes that ask
// something, or sit next to one that does, whatever their places.
TEST(Exports, EveryByteAtEveryPlaceOfAFieldIsSeen)
{
    for (size_t n = 1; n <= 33; n++) {
        for (size_t at = 0; at < n; at++) {
            for (int b = 0; b < 256; b++) {
                std::string field(n, 'x');
                field[at] = static_cast<char>(b);
                expect_exported_as_defined(field, "byte " + std::to_string(b) + " at " +
                                                      std::to_string(at) + " of " +
                                                      std::to_string(n));
            }
        }
    }
    const unsigned char asking[] = {0x00, 0x01, 0x1f, 0x20, '"', ',', '\\', 'x', 0x7f, 0x80, 0xff};
    for (size_t n = 2; n <= 17; n++)
        for (size_t at = 0; at < n; at++)
            for (size_t later = at + 1; later < n; later++)
                for (unsigned char a : asking)
                    for (unsigned char b : asking) {
                        std::string field(n, 'y');
                        field[at] = static_cast<char>(a);
                        field[later] = static_cast<char>(b);
                        expect_exported_as_defined(
                            field, "bytes " + std::to_string(a) + " and " + std::to_string(b) +
                                       " at " + std::to_string(at) + " and " +
                                       std::to_string(later) + " of " + std::to_string(n));
                    }
}

// Each backslash of a path ends a copy of a block and begins the next:
// runs of them and of quotes, at the start, the end and across the edges
// of blocks, and with a byte that asks something else in a later block.
TEST(Exports, RunsOfEscapedBytesAcrossBlocks)
{
    for (size_t n = 1; n <= 40; n++) {
        std::string all(n, '\\'), mixed, path;
        for (size_t i = 0; i < n; i++) {
            mixed += i % 3 == 0 ? '"' : i % 3 == 1 ? '\\' : 'a';
            path += i % 4 == 2 ? '\\' : static_cast<char>('A' + i % 26);
        }
        for (const std::string &field : {all, mixed, path, path + "\x01", path + "\x9c\\"})
            expect_exported_as_defined(field, "a field of " + std::to_string(field.size()));
    }
}

TEST(Exports, Utf8IsToldFromOtherBytes)
{
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"TELIX.USE", true},        {"caf\xc3\xa9", true},  {"\xe2\x82\xac", true},
        {"\xf0\x9f\x93\x9e", true}, {"caf\x82", false},     {"\xc3", false},
        {"\xc0\xaf", false},        {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false},
        {"\xe2\x82", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Page, HtmlTextEscapesMarkupQuotesAndControlBytes)
{
    const struct {
        std::string bytes, html;
    } cases[] = {
        {"Night Owl BBS", "Night Owl BBS"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {"Tom's & Jerry's", "Tom&#39;s &amp; Jerry&#39;s"},
        {"Caf\x82 <Z\x81rich>", "Caf\xC3\xA9 &lt;Z\xC3\xBCrich&gt;"},
        {std::string("a\0b\x1b[31m\x7f", 9), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD[31m\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        std::string out;
        append_html(out, c.bytes);
        EXPECT_EQ(out, c.html) << c.bytes;
    }
}
