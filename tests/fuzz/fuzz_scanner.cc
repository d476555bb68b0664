// Fuzzes the scanner over arbitrary log bytes with the automatic purge on:
// every closed session must come back whole, in log order, in exactly one of
// the kept log and the trash, and the pieces must give the log back. The
// scan chunk by chunk, with a worker or without, must write the same bytes.
// The CSV and the JSON of any log must be UTF-8 that parses, the check of
// the log must say the same whichever way the log is scanned, and every
// piece must read as the definition of its row and fields says.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bytes/cp437.h"
#include "bytes/piece_reader.h"
#include "fields_by_definition.h"
#include "frame/run.h"
#include "outputs/csv.h"
#include "outputs/json.h"
#include "outputs/listing.h"
#include "outputs/statistics.h"
#include "session_oracle.h"
#include "usage_log/call_output.h"
#include "usage_log/log_check.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/plain_scan.h"
#include "usage_log/scanner.h"
#include "usage_log/session_purge.h"

namespace {

// Small blocks make the reader refill often, so block ends fall everywhere.
constexpr size_t small_block = 256;

struct memory_out {
    char *data = nullptr;
    size_t size = 0;
    std::unique_ptr<out_stream> open(const char *name, bool crlf)
    {
        auto s = std::make_unique<out_stream>(out_stream{open_memstream(&data, &size), name, {}, {}, {}});
        s->crlf = crlf;
        return s;
    }
};

FILE *open_bytes(const uint8_t *data, size_t size, std::string &copy)
{
    copy.assign(reinterpret_cast<const char *>(data), size);
    return fmemopen(copy.data(), copy.size(), "rb");
}

struct scan_outputs {
    std::string kept, trash, listing, stats, csv, json;
    std::string checked; // what the check said on the error stream
};

// A JSON value at text[at]: true when one is there, whole, with at after it.
bool json_value(const std::string &t, size_t &at, int depth = 0);

void json_space(const std::string &t, size_t &at)
{
    while (at < t.size() && (t[at] == ' ' || t[at] == '\n' || t[at] == '\r' || t[at] == '\t'))
        at++;
}

bool json_string_at(const std::string &t, size_t &at)
{
    if (at >= t.size() || t[at] != '"')
        return false;
    for (at++; at < t.size(); at++) {
        auto c = static_cast<unsigned char>(t[at]);
        if (c < 0x20)
            return false;
        if (c == '"') {
            at++;
            return true;
        }
        if (c == '\\') {
            if (++at >= t.size() || std::string_view("\"\\/bfnrtu").find(t[at]) == std::string_view::npos)
                return false;
            if (t[at] == 'u') {
                for (int k = 0; k < 4; k++)
                    if (++at >= t.size() || !isxdigit(static_cast<unsigned char>(t[at])))
                        return false;
            }
        }
    }
    return false;
}

bool json_number_at(const std::string &t, size_t &at)
{
    size_t from = at;
    if (at < t.size() && t[at] == '-')
        at++;
    size_t digits = at;
    while (at < t.size() && isdigit(static_cast<unsigned char>(t[at])))
        at++;
    if (at == digits || (t[digits] == '0' && at - digits > 1))
        return false;
    if (at < t.size() && t[at] == '.') {
        size_t frac = ++at;
        while (at < t.size() && isdigit(static_cast<unsigned char>(t[at])))
            at++;
        if (at == frac)
            return false;
    }
    return at > from;
}

bool json_value(const std::string &t, size_t &at, int depth)
{
    json_space(t, at);
    if (at >= t.size() || depth > 8)
        return false;
    char c = t[at];
    if (c == '"')
        return json_string_at(t, at);
    if (c == '{' || c == '[') {
        char close = c == '{' ? '}' : ']';
        at++;
        json_space(t, at);
        if (at < t.size() && t[at] == close)
            return ++at, true;
        for (;;) {
            if (c == '{') {
                json_space(t, at);
                if (!json_string_at(t, at))
                    return false;
                json_space(t, at);
                if (at >= t.size() || t[at++] != ':')
                    return false;
            }
            if (!json_value(t, at, depth + 1))
                return false;
            json_space(t, at);
            if (at < t.size() && t[at] == ',') {
                at++;
                continue;
            }
            return at < t.size() && t[at++] == close;
        }
    }
    for (std::string_view word : {"null", "true", "false"})
        if (t.compare(at, word.size(), word) == 0)
            return at += word.size(), true;
    return json_number_at(t, at);
}

// RFC 4180 as the CSV is written: rows of thirteen fields, each bare or
// quoted with its quotes doubled, every row ended by CR LF.
bool csv_parses(const std::string &t)
{
    size_t at = 0;
    while (at < t.size()) {
        int fields = 0;
        for (;;) {
            fields++;
            if (at < t.size() && t[at] == '"') {
                for (at++;; at++) {
                    if (at >= t.size())
                        return false;
                    if (t[at] == '"') {
                        if (at + 1 < t.size() && t[at + 1] == '"')
                            at++;
                        else
                            break;
                    }
                }
                at++;
            } else {
                while (at < t.size() && t[at] != ',' && t[at] != '\r' && t[at] != '\n' && t[at] != '"')
                    at++;
            }
            if (at < t.size() && t[at] == ',') {
                at++;
                continue;
            }
            break;
        }
        if (fields != 13 || t.compare(at, 2, "\r\n") != 0)
            return false;
        at += 2;
    }
    return true;
}

// Scans the bytes on one thread piece by piece, or chunk by chunk with the
// given workers and chunk size, into memory.
scan_outputs scan(const uint8_t *data, size_t size, bool chunked, unsigned workers, size_t chunk)
{
    reset_run_state();
    // The check speaks on the error stream: it goes to a file for the run.
    fflush(stderr);
    FILE *said = tmpfile();
    int error_stream = dup(2);
    dup2(fileno(said), 2);
    log_check check("TELIX.USE");
    std::string copy;
    FILE *in = open_bytes(data, size, copy);
    piece_reader reader(in, small_block);
    // The outputs end their lines as the log's first line does.
    const bool crlf = reader.first_line_crlf();
    session_purge purge(true, false, false);
    memory_out kept, trash, listing, stats, csv, json;
    purge.telixuse_new = kept.open("kept", crlf);
    purge.telix_trash = trash.open("trash", crlf);
    tariff_table pay;
    completion_context completion;
    completion.pay = &pay;
    std::unique_ptr<call_output> readers[] = {listing_output(listing.open("listing", crlf)),
                                              statistics_output(stats.open("stats", crlf)),
                                              csv_output(csv.open("csv", crlf)),
                                              json_output(json.open("json", crlf))};
    for (auto &r : readers)
        completion.outputs.push_back(r.get());
    run_facts facts;
    facts.log = "TELIX.USE";
    for (call_output *r : completion.outputs)
        r->begin(facts);
    scan_context context;
    context.completion = &completion;
    context.sessions = &purge;
    scanner s(context);
    log_end end;
    if (chunked)
        scan_usage_log_parallel(reader, s, &purge, &check, workers, chunk, end);
    else
        scan_usage_log(reader, s, &purge, &check, end);
    fclose(in);
    check.check_end(end);
    fflush(stderr);
    dup2(error_stream, 2);
    close(error_stream);
    std::string checked;
    rewind(said);
    for (int c; (c = fgetc(said)) != EOF;)
        checked += static_cast<char>(c);
    fclose(said);
    for (call_output *r : completion.outputs) {
        r->end(end);
        r->finish();
    }
    purge.end_purge();
    close_out(purge.telixuse_new);
    close_out(purge.telix_trash);
    scan_outputs o{std::string(kept.data, kept.size), std::string(trash.data, trash.size),
                   std::string(listing.data, listing.size), std::string(stats.data, stats.size),
                   std::string(csv.data, csv.size),       std::string(json.data, json.size),
                   checked};
    for (memory_out *m : {&kept, &trash, &listing, &stats, &csv, &json})
        free(m->data);
    return o;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "\nproperty broken: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;

    std::string copy;
    std::string all;
    {
        FILE *in = open_bytes(data, size, copy);
        piece_reader reader(in, small_block);
        piece p;
        while (reader.next(p))
            all.append(p.raw);
        fclose(in);
    }
    check(all == copy, "the pieces give the log back");
    {
        // Every piece reads as its definition says: row and fields; and
        // so it does where it lies in the log, as the scan reads it (there
        // the CR of a CR LF end stands for the text's '\n').
        FILE *in = open_bytes(data, size, copy);
        piece_reader reader(in, small_block);
        piece p;
        std::string in_place = copy;
        size_t at = 0;
        while (reader.next(p)) {
            piece_fields got = read_fields(p.text), want = fields_by_definition(p.text);
            check(got.row == want.row && got.line_ends == want.line_ends && got.a == want.a &&
                      got.b == want.b && got.c == want.c,
                  "every piece reads as its definition says");
            piece_cut cut;
            piece_fields here = read_piece(in_place.data() + at, in_place.size() - at, cut);
            bool crlf = p.raw.size() == p.text.size() + 1;
            auto same = [crlf](std::string_view a, std::string_view b) {
                return a == b ||
                       (crlf && a.size() == b.size() && !a.empty() && a.back() == '\r' &&
                        b.back() == '\n' && a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1));
            };
            check(cut.took == p.raw.size() && cut.text_size == p.text.size() &&
                      here.row == want.row && here.line_ends == want.line_ends &&
                      same(here.a, want.a) && same(here.b, want.b) && same(here.c, want.c),
                  "every piece reads in place as its definition says");
            at += p.raw.size();
        }
        check(in_place == copy, "reading in place leaves the log as it was");
        fclose(in);
    }

