// The main loop: reads the usage log piece by piece, recognises each piece by
// the first key phrase it holds, fills the scanner's state and fires the end
// of each connection and of each Telix session.
#pragma once

#include <cstdint>
#include <string_view>

#include "usage_log/completion.h"
#include "usage_log/log_end.h"
#include "usage_log/phrase_table.h"
#include "usage_log/recogniser.h"
#include "usage_log/scan_context.h"
#include "usage_log/scanner_state.h"

// True when the piece holds an entry Telix itself writes: a key phrase,
// or one that asks for nothing ("Telix Usage Log Created.", which begins
// every new log, or "++ Transfer aborted.", which ends a transfer that is
// then not counted). For the check: a line with none is a script's.
bool holds_entry(const piece_fields &f, std::string_view text);

// True when acting on f ends whatever connection is open and empties the
// record ("Exiting", or a time online that is not 00:00:00): after it,
// the connection, connect_to_interpret and the direction flags are the same
// whatever came before; and when f also ends its line, so is closing_line.
bool ends_every_connection(const piece_fields &f);

// The scanner: one scanner_state, acted on piece by piece in the log's
// order, with what its context says to tell of what it finds. A copy is a
// scanner of its own, on the same context, so that a worker of the scan on
// several threads holds one by value. For example:
//     scanner s(context);
//     s.scan_piece("94-05-01  10:01:00  Connected with : Night Owl BBS\n");
//     s.state().con.bbs_name == " Night Owl BBS"
class scanner {
public:
    explicit scanner(const scan_context &context) : context_(context) {}

    // Acts on what one piece said: the state, the session and the end of
    // each connection. A session is decided at the piece that holds the
    // closing phrase; when that piece does not end its line, the rest of
    // the line goes with the session (state().closing_line), and a closing
    // phrase in it closes nothing.
    void act_on(const piece_fields &f);

    // Recognises one piece and acts on it: act_on(read_fields(text)).
    void scan_piece(std::string_view text) { act_on(read_fields(text)); }

    scanner_state &state() { return state_; }
    const scanner_state &state() const { return state_; }
    const scan_context &context() const { return context_; }
    void set_check(scan_observer *check) { context_.check = check; }
    void set_sessions(session_sink *sessions) { context_.sessions = sessions; }

    // Where the connections that end are kept until they are handed over:
    // into b (null: the scanner's own batch).
    void keep_ended_in(ended_batch *b) { kept_ = b; }
    ended_batch &ended() { return kept_ != nullptr ? *kept_ : own_; }

    // Completes the connections kept and hands them to the outputs, in
    // order, when at least at_least (and one) are kept. In line: the scan
    // asks after every piece.
    void hand_over(size_t at_least = 1)
    {
        const ended_batch &b = ended();
        if (b.count >= at_least && b.count != 0 && context_.completion != nullptr)
            hand_over_kept();
    }

    // interpret_one_connect: evaluates the open connection, if any, and
    // marks it evaluated: its record is kept for the outputs, unless none
    // is open or it lies outside the range of days asked for (/F, /L).
    // The caller empties the connection next (connect_init).
    void interpret_one_connect();

private:
    void hand_over_kept();
    void on_elapsed(std::string_view time);
    void on_connected(const piece_fields &f);
    void on_chars_per_second(std::string_view number);
    void keep_ended(ended_batch &b);

    scan_context context_;
    scanner_state state_;
    ended_batch own_;
    ended_batch *kept_ = nullptr;
};

// In line wherever a scan acts on a piece: it is the step each piece takes.
[[gnu::always_inline]] inline void scanner::act_on(const piece_fields &f)
{
    scanner_state &s = state_;
    scan_observer *check = context_.check;
    switch (f.row) {
    case row::elapsed:
        if (check != nullptr && s.connect_to_interpret != 0)
            check->no_connection("\"Elapsed time online\"");
        on_elapsed(f.a);
        break;
    case row::connected:
        on_connected(f);
        break;
    case row::at_phone:
        store_field(s.con.bbs_phone, f.a, bbs_phone_size);
        s.a_purger = 0;
        break;
    case row::settings:
        store_field(s.con.bbs_settings, f.a, bbs_settings_size);
        s.a_purger = 0;
        break;
    case row::download_using:
        s.a_protocol.assign(f.a);
        s.do_download = 1;
        s.do_upload = 0;
        break;
    case row::upload_using:
        s.a_protocol.assign(f.a);
        s.do_download = 0;
        s.do_upload = 1;
        break;
    case row::file_name:
        s.a_file.assign(f.a);
        break;
    case row::chars_per_second:
        on_chars_per_second(f.a);
        break;
    case row::exiting:
        store_field(s.con.exit, f.a, clock_size);
        store_field(s.con.exit_date, f.b, clock_size);
        interpret_one_connect();
        connect_init(s);
        break;
    case row::voice:
        s.a_purger = 0;
        break;
    case row::hangup:
        if (check != nullptr && s.connect_to_interpret != 0)
            check->no_connection("hang-up");
        store_field(s.con.hangup, f.a, clock_size);
        store_field(s.con.hangup_date, f.b, clock_size);
        if (check != nullptr)
            s.hangup_line = check->line();
        break;
    case row::log_opened:
        // Telix writes this line each time it starts: a connection still
        // open was cut off (a crash, a power cut) and ends here, as at
        // "Exiting", its duration from its own hang-up if it had one.
        if (s.connect_to_interpret == 0) {
            if (check != nullptr && !s.con_named) {
                check->open_connection(s.con, s.con_line, false);
                s.con_named = true;
            }
            interpret_one_connect();
            connect_init(s);
        }
        break;
    case row::log_closed:
        if (s.connect_to_interpret == 0 && check != nullptr && !s.con_named) {
            check->open_connection(s.con, s.con_line, true);
            s.con_named = true;
        }
        if (s.closing_line == 0) {
            if (context_.sessions != nullptr)
                context_.sessions->session_closed(s.a_purger);
            s.a_purger = 1;
            s.closing_line = 1;
        }
        break;
    default:
        break;
    }
    if (f.line_ends)
        s.closing_line = 0;
}

// Says how the log ended after size bytes and line_ends line ends, the last
// session closed ending at session_from, from the scanner's state.
void end_of_log(log_end &end, const scanner_state &s, uint64_t size, uint64_t session_from,
                uint64_t line_ends, bool read_failed);
