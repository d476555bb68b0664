// The check of the log (/V): what in it is damaged, unfinished or doubtful,
// each finding one warning naming the line it is on, as compilers give them.
// The lines are read a stretch at a time, on any thread; what only the
// scanner's state shows is noted by the scanner's observer; and both are put
// out in the log's order, with the lines numbered from 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "usage_log/check_line.h"
#include "usage_log/check_notes.h"
#include "usage_log/connect.h"
#include "usage_log/log_end.h"
#include "usage_log/scan_context.h"

// The name of a kind in the JSON document ("unclosed_sessions", ...).
std::string_view finding_key(finding f);


// Part of a line cut by the edge of a stretch: its bytes in the stretch,
// its pieces there, and whether one of them held an entry korven knows, the
// opening phrase or the closing one.
struct line_part {
    size_t from = 0;
    size_t size = 0;
    unsigned pieces = 0;
    bool known = false;
    bool opens = false;
    bool closes = false;
};

// Where the stamps leave the clock: untouched (no stamp nor opening yet),
// reset (a session opened after the last stamp), or at a stamp.
enum class clock_end : uint8_t { untouched, reset, at };
struct clock_state {
    clock_end at = clock_end::untouched;
    int64_t moment = 0;
    uint64_t line = 0;
    char stamp[stamp_size] = {}; // its bytes
    day_cache days;              // of the dates read
};

// Lines of one kind that hold no entry korven knows (as note_kind_of
// tells): how many, the first (its number and text) and the last.
struct note_kind {
    std::string kind;
    uint64_t lines = 0, first_line = 0, last_line = 0;
    std::string first_text;
};

// The kinds of such lines, in the order they first come. At most
// most_kinds are told apart, so that a log of random text holds no more;
// the lines of any others are only counted.
class note_kinds {
public:
    static constexpr size_t most_kinds = 10000;
    void add(std::string_view kind, uint64_t line, std::string_view text);
    // Those of a stretch, its lines moved on by offset.
    void add(const note_kinds &stretch, uint64_t offset);
    const std::vector<note_kind> &kinds() const { return kinds_; }
    uint64_t lines() const { return lines_; }
    uint64_t lines_of_others() const { return others_; }
    void clear();

private:
    std::vector<note_kind> kinds_;
    std::unordered_map<std::string, size_t> index_;
    uint64_t lines_ = 0, others_ = 0;
};

// What the check noted over a stretch of the log.
struct check_stretch {
    // About its own whole lines, numbered from 0, the line that holds its
    // first byte (which may go on from the stretch before).
    std::vector<check_note> notes;
    uint64_t lines = 0; // line ends in it
    // What the scanner's state showed, by the thread that acted on the
    // pieces: in the log's numbering, or from 0 like notes.
    std::vector<check_note> facts;
    std::vector<check_note> relative_facts;
    // Where its stamps leave the clock, its lines numbered as notes.
    clock_state clock;
    // When it is cut inside a line: the part that goes on from the stretch
    // before (head, up to its first line end or its end), and a last line
    // that goes on after it (tail).
    bool has_head = false, has_tail = false;
    line_part head, tail;
    // Its lines of no stamp: noted, the first few (more than are ever
    // shown of the log), then only counted.
    uint64_t noted_lines = 0;
    uint64_t counted_lines = 0;
    // Its lines of no known entry, by kind, numbered as notes.
    note_kinds kinds;

    void clear();

    // Reads its next whole line (a head is not one): pieces pieces, known
    // when one held an entry korven knows, opens and closes when one held
    // those phrases.
    void line(std::string_view bytes, unsigned pieces, bool known, bool opens, bool closes);

    // Notes the head; when it ends its line, that counts as a line end.
    void set_head(const line_part &part, bool ends_line);
};

// Where the scanner acting on pieces is, for the facts it notes: in which
// stretch, and in what numbering.
struct check_position {
    check_stretch *stretch = nullptr;
    bool relative = false; // facts go to relative_facts, numbered as its notes
    uint64_t line = 0;     // the line of the piece acted on, in that numbering
};

// The check's observer of one scanner: the facts only the scanner's state
// shows go to the stretch it is at. A time online or a hang-up with no
// connection open; a connection evaluated, which is a finding when its
// duration is unknown or over a day (the unknown one not when the
// connection was already named as never completed); a connection still open
// when its session closes or when Telix starts again, never completed.
class check_observer final : public scan_observer {
public:
    check_position at;

    uint64_t line() const override { return at.line; }
    void no_connection(std::string_view what) override;
    void connection_end(const connect &c, uint64_t opened_line, uint64_t hangup_line,
                        bool named) override;
    void open_connection(const connect &c, uint64_t opened_line, bool at_close) override;
};

// The run's check of the log: begun with the log's name as opened; each
// stretch taken in the log's order, the first line of each being its line
// first in the log; ended with how the log ended (the findings only the end
// shows, and the count by kind). Findings go out as they are decided.
class log_check {
public:
    explicit log_check(const std::string &log_name);
    ~log_check();
    log_check(const log_check &) = delete;
    log_check &operator=(const log_check &) = delete;

    // The plain scan's side: check_plain_piece before acting on each piece,
    // with what it held (an entry korven knows, the opening phrase, the
    // closing one), which sets o at that piece for its facts; and
    // check_plain_end after the last.
    void check_plain_piece(check_observer &o, std::string_view raw, bool known, bool opens,
                           bool closes);
    void check_plain_end();

    // bytes are those the stretch was read from (for its head and tail).
    void check_take(check_stretch &s, uint64_t first_line, const char *bytes);
    void check_end(const log_end &end);

    // With several logs read as one, the lines numbered on through them
    // all: begin_log before each log's lines, with the stretches of its
    // file they are read from (as many lines as each holds, and the line of
    // the file each begins on), so that each finding names its file and
    // line there; end_log after the lines of each log but the last (what
    // only that log's end shows). summary_name names the logs in the two
    // lines that sum up.
    struct file_stretch {
        uint64_t lines = 0;
        uint64_t file_line = 1;
    };
    void begin_log(const std::string &name, const std::vector<file_stretch> &stretches);
    void end_log(const log_end &end);
    // The line the next log's lines begin on, as the check numbers them.
    uint64_t next_line() const;
    // After begin_log, a finding about lines of that log that are not read
    // (left out as repeated, a note) or about where it begins (a warning),
    // put out in the order of the lines.
    void note_left_out(uint64_t line, const std::string &message);
    void warn_at(uint64_t line, const std::string &message);
    // Runs of lines left out, noted so.
    uint64_t repeated() const;
    // The kinds of lines with no entry korven knows, each a note (once the
    // check has ended).
    uint64_t note_kinds_noted() const;

    // The counts by kind, for the JSON document: those of the warnings, and
    // of the notes (lines with no entry Telix writes), which is_note tells.
    const uint64_t *check_counts() const;

private:
    struct check_run;
    std::unique_ptr<check_run> run_;
};

// A kind that is a note rather than a warning.
bool is_note(finding f);
