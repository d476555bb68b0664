// Reading a stretch of the log on a worker.
#include "usage_log/stretch_scan.h"

#include <algorithm>
#include <utility>

#include "bytes/piece_reader.h"

namespace {

uint8_t place(std::string_view field, const char *piece)
{
    return field.empty() ? 0 : static_cast<uint8_t>(field.data() - piece);
}

piece_event event_of(size_t raw_size, const piece_fields &f, const char *piece)
{
    return {static_cast<uint8_t>(raw_size),
            static_cast<uint8_t>(f.row),
            static_cast<uint8_t>(f.line_ends),
            {place(f.a, piece), place(f.b, piece), place(f.c, piece)},
            {static_cast<uint8_t>(f.a.size()), static_cast<uint8_t>(f.b.size()),
             static_cast<uint8_t>(f.c.size())}};
}

// True when a transfer of r took a name the run ahead did not know.
bool has_unknown_name(const call_record &r)
{
    auto unknown = [](const auto &list) {
        for (size_t i = 0; i < list.size(); i++)
            if (is_unknown_name(list[i].file) || is_unknown_name(list[i].protocol))
                return true;
        return false;
    };
    return unknown(r.c.down) || unknown(r.c.up);
}

// Moves the connections of r.ended up to the last whose transfers took an
// unknown name into r.unnamed, keeping their order. Only the first few of
// a stretch can have one: once a file and a protocol are announced there,
// every later transfer is named.
void set_unnamed_apart(run_ahead &r)
{
    ended_batch &from = r.ended, &to = r.unnamed;
    to.count = 0;
    size_t last = 0;
    for (size_t i = 0; i < from.count; i++)
        if (has_unknown_name(from.items[i]))
            last = i + 1;
    if (last == 0)
        return;
    if (to.items.size() < last)
        to.items.resize(last);
    for (size_t i = 0; i < last; i++)
        std::swap(to.items[i], from.items[i]);
    std::rotate(from.items.begin(), from.items.begin() + static_cast<std::ptrdiff_t>(last),
                from.items.begin() + static_cast<std::ptrdiff_t>(from.count));
    to.count = last;
    from.count -= last;
}

// The sessions a run ahead closes: it decides none, it notes where each
// ends and what its state said of it.
class closes_noted final : public session_sink {
public:
    closes_noted(std::vector<run_ahead::close> &closes, const size_t &at) : closes_(closes), at_(at)
    {
    }
    void session_closed(int a_purger) override { closes_.push_back({at_, at_, a_purger}); }

private:
    std::vector<run_ahead::close> &closes_;
    const size_t &at_;
};

} // namespace

piece_fields fields_of(const piece_event &e, const char *piece)
{
    piece_fields f;
    f.row = static_cast<row>(e.row);
    f.line_ends = e.line_ends != 0;
    f.a = std::string_view(piece + e.at[0], e.size[0]);
    f.b = std::string_view(piece + e.at[1], e.size[1]);
    f.c = std::string_view(piece + e.at[2], e.size[2]);
    return f;
}

// Each piece is read in place (read_piece).
void read_chunk(chunk &c, bool checking)
{
    c.events.clear();
    c.line_ends = 0;
    c.ahead_run = false;
    c.ahead.first_event = 0;
    char *data = c.bytes.get();
    size_t size = c.size, pos = 0;
    check_stretch &check = c.check;
    check.clear();
    // The line being read, for the check; the first goes on from the chunk
    // before unless the chunk begins a line.
    line_part part;
    bool in_head = !c.starts_line;
    while (pos < size) {
        piece_cut cut;
        piece_fields f = read_piece(data + pos, size - pos, cut);
        size_t took = cut.took, text_size = cut.text_size;
        c.events.push_back(event_of(took, f, data + pos));
        pos += took;
        c.line_ends += f.line_ends ? 1 : 0;
        if (checking) {
            part.pieces++;
            part.known = part.known || holds_entry(f, {data + pos - took, text_size});
            part.opens = part.opens || f.row == row::log_opened;
            part.closes = part.closes || f.row == row::log_closed;
            if (f.line_ends) {
                part.size = pos - part.from;
                if (in_head)
                    check.set_head(part, true);
                else
                    check.line({data + part.from, part.size}, part.pieces, part.known, part.opens,
                               part.closes);
                in_head = false;
                part = line_part();
                part.from = pos;
            }
        }
        // After such a piece that also ends its line, the state is known
        // whatever came before.
        if (c.ahead.first_event == 0 && ends_every_connection(f) && f.line_ends) {
            c.ahead.first_event = c.events.size();
            c.ahead.first_byte = pos;
            c.ahead.first_line = check.lines;
        }
    }
    if (checking && part.pieces > 0) {
        part.size = size - part.from;
        if (in_head) {
            check.set_head(part, false);
        } else {
            check.has_tail = true;
            check.tail = part;
        }
    }
}

void scan_ahead(chunk &c, const scan_context &context, bool checking)
{
    run_ahead &r = c.ahead;
    r.ended.count = 0;
    r.closes.clear();
    const char *raw = c.bytes.get() + r.first_byte;
    size_t at = r.first_byte;
    // A scanner of this worker's own, its state as it is just after a piece
    // that ends every connection, with the names not known there marked.
    scanner ahead(context);
    closes_noted closes(r.closes, at);
    check_observer observer;
    observer.at = {&c.check, true, r.first_line};
    ahead.set_sessions(&closes);
    ahead.set_check(checking ? &observer : nullptr);
    ahead.keep_ended_in(&r.ended);
    const std::string unknown(1, '\0');
    ahead.state().a_file = unknown;
    ahead.state().a_protocol = unknown;
    for (size_t i = r.first_event; i < c.events.size(); i++) {
        const piece_event &e = c.events[i];
        at += e.raw_size;
        // The stretch begins after a line end, so the rest of a closing
        // line there follows a close noted there.
        if (ahead.state().closing_line != 0)
            r.closes.back().line_end = at;
        ahead.act_on(fields_of(e, raw));
        raw += e.raw_size;
        if (e.line_ends)
            observer.at.line++;
    }
    r.state = std::move(ahead.state());
    set_unnamed_apart(r);
    complete_batch(r.ended, *context.completion);
    c.ahead_run = true;
}
