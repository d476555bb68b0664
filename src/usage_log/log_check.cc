// The check of the log.
#include "usage_log/log_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "bytes/counted_text.h"
#include "bytes/report.h"
#include "clock/clock.h"
#include "usage_log/check_line.h"
#include "usage_log/check_notes.h"
#include "usage_log/duration.h"

using namespace check_notes;

namespace {

// Marks, after the findings' kinds.
constexpr uint8_t mark_opened = 100;      // a line opens a session
constexpr uint8_t mark_closed = 101;      // a line closes one
constexpr uint8_t mark_first_stamp = 102; // a stretch's first stamp, before any opening

// The kinds whose other is a line, numbered as the note's line.
bool names_a_line(uint8_t kind)
{
    return kind == kind_of(finding::clock_backwards) || kind == kind_of(finding::unknown_duration) ||
           kind == kind_of(finding::over_a_day) || kind == kind_of(finding::uncompleted_connection);
}

// Where a note stands among those of its line: a mark where the finding
// it may give stands, so that every way of reading the log puts a line's
// findings out in one order.
uint8_t rank_of(uint8_t kind)
{
    if (kind == mark_opened || kind == mark_closed)
        return kind_of(finding::unclosed_session);
    if (kind == mark_first_stamp)
        return kind_of(finding::clock_backwards);
    return kind;
}

bool in_order(const check_note &a, const check_note &b)
{
    return a.line != b.line ? a.line < b.line : rank_of(a.kind) < rank_of(b.kind);
}

// Lines of no stamp or no known entry: the first ten of each are shown.
constexpr uint64_t shown_at_most = 10;

// A clock may go back by this much (a clock set right) before it counts.
constexpr int64_t clock_slack = 60;

// A line that goes on across stretches is held up to this many bytes: the
// rest is counted, so that no line, however long, is held whole.
constexpr size_t longest_line_held = 1 << 20;

// The plain scan hands its lines over this many at a time.
constexpr uint64_t plain_stretch_lines = 4096;

// A stamp for messages: "93-11-02 21:20:03".
std::string stamp_text(const char *stamp)
{
    return std::string(stamp, 8) + " " + std::string(stamp + 10, 8);
}

// The notes of one whole line numbered line, whose facts are f, on the
// clock given (updated). characters is the line's length before its line
// end, when more than its bytes held (a line held in part).
[[gnu::noinline]] void note_line(std::vector<check_note> &notes, uint64_t line,
                                 std::string_view bytes, const line_facts &f, unsigned pieces,
                                 bool known, bool opens, bool closes, clock_state &clock,
                                 size_t characters, check_stretch *stretch, note_kinds &kinds)
{
    // In the order of rank_of, so that a stretch's notes are in order.
    if (opens) {
        notes.push_back(note(line, mark_opened));
        clock.at = clock_end::reset;
    }
    if (closes)
        notes.push_back(note(line, mark_closed));
    if (f.second_stamp != 0)
        notes.push_back(note(line, finding::two_stamps, f.second_stamp + 1));
    if (pieces > 1)
        notes.push_back(note(line, finding::long_line, std::max(characters, f.characters),
                             std::to_string(pieces)));
    int64_t moment;
    if (f.stamped && stamp_moment(bytes, clock.days, moment)) {
        if (clock.at == clock_end::at) {
            if (moment < clock.moment - clock_slack)
                notes.push_back(note(line, finding::clock_backwards, clock.line,
                                     stamp_text(clock.stamp), stamp_text(bytes.data())));
        } else if (clock.at == clock_end::untouched) {
            check_note first = note(line, mark_first_stamp, 0, stamp_text(bytes.data()));
            first.moment = moment;
            notes.push_back(std::move(first));
        }
        clock.at = clock_end::at;
        clock.moment = moment;
        clock.line = line;
        memcpy(clock.stamp, bytes.data(), stamp_size);
    }
    if (f.stamped && !known) {
        // Grouped by kind, the kinds said at the end.
        std::string_view text = bytes.substr(0, f.characters < bytes.size() ? f.characters : bytes.size());
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        kinds.add(note_kind_of(bytes), line, text);
    } else if (!f.stamped) {
        // Past the first few of a stretch, such a line could never be
        // shown: it is counted, which is all it comes to.
        if (stretch != nullptr && stretch->noted_lines > shown_at_most) {
            stretch->counted_lines++;
        } else {
            if (stretch != nullptr)
                stretch->noted_lines++;
            notes.push_back(note(line, finding::no_stamp));
        }
    }
    if (f.nul || f.lone_cr || f.eof_mark) {
        std::string what;
        for (auto [has, name] : {std::pair{f.nul, "a NUL byte"}, std::pair{f.lone_cr, "a lone CR"},
                                 std::pair{f.eof_mark, "a ^Z (end-of-file mark) before the end"}})
            if (has)
                what += (what.empty() ? "" : ", ") + std::string(name);
        notes.push_back(note(line, finding::stray_bytes, 0, what));
    }
    // A key phrase where Telix does not write it, read all the same.
    if (f.stamped && known && pieces == 1) {
        row r = misplaced_phrase_row(bytes);
        if (r != row::none)
            notes.push_back(note(line, finding::misplaced_phrase, static_cast<uint64_t>(r)));
    }
}

// The same, the facts read from the line. Most lines are one piece, hold
// an entry korven knows and a stamp that moves the clock on, and nothing
// else to note: for them the clock alone moves.
void read_line(std::vector<check_note> &notes, uint64_t line, std::string_view bytes,
               unsigned pieces, bool known, bool opens, bool closes, clock_state &clock,
               note_kinds &kinds, size_t characters = 0, check_stretch *stretch = nullptr)
{
    line_facts f = read_line_facts(bytes);
    int64_t moment;
    if (pieces == 1 && known && !opens && !closes && f.stamped && f.second_stamp == 0 && !f.nul &&
        !f.lone_cr && !f.eof_mark && clock.at == clock_end::at &&
        stamp_moment(bytes, clock.days, moment) && moment >= clock.moment - clock_slack &&
        misplaced_phrase_row(bytes) == row::none) {
        clock.moment = moment;
        clock.line = line;
        memcpy(clock.stamp, bytes.data(), stamp_size);
        return;
    }
    note_line(notes, line, bytes, f, pieces, known, opens, closes, clock, characters, stretch,
              kinds);
}

// A line gathered from its parts: its first bytes (as many as are held),
// how long it is in all, and what its pieces held.
struct open_line {
    std::string bytes;
    size_t size = 0;
    char last[2] = {0, 0}; // its last two bytes
    unsigned pieces = 0;
    bool known = false, opens = false, closes = false;

