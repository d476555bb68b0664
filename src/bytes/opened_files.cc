// The identities of the files opened in this run.
#include "bytes/opened_files.h"

#include <vector>

namespace {

// A name an output is to take that did not exist when it was opened: its
// output is only a temporary file until the run ends.
struct new_name {
    file_id folder;
    std::string base;
    bool ignores_case;
};
// What the run opened, for the whole process: the files of the names it
// opened, read or written, by identity, and the new names its outputs take.
struct files_of_run {
    std::vector<file_id> opened_files;
    std::vector<new_name> new_names;
    std::vector<file_id> named_files; // named by the switches, opened or not
};
files_of_run run_files;

bool same_base(const std::string &a, const std::string &b, bool ignores_case)
{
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

void remember_stream(FILE *fp)
{
    file_id id;
    if (id_of_stream(fp, id))
        run_files.opened_files.push_back(id);
}

void remember_file_id(const file_id &id)
{
    run_files.opened_files.push_back(id);
}

void remember_new_name(const char *name)
{
    new_name n;
    if (id_of_new_name(name, n.folder, n.base, n.ignores_case))
        run_files.new_names.push_back(n);
}

bool is_opened_file(const char *name)
{
    file_id id;
    if (id_of_name(name, id)) {
        for (const file_id &known : run_files.opened_files)
            if (known == id)
                return true;
        return false;
    }
    new_name n;
    if (kind_of(name) == file_kind::missing && id_of_new_name(name, n.folder, n.base, n.ignores_case))
        for (const new_name &known : run_files.new_names)
            if (known.folder == n.folder && same_base(known.base, n.base, known.ignores_case))
                return true;
    return false;
}

void remember_named_file(const char *name)
{
    file_id id;
    if (name != nullptr && id_of_name(name, id))
        run_files.named_files.push_back(id);
}

std::vector<file_id> opened_file_ids()
{
    std::vector<file_id> ids = run_files.opened_files;
    ids.insert(ids.end(), run_files.named_files.begin(), run_files.named_files.end());
    return ids;
}

void forget_opened_files()
{
    run_files.opened_files.clear();
    run_files.new_names.clear();
    run_files.named_files.clear();
}
