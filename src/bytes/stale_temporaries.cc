// What a dead run's journal asks of its folder, on every system: each file
// it records removed, kept or named as its rules tell (temp_journal.h).
#include <algorithm>
#include <string>
#include <vector>

#include "bytes/error_text.h"
#include "bytes/output_place.h"
#include "bytes/report.h"

// Settles each file the record names by its fate, going on past a failed removal. The result is
// false only when a removal failed: remove_stale_temporaries unlinks the journal only on true, so
// after a failure it stays for a later run to try again.
bool clear_journal(const output_place &p, const journal_record &record,
                   const std::vector<file_id> &spare)
{
    bool cleared = true;
    for (const std::string &name : names_of(record)) {
        file_found found = found_at_place(p, name);
        // The id means something only when a file stands at the name. A spared file is left alone
        // without holding the journal back.
        if (found.exists && std::find(spare.begin(), spare.end(), found.id) != spare.end())
            continue;
        switch (fate_of(record, name, found)) {
        case stale_fate::keep:
            break;
        case stale_fate::remove:
            if (int err = remove_file_at(p, name)) {
                report("\nCannot remove %s, left by a run of korven that was killed: %s",
                       name_in(p.folder_path, name).c_str(), error_text(err));
                cleared = false;
            }
            break;
        case stale_fate::name_as_old_output: {
            std::string target;
            // Finds the output whose previous file now has this name: the last matching aside
            // entry wins, and with none the message says just "file".
            for (const journal_entry &e : record.entries)
                if (e.step == journal_step::aside && e.name == name)
                    target = e.target;
            report("\nA run of korven was killed as its outputs took their names: the previous "
                   "%s is kept as %s",
                   target.empty() ? "file" : name_in(p.folder_path, target).c_str(),
                   name_in(p.folder_path, name).c_str());
            break;
        }
        }
    }
    return cleared;
}
