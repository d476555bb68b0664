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

#include "bytes/piece_reader.h"
#include "frame/run.h"
#include "outputs/listing.h"
#include "outputs/statistics.h"
#include "session_oracle.h"
#include "settings/settings.h"
#include "usage_log/call_reader.h"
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
        return std::make_unique<out_stream>(out_stream{open_memstream(&data, &size), name, {}, {}, {}});
    }
};

FILE *open_bytes(const uint8_t *data, size_t size, std::string &copy)
{
    copy.assign(reinterpret_cast<const char *>(data), size);
    return fmemopen(copy.data(), copy.size(), "rb");
}

struct scan_outputs {
    std::string kept, trash, listing, stats;
};

// Scans the bytes on one thread piece by piece, or chunk by chunk with the
// given workers and chunk size, into memory.
scan_outputs scan(const uint8_t *data, size_t size, bool chunked, unsigned workers, size_t chunk)
{
    reset_run_state();
    do_purge = 1;
    memory_out kept, trash, listing, stats;
    telixuse_new = kept.open("kept");
    telix_trash = trash.open("trash");
    std::unique_ptr<call_reader> readers[] = {listing_reader(listing.open("listing")),
                                              statistics_reader(stats.open("stats"))};
    for (auto &r : readers)
        call_readers.push_back(r.get());
    std::string copy;
    FILE *in = open_bytes(data, size, copy);
    piece_reader reader(in, small_block);
    crlf_out = reader.first_line_crlf();
    for (call_reader *r : call_readers)
        r->begin(run_facts());
    log_end end;
    if (chunked)
        scan_usage_log_parallel(reader, workers, chunk, end);
    else
        scan_usage_log(reader, end);
    fclose(in);
    for (call_reader *r : call_readers) {
        r->end(end);
        r->finish();
    }
    call_readers.clear();
    close_out(telixuse_new);
    close_out(telix_trash);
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
    return 0;
}