    bool empty() const { return size == 0; }
    bool ended() const { return last[1] == '\n'; }
    void add(std::string_view more)
    {
        if (bytes.size() < longest_line_held)
            bytes.append(more.substr(0, longest_line_held - bytes.size()));
        for (char c : more.substr(more.size() > 2 ? more.size() - 2 : 0)) {
            last[0] = last[1];
            last[1] = c;
        }
        size += more.size();
    }
    void add(std::string_view more, const line_part &p)
    {
        add(more);
        pieces += p.pieces;
        known = known || p.known;
        opens = opens || p.opens;
        closes = closes || p.closes;
    }
    size_t characters() const
    {
        if (!ended())
            return size;
        return size - (last[0] == '\r' ? 2 : 1);
    }
};

} // namespace

// The run's check: in the log's order, on one thread at a time.
struct log_check::check_run {
    std::string log;
    uint64_t counts[finding_kinds] = {};
    uint64_t next_line = 1; // the line the next stretch begins in
    open_line pending;      // a line that goes on into the next stretch
    // Facts about the line that goes on, noted by the thread that acted on
    // its first pieces: put out with the line's own notes once it is whole.
    std::vector<check_note> held;
    // One session is open from a line that opens it to one that closes it.
    bool session_open = false;
    uint64_t session_line = 0;
    clock_state clock; // of the last stamp since a session opened
    // The plain scan: its stretch, where it begins, and the line gathered.
    check_stretch plain;
    uint64_t plain_first = 1;
    open_line plain_line;

    // With several logs: their names, and where each stretch of lines
    // read stands in its file, by the check's number of its first line.
    struct line_place {
        uint64_t first = 0;
        uint32_t log = 0;
        uint64_t file_line = 0;
        uint64_t lines = 0;
    };
    std::vector<std::string> logs;
    std::vector<line_place> places;
    uint64_t repeated = 0;
    uint64_t kinds_noted = 0;
    // The lines that hold no entry korven knows, by kind.
    note_kinds kinds;
    // Findings about lines not read, to put out where their lines stand
    // among those read (at, the line read they come before).
    struct queued_finding {
        uint64_t at = 0;
        std::string text;
    };
    std::vector<queued_finding> queued;
    size_t queued_out = 0;
    void put_out_queued(uint64_t before);
    // The check's number of a line of the log begun last, for a finding
    // queued there.
    uint64_t queue_place(uint64_t file_line) const;

