// The journal of a run's temporary files: which files of a folder a run of
// korven made, by identity and name, so that a later run removes exactly
// those once the run that made them is gone, and nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bytes/file_system.h"

// A journal is a file of its own in the folder, named with this prefix and
// six characters, and begins with journal_header.
inline constexpr std::string_view journal_prefix = ".korven-journal-";
inline constexpr std::string_view journal_header = "korven temporaries 1\n";

// The prefix of the temporaries a journal may name, and that of the old
// outputs set aside at the commit, which no journal ever names.
inline constexpr std::string_view temporary_prefix = ".korven-";
inline constexpr std::string_view aside_prefix = ".korven-old-";

// One temporary: its identity when it was made, and its name in the folder.
struct journal_entry {
    file_id id;
    std::string name;
};

// The line that records a temporary, ended by '\n'.
std::string journal_line(const file_id &id, std::string_view name);

// The temporaries a journal's text names. A text that does not begin with
// the header names none; a line that is not whole, or that names anything
// but a temporary of korven's in the same folder (a name with a slash, an
// old output set aside, a journal), is passed over.
std::vector<journal_entry> read_journal(std::string_view text);

// True when name (a name in a folder) is a journal's.
bool is_journal_name(std::string_view name);
