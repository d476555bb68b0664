// The identities of the files opened in a run.
#include "bytes/opened_files.h"

#include <algorithm>

namespace {

// Folds only the ASCII letters: with ignores_case "Log.TXT" equals "log.txt", but other bytes,
// such as those of accented letters, must match exactly.
bool same_base(const std::string &a, const std::string &b, bool ignores_case)
{
    // Equal sizes also keep b[i] within b in the loop.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = a[i], y = b[i];
        if (ignores_case && x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (ignores_case && y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

void opened_files::remember_stream(FILE *fp)
{
    file_id id;
    if (id_of_stream(fp, id))
        opened_.push_back(id);
}

void opened_files::remember_file_id(const file_id &id)
{
    opened_.push_back(id);
}

void opened_files::remember_new_name(const char *name)
{
    new_name n;
    if (id_of_new_name(name, n.folder, n.base, n.ignores_case))
        new_names_.push_back(n);
}

void opened_files::remember_named_file(const char *name)
{
    file_id id;
    // Kept apart from opened_: ids() includes it, but is_opened_file does not search it.
    if (name != nullptr && id_of_name(name, id))
        named_.push_back(id);
}

bool opened_files::is_opened_file(const char *name) const
{
    file_id id;
    // A name with an identity is settled here, by opened_ alone; new_names_ serves only names that
    // are missing.
    if (id_of_name(name, id))
        return std::find(opened_.begin(), opened_.end(), id) != opened_.end();
    new_name n;
    if (kind_of(name) == file_kind::missing && id_of_new_name(name, n.folder, n.base, n.ignores_case))
        for (const new_name &known : new_names_)
            if (known.folder == n.folder && same_base(known.base, n.base, known.ignores_case))
                return true;
    return false;
}

std::vector<file_id> opened_files::ids() const
{
    // A copy, so that adding the named files leaves opened_ unchanged; a file in both lists
    // appears twice.
    std::vector<file_id> ids = opened_;
    ids.insert(ids.end(), named_.begin(), named_.end());
    return ids;
}

bool opened_files::clean_once(const file_id &folder)
{
    if (std::find(cleaned_.begin(), cleaned_.end(), folder) != cleaned_.end())
        return false;
    // Marked before the caller cleans: a later call gets false even if that cleaning failed.
    cleaned_.push_back(folder);
    return true;
}
