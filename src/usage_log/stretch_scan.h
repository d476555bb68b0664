// One stretch of the log (a chunk) read on a worker: cut into the very
// pieces the plain scan cuts, each piece's fields read (read_fields reads no
// state), the check's own lines read, and the scanner run ahead, on a
// scanner of the worker's own, over the part of the stretch where its state
// is known whatever came before. What the run ahead cannot know there is
// part of its result, for the stitching to fill in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "usage_log/completion.h"
#include "usage_log/log_check.h"
#include "usage_log/scan_context.h"
#include "usage_log/scanner.h"
#include "usage_log/scanner_state.h"

// One piece of a chunk: how many bytes of the chunk it took, and what it
// said, with its fields as places in the piece. A piece takes at most 90
// bytes (88 characters and a CR LF, which reads as its 89th), so a byte
// holds each place: the events are small, which matters as they are
// written on one thread and read on another.
struct piece_event {
    uint8_t raw_size;
    uint8_t row;
    uint8_t line_ends;
    uint8_t at[3];
    uint8_t size[3];
};

// The fields of e, as views into the piece's bytes at piece.
piece_fields fields_of(const piece_event &e, const char *piece);

// What a worker found running the scanner ahead over the last part of a
// chunk, from just after its first piece that ends every connection
// ("Exiting", or a time online that is not 00:00:00, ending its line). Just
// after such a piece the connection, the direction flags and closing_line
// are the same whatever came before. What is not known there, and so what
// the stitching fills in from the state the run before it ended on:
//   - a_file and a_protocol, the names announced last, which later
//     transfers take: the run ahead starts them as a name no piece gives
//     (is_unknown_name); the connections whose transfers took one are in
//     unnamed, the others in ended;
//   - a_purger, whether the session showed something worth keeping: it
//     only ever goes from 1 to 0 within a session and back to 1 when the
//     session closes. The run ahead starts it at 1, so at the stretch's
//     first close its value is 0 exactly when something worth keeping came
//     in the stretch; the session is worth keeping when that or the value
//     before is 0, the AND of the two. After a close both start from 1;
//   - the lines the check numbers (con_line, hangup_line), counted from
//     the chunk's first line: the stitching adds that line's number;
//   - the session's bytes: a run ahead keeps none (it decides no session),
//     it notes where each session it closed ends.
// Every other field of the state is the run ahead's own.
struct run_ahead {
    size_t first_event = 0;  // the first piece run ahead
    size_t first_byte = 0;   // where it begins in the chunk
    uint64_t first_line = 0; // its line, counting from the chunk's first as 0 (with the check on)
    ended_batch unnamed;
    ended_batch ended;
    // The sessions closed there: where each closing piece ends, where the
    // rest of its line ends (in this chunk), and a_purger as the close
    // found it, counting from 1 where the stretch begins.
    struct close {
        size_t end;
        size_t line_end;
        int purger;
    };
    std::vector<close> closes;
    // The state at the end of the chunk, with the unknowns as they stayed.
    scanner_state state;
};

struct chunk {
    // Its connections are completed on the workers, and summed apart there.
    explicit chunk(size_t room) : bytes(new char[room])
    {
        ended.sum_apart = ahead.unnamed.sum_apart = ahead.ended.sum_apart = true;
    }
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    uint64_t offset = 0; // where the chunk begins in the log
    std::vector<piece_event> events;
    bool ahead_run = false; // a worker ran the scanner ahead over part of it
    run_ahead ahead;
    ended_batch ended; // connections that ended before that part
    bool read = false;       // the read step is over (set under the pool's lock)
    bool ended_done = false; // the completion of ended is over (likewise)
    bool failed = false;     // a step ran out of memory on a worker: redo it here
    // With the check on: what it noted, whether the chunk begins a line
    // (else it goes on with the last line of the chunk before), and the
    // line its first byte is in.
    check_stretch check;
    bool starts_line = true;
    uint64_t first_line = 1;
    uint64_t line_ends = 0; // in the chunk
};

// Cuts c into pieces and reads them (with checking, the check's lines
// too), and notes where a run ahead could begin.
void read_chunk(chunk &c, bool checking);

// Runs a scanner of its own, on context (its completion, its range of
// days, and the check when checking), over c from c.ahead.first_event, and
// completes the connections that end there.
void scan_ahead(chunk &c, const scan_context &context, bool checking);