    // A line as the findings name it: "TELIX.USE:12" (where), and within a
    // message "line 12", or "B.USE:12" when there are several logs.
    std::string where(uint64_t line) const;
    std::string line_ref(uint64_t line) const;
    void say(uint64_t line, const std::string &message);
    void say_note(uint64_t line, const std::string &message);
    void put_out(const check_note &n);
    void read_whole_line(open_line &l, uint64_t line, std::vector<check_note> &notes);
    void take_whole_line(open_line &l, uint64_t line);
    void take_plain();
    void take(check_stretch &s, uint64_t first_line, const char *bytes);
    // The end of a log's lines: its last line whole, what waited put out;
    // the number of its last line, and whether that is a lone ^Z.
    uint64_t last_lines(bool &eof_mark);
    // A session the log ends inside, said at its last line.
    void unclosed_at_end(const log_end &end, uint64_t last, bool eof_mark);
};


std::string log_check::check_run::where(uint64_t line) const
{
    if (places.empty())
        return log + ":" + std::to_string(line);
    auto after = std::upper_bound(places.begin(), places.end(), line,
                                  [](uint64_t l, const line_place &p) { return l < p.first; });
    const line_place &p = after == places.begin() ? places.front() : *(after - 1);
    uint64_t in_file = line >= p.first ? p.file_line + (line - p.first) : p.file_line;
    return logs[p.log] + ":" + std::to_string(in_file);
}

std::string log_check::check_run::line_ref(uint64_t line) const
{
    return places.empty() ? "line " + std::to_string(line) : where(line);
}

void log_check::check_run::say(uint64_t line, const std::string &message)
{
    report_line("%s: warning: %s", where(line).c_str(), message.c_str());
}

void log_check::check_run::say_note(uint64_t line, const std::string &message)
{
    report_line("%s: note: %s", where(line).c_str(), message.c_str());
}

static std::string connection_text(const std::string &opened_at, const check_note &n)
{
    return "connection to " + n.text + " (opened at " + opened_at + ")";
}

// What a key phrase is read as, and what the reading does, by row.
struct phrase_reading {
    const char *read_as;
    const char *does;
};
constexpr phrase_reading phrase_readings[] = {
    {"Telix Usage Log Opened.", "a session of Telix begins here"},
    {"Elapsed time online", "its time ends the connection"},
    {"Connected with :", "a connection starts here"},
    {"++ At phone #  :", "it replaces the number dialled"},
    {"++ Settings    :", "it replaces the connection's settings"},
    {"Download using", "a download is announced"},
    {"Upload using", "an upload is announced"},
    {"++ File :", "it names the file of the transfer"},
    {"++ Chars per second :", "a transfer is counted"},
    {"Exiting Telix.", "the connection ends here"},
    {"Voice", "the session is kept"},
    {"Hangup command selected.", "it sets the hang-up time"},
    {"Telix Usage Log Closed.", "the session closes here"},
};
static_assert(std::size(phrase_readings) == row_count);

