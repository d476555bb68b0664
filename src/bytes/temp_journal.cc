// The journal's text: a header line, then "volume index name" a line.
#include "bytes/temp_journal.h"

#include <charconv>

namespace {

// A number in decimal and the blank after it, taken off the front of line.
bool take_number(std::string_view &line, uint64_t &n)
{
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), n);
    // A number that ends the line is refused before *end is read, as that would be past the view;
    // one too large for 64 bits is refused through error.
    if (error != std::errc() || end == line.data() || end == line.data() + line.size() ||
        *end != ' ')
        return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()) + 1);
    return true;
}

bool is_temporary_name(std::string_view name)
{
    // The prefix has 8 characters, so a name has exactly 14. A journal's prefix alone has 16 and
    // fails by length, but the 12 of aside_prefix plus two more would pass, hence the last test.
    return name.size() == temporary_prefix.size() + 6 &&
           name.substr(0, temporary_prefix.size()) == temporary_prefix &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.substr(0, aside_prefix.size()) != aside_prefix;
}

} // namespace

std::string journal_line(const file_id &id, std::string_view name)
{
    return std::to_string(id.volume) + " " + std::to_string(id.index) + " " + std::string(name) +
           "\n";
}

std::vector<journal_entry> read_journal(std::string_view text)
{
    std::vector<journal_entry> entries;
    if (text.substr(0, journal_header.size()) != journal_header)
        return entries;
    text.remove_prefix(journal_header.size());
    size_t nl;
    // A tail without '\n' is dropped, so a line cut short is not taken for a whole one.
    while ((nl = text.find('\n')) != std::string_view::npos) {
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        journal_entry e;
        // Each call shortens line, so the order matters: "7 42 .korven-ab12cd" gives volume 7,
        // index 42 and leaves the name.
        if (take_number(line, e.id.volume) && take_number(line, e.id.index) &&
            is_temporary_name(line)) {
            e.name = line;
            entries.push_back(e);
        }
    }
    return entries;
}

bool is_journal_name(std::string_view name)
{
    return name.size() == journal_prefix.size() + 6 &&
           name.substr(0, journal_prefix.size()) == journal_prefix;
}
