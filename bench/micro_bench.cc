// The hot paths: recognising one piece, reading its fields, checking one
// line (/V), pricing one connection, and writing one connection in each
// export.
#include <benchmark/benchmark.h>

#include "outputs/csv.h"
#include "outputs/json.h"
#include "tariff/pricing.h"
#include "tariff/tariff_file.h"
#include "usage_log/completion.h"
#include "usage_log/log_check.h"
#include "usage_log/scanner.h"

namespace {

// The order matters to CheckOneLine, which finds the opening line at index 0 and the closing line
// last but one. A new line belongs between those two.
const std::string_view pieces[] = {
    "94-02-11  21:05:02  Telix Usage Log Opened.\n",
    "94-02-11  21:05:02  Connected with : Night Owl BBS\n",
    "94-02-11  21:05:02  ++ At phone #  : 555-0142\n",
    "94-02-11  21:05:02  ++ Settings    : 14400,N,8,1\n",
    "94-02-11  21:07:41  ++ File : C:\\DL\\NEWS1102.ZIP\n",
    "94-02-11  21:09:12  ++ Chars per second : 1622\n",
    "94-02-11  21:19:55  Hangup command selected.\n",
    "94-02-11  21:20:03  Telix Usage Log Closed.\n",
    "94-02-11  21:20:03  Dialing directory entry 17\n",
};

void RecogniseOnePiece(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a call whose result nobody reads. The
        // time reported is an average over the nine kinds of line, taken in turn.
        benchmark::DoNotOptimize(key_phrase_row(pieces[i]));
        i = (i + 1) % std::size(pieces);
    }
}
BENCHMARK(RecogniseOnePiece);

void ReadOnePiece(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_fields(pieces[i]));
        i = (i + 1) % std::size(pieces);
    }
}
BENCHMARK(ReadOnePiece);

void CheckOneLine(benchmark::State &state)
{
    // One object serves all the rounds, so its state carries over from line to line, as it does
    // from one pass over the pieces to the next.
    check_stretch stretch;
    size_t i = 0;
    for (auto _ : state) {
        // The last two arguments are true for the opening line (i is 0) and for the closing line
        // (i is 7, as 7 + 2 is 9).
        stretch.line(pieces[i], 1, true, i == 0, i + 2 == std::size(pieces));
        i = (i + 1) % std::size(pieces);
        // Clearing at 4096 lines keeps a long run from piling up state without bound. Its cost is
        // part of the time measured.
        if (stretch.lines == 4096)
            stretch.clear();
    }
    benchmark::DoNotOptimize(stretch.notes.size());
}
BENCHMARK(CheckOneLine);

void PriceOneConnection(benchmark::State &state)
{
    // The table is filled before the timed loop, so reading the tariff is not measured: eight
    // prefixes with four bands each, 32 lines.
    tariff_table pay;
    tariff_reader reader(pay);
    for (const char *prefix : {"557-", "558-", "1-", "44-", "555-", "556-", "33-", "49-"}) {
        std::string p = prefix;
        reader.read_pay_line(p + " 08:00-12:00 3 0.50 1 0.25\n");
        reader.read_pay_line(p + " 12:00-18:00 3 0.40 1 0.20\n");
        reader.read_pay_line(p + " 18:00-23:00 3 0.30 2 0.20\n");
        reader.read_pay_line(p + " 23:00-08:00 3 0.20 2 0.10\n");
    }
    // The call starts at 21:05:02 and lasts 00:14:53, so it ends at 21:19:55, inside the
    // 18:00-23:00 band, and crosses no change of band.
    for (auto _ : state)
        benchmark::DoNotOptimize(src_telecom_pay(pay.pay, "556-", "21:05:02", "00:14:53"));
}
BENCHMARK(PriceOneConnection);

// A connection as the benchmark's log has them: two files down, one up.
call_record exported_connection()
{
    call_record r;
    // c refers into r, so filling it fills the record that is returned.
    connect &c = r.c;
    c.bbs_name = " Night Owl BBS";
    c.bbs_phone = "1-212-8618";
    c.bbs_settings = "14400,N,8,1";
    c.date = "94-02-11";
    c.time = "21:05:02";
    // Agrees with the times around it: 21:05:02 plus 00:14:53 is 21:19:55.
    c.online = "00:14:53";
    c.hangup = "21:19:55";
    add_download(c.down, "C:\\DL\\NEWS1102.ZIP", "Zmodem", 1622);
    add_download(c.down, "C:\\DL\\TLX322.ZIP", "Ymodem-G", 911);
    add_upload(c.up, "C:\\UP\\GAMES.ARJ", "Kermit", 568);
    // These counts are set by hand and have to match the add_download and add_upload calls above.
    r.downloads = 2;
    r.uploads = 1;
    test_errors(r, tariff_table());
    // As a run completes it when an export is asked for.
    read_export_facts(r);
    return r;
}

// One connection in an export, with its transfers or (with_transfers
// false) without them.
void FormatOneConnection(benchmark::State &state,
                         std::unique_ptr<call_output> (*open)(std::unique_ptr<out_stream>),
                         bool with_transfers)
{
    call_record r = exported_connection();
    // Only the two lists are emptied, after the record was completed; the counts in r stay at 2
    // and 1.
    if (!with_transfers) {
        r.c.down.clear();
        r.c.up.clear();
    }
    // No stream is given, because the loop only formats into text and writes nothing out.
    std::unique_ptr<call_output> reader = open(nullptr);
    std::string text;
    for (auto _ : state) {
        // Clearing inside the loop keeps the text to one connection; the string normally keeps its
        // room, so later rounds need not allocate again.
        text.clear();
        reader->format(r, text);
        benchmark::DoNotOptimize(text.data());
    }
}
// Each capture names a case and binds the last two parameters: the function that makes the output,
// and whether transfers are kept.
BENCHMARK_CAPTURE(FormatOneConnection, csv, csv_output, true);
BENCHMARK_CAPTURE(FormatOneConnection, json, json_output, true);
BENCHMARK_CAPTURE(FormatOneConnection, json_without_transfers, json_output, false);

} // namespace
