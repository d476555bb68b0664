// The journal of a run's temporary files: which files of a folder a run of
// korven made, by identity and name, so that a later run removes exactly
// those once the run that made them is gone, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/file_identity.h"

// A journal is a file of its own in the folder, named with this prefix and
// six characters, and begins with journal_header. Journals of the builds
// before (first_journal_header, a line "volume index name" a temporary)
// are read too.
inline constexpr std::string_view journal_prefix = ".korven-journal-";
inline constexpr std::string_view journal_header = "korven journal 2\n";
inline constexpr std::string_view first_journal_header = "korven temporaries 1\n";

// The prefix of every file a journal may name: the temporaries, the probes
// of a name, and the old outputs set aside at the commit (aside_prefix).
inline constexpr std::string_view temporary_prefix = ".korven-";
inline constexpr std::string_view aside_prefix = ".korven-old-";

// The steps a journal records, each a line:
//   make NAME SINCE          before the file is made (SINCE: the time, in
//                            seconds of the epoch, when the line was written)
//   made NAME VOLUME INDEX   once it is made, with its identity
//   taken NAME               the name was another file's: nothing was made
//   aside NAME VOLUME INDEX TARGET
//                            before the old output TARGET (of that
//                            identity) is renamed NAME, at the commit
//   committed                once every output has taken its name
enum class journal_step { make, made, taken, aside };

struct journal_entry {
    journal_step step = journal_step::made;
    std::string name;
    file_id id{};
    int64_t since = 0;
    std::string target{};
};

struct journal_record {
    bool is_journal = false; // it begins with a header korven writes
    bool committed = false;
    std::vector<journal_entry> entries;
};

std::string make_line(std::string_view name, int64_t since);
std::string made_line(std::string_view name, const file_id &id);
std::string taken_line(std::string_view name);
std::string aside_line(std::string_view name, const file_id &id, std::string_view target);
inline constexpr std::string_view committed_line = "committed\n";

// What a journal's text records. A text that does not begin with a header
// records nothing; a line that is not whole (a run killed while writing
// it), or that names anything but a file of korven's in the same folder (a
// name with a slash, a journal), is passed over.
journal_record read_journal(std::string_view text);

// What a later run finds at a name a journal records.
struct file_found {
    bool exists = false;
    bool regular = false;  // a regular file, not a link
    bool own = false;      // the user's
    bool one_link = false; // no other name has it
    file_id id{};
    int64_t changed = 0; // when its status last changed, in seconds of the epoch
};

// What a later run does with a name of a dead run's journal.
enum class stale_fate { keep, remove, name_as_old_output };

// remove: the file is still the one the run made (made), or a file made
// after its make line where no made or taken line follows (the run was
// killed as it made it), or an old output set aside once the run had
// committed. name_as_old_output: an old output set aside by a run that did
// not commit, which is now the only copy of it and stays. keep: anything
// else, which is not the run's to remove.
stale_fate fate_of(const journal_record &record, std::string_view name, const file_found &found);

// The names a record speaks of, each once, in the order first written.
std::vector<std::string> names_of(const journal_record &record);

// True when name (a name in a folder) is a journal's.
bool is_journal_name(std::string_view name);