// Puts out one finding, or acts on one mark, in the log's order.
void log_check::check_run::put_out(const check_note &n)
{
    put_out_queued(n.line);
    switch (n.kind) {
    case mark_opened:
        if (session_open) {
            counts[kind_of(finding::unclosed_session)]++;
            say(n.line, "session opened at " + line_ref(session_line) +
                            " is never closed: this line opens another");
        }
        session_open = true;
        session_line = n.line;
        return;
    case mark_closed:
        session_open = false;
        return;
    case mark_first_stamp:
        if (clock.at == clock_end::at &&
            n.moment < clock.moment - clock_slack) {
            counts[kind_of(finding::clock_backwards)]++;
            say(n.line, "clock runs backwards, from " + stamp_text(clock.stamp) + " (" +
                            line_ref(clock.line) + ") to " + n.text);
        }
        return;
    default:
        break;
    }
    uint64_t &count = counts[n.kind];
    count++;
    switch (static_cast<finding>(n.kind)) {
    case finding::two_stamps:
        say(n.line, "a second stamp at column " + std::to_string(n.other) +
                        ": two lines run together");
        break;
    case finding::long_line:
        say(n.line, "line of " + std::to_string(n.other) +
                        " characters is longer than one piece (89): it is read as " + n.text +
                        " pieces");
        break;
    case finding::clock_backwards:
        say(n.line, "clock runs backwards, from " + n.text + " (" + line_ref(n.other) + ") to " +
                        n.detail);
        break;
    case finding::no_stamp: {
        if (count <= shown_at_most)
            say(n.line, "line has no stamp");
        else if (count == shown_at_most + 1)
            report_line("%s: note: more lines without a stamp follow: they are counted, not shown",
                        where(n.line).c_str());
        break;
    }
    case finding::stray_bytes:
        say(n.line, "line holds " + n.text);
        break;
    case finding::misplaced_phrase: {
        const auto r = static_cast<size_t>(n.other);
        const phrase_reading &p = phrase_readings[r];
        say(n.line, "\"" + std::string(phrase_table[r].phrase) +
                        "\" inside the text of a line Telix did not write (a script may have): "
                        "read as \"" + p.read_as + "\", and " + p.does);
        break;
    }
    case finding::no_connection:
        say(n.line, n.text + " with no connection open");
        break;
    case finding::unknown_duration:
        if (n.names_end)
            say(n.line, connection_text(line_ref(n.other), n) + " has no duration (error): " +
                            n.detail + " (" + line_ref(n.end_line) + ") comes before its start");
        else
            say(n.line, connection_text(line_ref(n.other), n) + " has no duration (error): " +
                            n.detail);
        break;
    case finding::uncompleted_connection:
        say(n.line, connection_text(line_ref(n.other), n) + " is still open when " + n.detail);
        break;
    case finding::over_a_day:
        say(n.line, connection_text(line_ref(n.other), n) + " lasts " + n.detail +
                        ", more than 24 hours");
        break;
    default:
        break;
    }
}

// A line that went on across stretches, now whole, numbered line: its
// notes go into notes, its stamp on the run's clock at once.
void log_check::check_run::read_whole_line(open_line &l, uint64_t line, std::vector<check_note> &notes)
{
    std::vector<check_note> own;
    read_line(own, line, l.bytes, l.pieces, l.known, l.opens, l.closes, clock, kinds,
              l.characters());
    for (check_note &n : own)
        if (n.kind != mark_first_stamp)
            notes.push_back(std::move(n));
    l = open_line();
}

// The same, put out at once, with the facts held for it.
void log_check::check_run::take_whole_line(open_line &l, uint64_t line)
{
    std::vector<check_note> notes = std::move(held);
    held.clear();
    read_whole_line(l, line, notes);
    std::stable_sort(notes.begin(), notes.end(), in_order);
    for (const check_note &n : notes)
        put_out(n);
}

// Hands the plain scan's stretch over.
void log_check::check_run::take_plain()
{
    // check_take empties the stretch: its count of lines is read first.
    uint64_t lines = plain.lines;
    take(plain, plain_first, nullptr);
    plain_first += lines;
    plain.clear();
}


std::string_view finding_key(finding f)
{
    static constexpr std::string_view keys[finding_kinds] = {
        "unclosed_sessions", "uncompleted_connections", "unknown_durations",
        "times_without_connection", "lines_run_together", "long_lines", "clocks_backwards",
        "unknown_entries", "lines_without_stamp", "durations_over_a_day", "stray_bytes",
        "misplaced_phrases",
    };
    return keys[static_cast<size_t>(f)];
}

void check_stretch::clear()
{
    notes.clear();
    facts.clear();
    relative_facts.clear();
    lines = 0;
    noted_lines = counted_lines = 0;
    kinds.clear();
    clock = clock_state();
    has_head = has_tail = false;
    head = tail = line_part();
}

void check_stretch::line(std::string_view bytes, unsigned pieces, bool known, bool opens, bool closes)
{
    read_line(notes, lines, bytes, pieces, known, opens, closes, clock, kinds, 0, this);
    lines++;
}

void check_stretch::set_head(const line_part &part, bool ends_line)
{
    has_head = true;
    head = part;
    if (ends_line)
        lines++;
}

