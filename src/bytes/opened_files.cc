// The identities and places of the files opened in this run.
#include "bytes/opened_files.h"

#include <vector>

namespace {

std::vector<file_id> opened_files;

// Where each output of this run is to end up, as a full path: an output is
// only a temporary file until the run ends, so its name is not yet its file.
std::vector<std::string> output_targets;

} // namespace

void remember_stream(FILE *fp)
{
    file_id id;
    if (id_of_stream(fp, id))
        opened_files.push_back(id);
}

void remember_file_id(const file_id &id)
{
    opened_files.push_back(id);
}

void remember_target(const std::string &full_path)
{
    output_targets.push_back(full_path);
}

bool is_opened_file(const char *name)
{
    file_id id;
    if (id_of_name(name, id))
        for (const file_id &known : opened_files)
            if (known == id)
                return true;
    std::string path = full_path(name);
    for (const std::string &target : output_targets)
        if (!path.empty() && path == target)
            return true;
    return false;
}

void forget_opened_files()
{
    opened_files.clear();
    output_targets.clear();
}
