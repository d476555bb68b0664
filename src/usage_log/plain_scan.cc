// The scan on one thread: the log read piece by piece, in order.
#include "usage_log/plain_scan.h"

#include "bytes/piece_reader.h"
#include "usage_log/log_check.h"
#include "usage_log/piece_step.h"
#include "usage_log/recogniser.h"

namespace {

// Ended connections are handed to the outputs a few dozen at a time: each
// output then writes one text for them all, not one per connection.
// Nothing else reads what the outputs are handed before the scan ends.
constexpr size_t plain_batch_size = 64;

} // namespace

int scan_usage_log(piece_reader &reader, scanner &s, session_purge *purge, log_check *check,
                   log_end &end)
{
    uint64_t at = 0, session_from = 0, line_ends = 0;
    check_observer observer;
    if (check != nullptr)
        s.set_check(&observer);
    size_t avail;
    for (char *start; (start = reader.window(avail)), avail > 0;) {
        piece_cut cut;
        piece_fields f = recognition::read_piece_here(start, avail, cut);
        reader.skip(cut.took);
        std::string_view raw(start, cut.took);
        if (check != nullptr)
            check->check_plain_piece(observer, raw, holds_entry(f, {start, cut.text_size}),
                                     f.row == row::log_opened, f.row == row::log_closed);
        bool closing = take_piece(s, purge, f, raw);
        s.hand_over(plain_batch_size);
        at += cut.took;
        line_ends += f.line_ends ? 1 : 0;
        if (closing)
            session_from = at;
    }
    s.hand_over(1);
    if (check != nullptr) {
        check->check_plain_end();
        s.set_check(nullptr);
    }
    end_of_log(end, s.state(), at, session_from, line_ends, reader.failed());
    return reader.failed() ? 1 : 0;
}