void log_check::check_plain_piece(check_observer &o, std::string_view raw, bool known, bool opens,
                                  bool closes)
{
    check_run &run = *run_;
    if (run.plain.lines >= plain_stretch_lines && run.plain_line.empty())
        run.take_plain();
    o.at = {&run.plain, false, run.plain_first + run.plain.lines};
    open_line &l = run.plain_line;
    // Most lines are one piece: read where they are, not gathered first.
    if (l.empty() && !raw.empty() && raw.back() == '\n') {
        run.plain.line(raw, 1, known, opens, closes);
        return;
    }
    line_part p;
    p.pieces = 1;
    p.known = known;
    p.opens = opens;
    p.closes = closes;
    l.add(raw, p);
    if (l.ended()) {
        if (l.size == l.bytes.size()) {
            run.plain.line(l.bytes, l.pieces, l.known, l.opens, l.closes);
        } else {
            // Too long to hold: read as a line that went on.
            run.take_plain();
            run.take_whole_line(l, run.plain_first);
            run.plain_first++;
        }
        l = open_line();
    }
}

void log_check::check_plain_end()
{
    check_run &run = *run_;
    run.take_plain();
    if (!run.plain_line.empty())
        run.pending = std::move(run.plain_line);
    run.plain_line = open_line();
}

log_check::log_check(const std::string &log_name) : run_(std::make_unique<check_run>())
{
    run_->log = log_name;
}

log_check::~log_check() = default;

void log_check::check_take(check_stretch &s, uint64_t first_line, const char *bytes)
{
    run_->take(s, first_line, bytes);
}

void log_check::check_run::take(check_stretch &s, uint64_t first_line, const char *bytes)
{
    // The notes of its lines and the facts, numbered in the log, in order,
    // with the line that went on from the stretch before when it ends here
    // (the first line of all). The notes of lines are in order as read; the
    // facts are few, but a piece may note two, so each part is sorted and
    // merged in.
    std::vector<check_note> all;
    all.reserve(s.notes.size() + s.facts.size() + s.relative_facts.size() + 4);
    if (s.has_head) {
        pending.add(std::string_view(bytes + s.head.from, s.head.size), s.head);
        if (pending.ended())
            read_whole_line(pending, first_line, all);
    }
    auto add_part = [&all, first_line](std::vector<check_note> &part, bool relative) {
        if (part.empty())
            return;
        auto from = static_cast<std::ptrdiff_t>(all.size());
        for (check_note &n : part) {
            if (relative) {
                n.line += first_line;
                if (names_a_line(n.kind))
                    n.other += first_line;
                if (n.names_end)
                    n.end_line += first_line;
            }
            all.push_back(std::move(n));
        }
        if (from > 0) {
            std::stable_sort(all.begin() + from, all.end(), in_order);
            std::inplace_merge(all.begin(), all.begin() + from, all.end(), in_order);
        }
    };
    add_part(held, false);
    held.clear();
    add_part(s.notes, true);
    add_part(s.relative_facts, true);
    add_part(s.facts, false);
    // A line still open at the stretch's end (its tail, or a head that does
    // not end it) is read once it is whole: what was noted about it waits.
    bool line_open = s.has_tail || !pending.empty() || !plain_line.empty();
    uint64_t open_at = first_line + s.lines;
    for (check_note &n : all) {
        if (line_open && n.line >= open_at)
            held.push_back(std::move(n));
        else
            put_out(n);
    }
    counts[kind_of(finding::no_stamp)] += s.counted_lines;
    kinds.add(s.kinds, first_line);
    if (s.clock.at != clock_end::untouched) {
        day_cache days = clock.days;
        clock = s.clock;
        clock.line += first_line;
        clock.days = days;
    }
    next_line = first_line + s.lines;
    if (s.has_tail)
        pending.add(std::string_view(bytes + s.tail.from, s.tail.size), s.tail);
    s.clear();
}

