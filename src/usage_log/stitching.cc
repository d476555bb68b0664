// The stitching of the scan on several threads.
#include "usage_log/stitching.h"

#include "usage_log/piece_step.h"

#include <string>
#include <string_view>
#include <utility>

void stitching::act_on_chunk(chunk &c)
{
    const char *raw = c.bytes.get();
    size_t stop = c.ahead_run ? c.ahead.first_event : c.events.size();
    check_observer observer;
    observer.at = {&c.check, false, c.first_line};
    s_.set_check(checking_ ? &observer : nullptr);
    s_.keep_ended_in(&c.ended);
    for (size_t i = 0; i < stop; i++) {
        const piece_event &e = c.events[i];
        bool closing = take_piece(s_, purge_, fields_of(e, raw), std::string_view(raw, e.raw_size));
        raw += e.raw_size;
        if (closing)
            session_from_ = c.offset + static_cast<size_t>(raw - c.bytes.get());
        if (e.line_ends)
            observer.at.line++;
    }
    s_.keep_ended_in(nullptr);
    s_.set_check(nullptr);
    if (c.ahead_run)
        take_ahead(c);
}

// Takes the state a run ahead ended on, as if the run's scanner had acted
// on its pieces: the sessions it closed are decided and sent here, and what
// it could not know is filled in from the state before it.
void stitching::take_ahead(chunk &c)
{
    run_ahead &r = c.ahead;
    scanner_state &before = s_.state();
    const char *bytes = c.bytes.get();
    size_t from = r.first_byte;
    for (const run_ahead::close &k : r.closes) {
        if (purge_ != nullptr)
            purge_->keep_in_session(std::string_view(bytes + from, k.end - from), false);
        before.a_purger = before.a_purger & k.purger;
        if (purge_ != nullptr) {
            purge_->session_closed(before.a_purger);
            purge_->file_sess_rest(std::string_view(bytes + k.end, k.line_end - k.end));
        }
        before.a_purger = 1;
        from = k.line_end;
        session_from_ = c.offset + k.line_end;
    }
    if (purge_ != nullptr)
        purge_->keep_in_session(std::string_view(bytes + from, c.size - from), false);

    // The connections the run ahead completed without knowing the names
    // announced before it.
    for (size_t i = 0; i < r.unnamed.count; i++) {
        fill_in_names(r.unnamed.items[i].c.down, before);
        fill_in_names(r.unnamed.items[i].c.up, before);
    }
    merge(before, std::move(r.state), checking_ ? c.first_line : 0);
}