    scan_outputs plain = scan(data, size, false, 0, 0);
    check(oracle::partition_holds(oracle::closed_sessions(copy, small_block), plain.kept,
                                  plain.trash),
          "every closed session is whole in exactly one of the kept log and the trash");

    // Chunks of 180 to 255 bytes (the reader's block is 256), with the
    // first byte choosing whether a worker runs ahead.
    size_t chunk = 2 * (piece_size + 1) + size % (small_block - 2 * (piece_size + 1));
    scan_outputs chunked = scan(data, size, true, data[0] & 1, chunk);
    check(chunked.kept == plain.kept && chunked.trash == plain.trash, "chunks purge the same");
    check(chunked.listing == plain.listing, "chunks list the same");
    check(chunked.stats == plain.stats, "chunks count the same");
    check(chunked.csv == plain.csv && chunked.json == plain.json, "chunks export the same");
    check(chunked.checked == plain.checked, "chunks check the same");
    check(plain.checked.find(": warning") != std::string::npos ||
              plain.checked.find("TELIX.USE: no warnings\n") != std::string::npos,
          "the check counts what it found");

    // Whatever the log, the exports are UTF-8 that parses.
    check(is_utf8(plain.csv) && is_utf8(plain.json), "the exports are UTF-8");
    check(csv_parses(plain.csv), "the CSV parses");
    size_t at = 0;
    bool whole = json_value(plain.json, at);
    json_space(plain.json, at);
    check(whole && at == plain.json.size(), "the JSON parses");
    return 0;
}