void log_check::check_end(const log_end &end)
{
    check_run &run = *run_;
    bool eof_mark = false;
    uint64_t last = run.last_lines(eof_mark);
    if (end.in_connection && !end.open_connection_named) {
        run.counts[kind_of(finding::uncompleted_connection)]++;
        check_note n = note(last, finding::uncompleted_connection, end.open_connection_line,
                            name_of(end.open_connection));
        run.say(last, connection_text(run.line_ref(n.other), n) +
                          " is never completed: the listing leaves it out");
    }
    run.unclosed_at_end(end, last, eof_mark);
    run.put_out_queued(UINT64_MAX);
    // The lines of no entry korven knows, a note for each kind.
    const std::vector<note_kind> &kinds = run.kinds.kinds();
    uint64_t more_lines = run.kinds.lines_of_others();
    for (size_t k = 0; k < kinds.size(); k++) {
        const note_kind &kind = kinds[k];
        if (k >= shown_at_most) {
            more_lines += kind.lines;
            continue;
        }
        std::string line = kind.lines == 1 ? "1 line like \"" : std::to_string(kind.lines) + " lines like \"";
        line += kind.first_text + (kind.lines == 1 ? "\" holds" : "\" hold");
        line += " no entry korven knows (a script may have written ";
        line += kind.lines == 1 ? "it)" : "them); the last at " + run.line_ref(kind.last_line);
        run.say_note(kind.first_line, line);
    }
    if (more_lines > 0) {
        bool others = run.kinds.lines_of_others() > 0;
        uint64_t more = kinds.size() > shown_at_most ? kinds.size() - shown_at_most : 0;
        report_line("%s: note: %s%s of such lines (%s)", run.log.c_str(), others ? "more than " : "",
                    counted(more, "more kind", "more kinds").c_str(),
                    counted(more_lines, "line", "lines").c_str());
    }
    run.counts[kind_of(finding::unknown_entry)] = run.kinds.lines();
    run.kinds_noted = kinds.size() + (run.kinds.lines_of_others() > 0 ? 1 : 0);
    static constexpr std::pair<const char *, const char *> names[finding_kinds] = {
        {"session never closed", "sessions never closed"},
        {"connection never completed", "connections never completed"},
        {"unknown duration", "unknown durations"},
        {"time with no connection", "times with no connection"},
        {"line run together", "lines run together"},
        {"line longer than a piece", "lines longer than a piece"},
        {"clock running backwards", "clocks running backwards"},
        {"line with no known entry", "lines with no known entry"},
        {"line without a stamp", "lines without a stamp"},
        {"duration over 24 hours", "durations over 24 hours"},
        {"line with stray bytes", "lines with stray bytes"},
        {"phrase a script wrote", "phrases a script wrote"},
    };
    bool notes_kind[finding_kinds];
    for (size_t k = 0; k < finding_kinds; k++)
        notes_kind[k] = is_note(static_cast<finding>(k));
    report_line("%s: %s", run.log.c_str(),
                counts_text(run.counts, names, finding_kinds, {"warning", "warnings"}, notes_kind)
                    .c_str());
    uint64_t lines = run.counts[kind_of(finding::unknown_entry)];
    uint64_t notes = run.kinds_noted + run.repeated;
    std::string by_note;
    if (lines > 0)
        by_note = counted(lines, "line with no entry korven knows", "lines with no entry korven knows") +
                  " (" + counted(run.kinds_noted, "kind", "kinds") + ")";
    if (run.repeated > 0)
        by_note += (by_note.empty() ? "" : ", ") +
                   counted(run.repeated, "run of lines repeated", "runs of lines repeated");
    if (notes == 0)
        report_line("%s: no notes", run.log.c_str());
    else
        report_line("%s: %s: %s", run.log.c_str(), counted(notes, "note", "notes").c_str(),
                    by_note.c_str());
}

uint64_t log_check::check_run::last_lines(bool &eof_mark)
{
    uint64_t last = next_line;
    // A last line that is only the end-of-file mark DOS editors write is
    // no line of the log.
    eof_mark = pending.size == 1 && pending.bytes[0] == '\x1a';
    if (!pending.empty() && !eof_mark)
        take_whole_line(pending, last);
    else if (last > 1)
        last--;
    for (const check_note &n : held)
        put_out(n);
    held.clear();
    return last;
}

void log_check::check_run::unclosed_at_end(const log_end &end, uint64_t last, bool eof_mark)
{
    if (session_open || (end.in_session() && !(eof_mark && end.size - end.session_from == 1))) {
        counts[kind_of(finding::unclosed_session)]++;
        std::string which = session_open ? "session opened at " + line_ref(session_line)
                                         : "session after the last one closed";
        say(last, which + " is never closed: the log ends inside it, and the purge leaves its "
                          "lines out");
    }
}

