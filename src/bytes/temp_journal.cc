// The journal's text, and what a later run makes of it.
#include "bytes/temp_journal.h"

#include <algorithm>
#include <charconv>

namespace {

// A number in decimal, taken off the front of line, then the blank after it
// when more follows (at_end: nothing may follow).
template <typename N> bool take_number(std::string_view &line, N &n, bool at_end = false)
{
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), n);
    if (error != std::errc() || end == line.data())
        return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()));
    if (at_end)
        return line.empty();
    if (line.empty() || line[0] != ' ')
        return false;
    line.remove_prefix(1);
    return true;
}

// A word up to the next blank (or the line's end when last).
bool take_word(std::string_view &line, std::string_view &word, bool last = false)
{
    size_t blank = last ? line.size() : line.find(' ');
    if (blank == std::string_view::npos || blank == 0)
        return false;
    word = line.substr(0, blank);
    line.remove_prefix(last ? blank : blank + 1);
    return true;
}

// A file of korven's in the journal's folder: its prefix, no slash, and no
// journal's name.
bool is_korven_name(std::string_view name)
{
    return name.size() > temporary_prefix.size() && name.size() <= 255 &&
           name.substr(0, temporary_prefix.size()) == temporary_prefix &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.substr(0, journal_prefix.size()) != journal_prefix;
}

// A line of the first journals: "volume index name", the name a temporary.
bool read_first_line(std::string_view line, journal_entry &e)
{
    e.step = journal_step::made;
    if (!take_number(line, e.id.volume) || !take_number(line, e.id.index))
        return false;
    e.name = line;
    return line.size() == temporary_prefix.size() + 6 && is_korven_name(line) &&
           line.substr(0, aside_prefix.size()) != aside_prefix;
}

// A line of today's journals, but "committed".
bool read_line(std::string_view line, journal_entry &e)
{
    std::string_view step, name;
    if (!take_word(line, step) || !take_word(line, name, step == "taken") || !is_korven_name(name))
        return false;
    e.name = name;
    if (step == "taken") {
        e.step = journal_step::taken;
        return true;
    }
    if (step == "make") {
        e.step = journal_step::make;
        return take_number(line, e.since, true);
    }
    if (step == "made") {
        e.step = journal_step::made;
        return take_number(line, e.id.volume) && take_number(line, e.id.index, true);
    }
    if (step == "aside") {
        e.step = journal_step::aside;
        if (!take_number(line, e.id.volume))
            return false;
        size_t blank = line.find(' ');
        std::string_view index = line.substr(0, blank);
        if (blank != std::string_view::npos)
            e.target = line.substr(blank + 1);
        return take_number(index, e.id.index, true) &&
               (blank == std::string_view::npos || !e.target.empty());
    }
    return false;
}

std::string identity(const file_id &id)
{
    return std::to_string(id.volume) + " " + std::to_string(id.index);
}

} // namespace

std::string make_line(std::string_view name, int64_t since)
{
    return "make " + std::string(name) + " " + std::to_string(since) + "\n";
}

std::string made_line(std::string_view name, const file_id &id)
{
    return "made " + std::string(name) + " " + identity(id) + "\n";
}

std::string taken_line(std::string_view name)
{
    return "taken " + std::string(name) + "\n";
}

std::string aside_line(std::string_view name, const file_id &id, std::string_view target)
{
    // A target whose name holds a line end is not named: the line would not
    // read back.
    std::string line = "aside " + std::string(name) + " " + identity(id);
    if (!target.empty() && target.find('\n') == std::string_view::npos)
        line.append(" ").append(target);
    return line.append("\n");
}

journal_record read_journal(std::string_view text)
{
    journal_record record;
    bool first = text.substr(0, first_journal_header.size()) == first_journal_header;
    if (!first && text.substr(0, journal_header.size()) != journal_header)
        return record;
    record.is_journal = true;
    text.remove_prefix(first ? first_journal_header.size() : journal_header.size());
    size_t nl;
    while ((nl = text.find('\n')) != std::string_view::npos) {
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        if (!first && line == committed_line.substr(0, committed_line.size() - 1)) {
            record.committed = true;
            continue;
        }
        journal_entry e;
        if (first ? read_first_line(line, e) : read_line(line, e))
            record.entries.push_back(std::move(e));
    }
    return record;
}

stale_fate fate_of(const journal_record &record, std::string_view name, const file_found &found)
{
    if (!found.exists || !found.regular || !found.own)
        return stale_fate::keep;
    bool made = false, unfinished = false, aside = false;
    file_id made_id{}, aside_id{};
    int64_t since = 0;
    for (const journal_entry &e : record.entries) {
        if (e.name != name)
            continue;
        switch (e.step) {
        case journal_step::make:
            unfinished = true;
            since = e.since;
            break;
        case journal_step::made:
            unfinished = false;
            made = true;
            made_id = e.id;
            break;
        case journal_step::taken:
            unfinished = false;
            break;
        case journal_step::aside:
            aside = true;
            aside_id = e.id;
            break;
        }
    }
    if (made && found.id == made_id)
        return stale_fate::remove;
    if (aside && found.id == aside_id)
        return record.committed ? stale_fate::remove : stale_fate::name_as_old_output;
    // Killed between the make line and the file's own line: the file may be
    // the run's, if it came after the line and is nobody else's.
    if (unfinished && !aside && found.one_link && found.changed >= since)
        return stale_fate::remove;
    return stale_fate::keep;
}

std::vector<std::string> names_of(const journal_record &record)
{
    std::vector<std::string> names;
    for (const journal_entry &e : record.entries)
        if (std::find(names.begin(), names.end(), e.name) == names.end())
            names.push_back(e.name);
    return names;
}

bool is_journal_name(std::string_view name)
{
    return name.size() == journal_prefix.size() + 6 &&
           name.substr(0, journal_prefix.size()) == journal_prefix;
}
