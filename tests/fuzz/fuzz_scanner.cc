// Fuzzes the scanner over arbitrary log bytes with the automatic purge on:
// every closed session must come back whole, in log order, in exactly one of
// the kept log and the trash, and the pieces must give the log back. The
// scan chunk by chunk, with a worker or without, must write the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/command_line.h"
#include "frame/piece_reader.h"
#include "stats/stats.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/scanner.h"
#include "usage_log/session.h"

namespace {

// Small blocks make the reader refill often, so block ends fall everywhere.
constexpr size_t small_block = 256;

struct memory_out {
    char *data = nullptr;
    size_t size = 0;
    std::unique_ptr<out_stream> open(const char *name)
    {
        return std::make_unique<out_stream>(out_stream{open_memstream(&data, &size), name, {}, {}});
    }
};

FILE *open_bytes(const uint8_t *data, size_t size, std::string &copy)
{
    copy.assign(reinterpret_cast<const char *>(data), size);
    return fmemopen(copy.data(), copy.size(), "rb");
}

// True when the scanner ends a session at this piece: it holds the closing
// phrase and none of the phrases tried before it.
bool closes_session(std::string_view text)
{
    static const char *const before[] = {
        "Telix Usage Log Opened.", "Elapsed time online ", "Connected with :", "At phone #",
        "Settings", "Download using", "Upload using", "++ File :", "Chars per second",
        "Exiting", "Voice", "Hangup command selected.",
    };
    text = text.substr(0, text.find('\0'));
    if (text.find("Telix Usage Log Closed") == std::string_view::npos)
        return false;
    for (const char *phrase : before)
        if (text.find(phrase) != std::string_view::npos)
            return false;
    return true;
}

struct scan_outputs {
    std::string kept, trash, listing, stats;
};

// Scans the bytes on one thread piece by piece, or chunk by chunk with the
// given workers and chunk size, into memory.
scan_outputs scan(const uint8_t *data, size_t size, bool chunked, unsigned workers, size_t chunk)
{
    scanner_reset();
    bbs.clear();
    free_sess(sess1);
    memory_out kept, trash, listing, stats;
    telixuse_new = kept.open("kept");
    telix_trash = trash.open("trash");
    telecom = listing.open("listing");
    stat_file = stats.open("stats");
    std::string copy;
    FILE *in = open_bytes(data, size, copy);
    piece_reader reader(in, small_block);
    crlf_out = reader.first_line_crlf();
    if (chunked)
        scan_usage_log_parallel(reader, workers, chunk);
    else
        scan_usage_log(reader);
    fclose(in);
    for (auto *s : {&telixuse_new, &telix_trash, &telecom, &stat_file})
        close_out(*s);
    scan_outputs o{std::string(kept.data, kept.size), std::string(trash.data, trash.size),
                   std::string(listing.data, listing.size), std::string(stats.data, stats.size)};
    for (memory_out *m : {&kept, &trash, &listing, &stats})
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

    // The oracle's sessions: up to and including each closing piece.
    std::string copy;
    std::vector<std::string> sessions;
    std::string all, current;
    {
        FILE *in = open_bytes(data, size, copy);
        piece_reader reader(in, small_block);
        piece p;
        while (reader.next(p)) {
            all.append(p.raw);
            current.append(p.raw);
            if (closes_session(p.text)) {
                sessions.push_back(current);
                current.clear();
            }
        }
        fclose(in);
    }
    check(all == copy, "the pieces give the log back");

    do_purge = 1;
    do_manual_purge = 0;
    do_telecom = 1;
    do_statistics = 1;
    scan_outputs plain = scan(data, size, false, 0, 0);
    const std::string &k = plain.kept, &t = plain.trash;
    size_t at_k = 0, at_t = 0;
    for (const std::string &s : sessions) {
        if (k.compare(at_k, s.size(), s) == 0)
            at_k += s.size();
        else if (t.compare(at_t, s.size(), s) == 0)
            at_t += s.size();
        else
            check(false, "every session is in the kept log or the trash");
    }
    check(at_k == k.size() && at_t == t.size(), "nothing else is in the kept log or the trash");

    // Chunks of 180 to 255 bytes (the reader's block is 256), with the
    // first byte choosing whether a worker runs ahead.
    size_t chunk = 2 * (piece_size + 1) + size % (small_block - 2 * (piece_size + 1));
    scan_outputs chunked = scan(data, size, true, data[0] & 1, chunk);
    check(chunked.kept == plain.kept && chunked.trash == plain.trash, "chunks purge the same");
    check(chunked.listing == plain.listing, "chunks list the same");
    check(chunked.stats == plain.stats, "chunks count the same");
    return 0;
}