void log_check::begin_log(const std::string &name, const std::vector<file_stretch> &stretches)
{
    check_run &run = *run_;
    run.logs.push_back(name);
    uint64_t first = run.next_line;
    for (const file_stretch &s : stretches) {
        run.places.push_back({first, static_cast<uint32_t>(run.logs.size() - 1), s.file_line, s.lines});
        first += s.lines;
    }
    if (stretches.empty())
        run.places.push_back({first, static_cast<uint32_t>(run.logs.size() - 1), 1, 0});
}

void log_check::end_log(const log_end &end)
{
    check_run &run = *run_;
    // The lines of a log end with it: a last line without a line end is
    // whole, and the next log's lines begin on a line of their own.
    bool eof_mark = false;
    bool partial = !run.pending.empty();
    uint64_t last = run.last_lines(eof_mark);
    if (partial) {
        run.pending = open_line();
        run.next_line = last + 1;
    }
    if (end.size > 0)
        run.unclosed_at_end(end, last, eof_mark);
    run.put_out_queued(UINT64_MAX);
    run.session_open = false;
    run.plain_first = run.next_line;
}

uint64_t log_check::next_line() const
{
    return run_->next_line;
}

void log_check::note_left_out(uint64_t line, const std::string &message)
{
    check_run &run = *run_;
    run.repeated++;
    run.queued.push_back({run.queue_place(line), run.logs.back() + ":" + std::to_string(line) +
                                                     ": note: " + message});
}

void log_check::warn_at(uint64_t line, const std::string &message)
{
    check_run &run = *run_;
    run.counts[kind_of(finding::clock_backwards)]++;
    run.queued.push_back({run.queue_place(line), run.logs.back() + ":" + std::to_string(line) +
                                                     ": warning: " + message});
}

uint64_t log_check::check_run::queue_place(uint64_t file_line) const
{
    const uint32_t log = static_cast<uint32_t>(logs.size() - 1);
    for (const line_place &p : places) {
        if (p.log != log)
            continue;
        if (file_line < p.file_line)
            return p.first;
        if (file_line < p.file_line + p.lines)
            return p.first + (file_line - p.file_line);
    }
    return UINT64_MAX;
}

void log_check::check_run::put_out_queued(uint64_t before)
{
    // In the order of their places; those of one place in the order given.
    std::stable_sort(queued.begin() + static_cast<std::ptrdiff_t>(queued_out), queued.end(),
                     [](const queued_finding &a, const queued_finding &b) { return a.at < b.at; });
    while (queued_out < queued.size() && queued[queued_out].at <= before) {
        report_line("%s", queued[queued_out].text.c_str());
        queued_out++;
    }
    if (queued_out == queued.size()) {
        queued.clear();
        queued_out = 0;
    }
}

void note_kinds::add(std::string_view kind, uint64_t line, std::string_view text)
{
    lines_++;
    auto at = index_.find(std::string(kind));
    if (at != index_.end()) {
        note_kind &k = kinds_[at->second];
        k.lines++;
        k.last_line = line;
        return;
    }
    if (kinds_.size() >= most_kinds) {
        others_++;
        return;
    }
    index_.emplace(std::string(kind), kinds_.size());
    kinds_.push_back({std::string(kind), 1, line, line, std::string(text.substr(0, 80))});
}

void note_kinds::add(const note_kinds &stretch, uint64_t offset)
{
    for (const note_kind &k : stretch.kinds_) {
        lines_ += k.lines;
        auto at = index_.find(k.kind);
        if (at != index_.end()) {
            note_kind &mine = kinds_[at->second];
            mine.lines += k.lines;
            mine.last_line = k.last_line + offset;
        } else if (kinds_.size() >= most_kinds) {
            others_ += k.lines;
        } else {
            index_.emplace(k.kind, kinds_.size());
            kinds_.push_back({k.kind, k.lines, k.first_line + offset, k.last_line + offset, k.first_text});
        }
    }
    lines_ += stretch.others_;
    others_ += stretch.others_;
}

void note_kinds::clear()
{
    kinds_.clear();
    index_.clear();
    lines_ = others_ = 0;
}

uint64_t log_check::note_kinds_noted() const
{
    return run_->kinds_noted;
}

uint64_t log_check::repeated() const
{
    return run_->repeated;
}

const uint64_t *log_check::check_counts() const
{
    return run_->counts;
}

bool is_note(finding f)
{
    return f == finding::unknown_entry;
}
