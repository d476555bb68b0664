// The usage log scanner: one pass, one piece at a time.
#include "usage_log/scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes/tokenizer.h"
#include "usage_log/phrase_table.h"


namespace {

// An elapsed time that says the call never went online.
bool no_time_online(std::string_view time)
{
    return time.size() >= 8 && strncasecmp(time.data(), "00:00:00", 8) == 0;
}

} // namespace

void scanner::on_elapsed(std::string_view time)
{
    scanner_state &s = state_;
    if (no_time_online(time))
        return;
    s.con.online.assign(time);
    interpret_one_connect();
    connect_init(s);
    s.connect_to_interpret = 1;
    s.a_purger = 0;
}

void scanner::on_connected(const piece_fields &f)
{
    scanner_state &s = state_;
    // A new connection ends the one still open: its hang-up time and its
    // transfers are its own, not the new one's.
    if (s.connect_to_interpret == 0) {
        interpret_one_connect();
        connect_init(s);
    }
    s.connect_to_interpret = 0;
    if (context_.check != nullptr)
        s.con_line = context_.check->line();
    store_field(s.con.date, f.a, clock_size);
    store_field(s.con.time, f.b, clock_size);
    store_field(s.con.bbs_name, f.c, bbs_name_size);
    s.a_purger = 0;
}

void scanner::on_chars_per_second(std::string_view number)
{
    scanner_state &s = state_;
    // The speed read is used at once, by this transfer alone: it is not
    // kept from one piece to the next. The transfer keeps it in 16 bits, as
    // the log's writer did, and as the log wrote it.
    long long cps = leading_number(number);
    // A connection keeps as many transfers as the outputs write, and
    // counts the rest: none are held for the others.
    if (s.con.down.total() == 0 && s.con.up.total() == 0) {
        size_t keep = context_.completion != nullptr ? context_.completion->transfers_wanted() : 0;
        s.con.down.keep(keep);
        s.con.up.keep(keep);
    }
    if (s.do_upload)
        add_upload(s.con.up, s.a_file, s.a_protocol, cps);
    else
        add_download(s.con.down, s.a_file, s.a_protocol, cps);
}

// Copies the connection into the next item of b, its transfers only when
// an output wants them (they are then moved: connect_init empties the
// connection right after). The items' strings are reused, so this costs no
// allocation once b has grown.
void scanner::keep_ended(ended_batch &b)
{
    if (b.count == b.items.size())
        b.items.emplace_back();
    call_record &r = b.items[b.count++];
    connect &con = state_.con;
    r.c.bbs_name = con.bbs_name;
    r.c.bbs_phone = con.bbs_phone;
    r.c.bbs_settings = con.bbs_settings;
    r.c.date = con.date;
    r.c.time = con.time;
    r.c.online = con.online;
    r.c.hangup = con.hangup;
    r.c.exit = con.exit;
    r.c.hangup_date = con.hangup_date;
    r.c.exit_date = con.exit_date;
    r.facts.made = false;
    r.downloads = how_many_download(con.down);
    r.uploads = how_many_upload(con.up);
    if (con.down.keep() > 0 || con.up.keep() > 0) {
        std::swap(r.c.down, con.down);
        std::swap(r.c.up, con.up);
    } else {
        free_download(r.c.down);
        free_upload(r.c.up);
    }
}

void scanner::interpret_one_connect()
{
    scanner_state &s = state_;
    if (s.connect_to_interpret != 0)
        return;
    s.connect_to_interpret = 1;
    // The check takes every connection, whatever the range of days.
    if (context_.check != nullptr)
        context_.check->connection_end(s.con, s.con_line, s.hangup_line, s.con_named);
    s.con_line = 0;
    s.con_named = false;
    // Outside the range of days asked for, no output takes it (its day is
    // noted, for those that say what days the log covers).
    if (context_.completion == nullptr || context_.completion->outputs.empty())
        return;
    if (!context_.days.contains(s.con.date)) {
        if (context_.completion->outside != nullptr)
            context_.completion->outside->note(s.con.date);
        return;
    }
    keep_ended(ended());
}

void scanner::hand_over_kept()
{
    ended_batch &b = ended();
    complete_batch(b, *context_.completion);
    record_batch(b, *context_.completion);
}


bool ends_every_connection(const piece_fields &f)
{
    return f.row == row::exiting || (f.row == row::elapsed && !no_time_online(f.a));
}

bool holds_entry(const piece_fields &f, std::string_view text)
{
    if (f.row != row::none)
        return true;
    for (std::string_view entry : entries_without_action)
        if (text.find(entry) != std::string_view::npos)
            return true;
    return false;
}

void end_of_log(log_end &end, const scanner_state &s, uint64_t size, uint64_t session_from,
                uint64_t line_ends, bool read_failed)
{
    end.size = size;
    end.session_from = session_from;
    end.line_ends = line_ends;
    end.read_failed = read_failed;
    end.in_connection = s.connect_to_interpret == 0;
    end.open_connection = s.con;
    end.open_connection_line = s.con_line;
    end.open_connection_named = s.con_named;
}
