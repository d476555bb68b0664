// The locks of the folders a run writes into, taken together.
#include "bytes/folder_lock.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bytes/file_identity.h"
#include "bytes/report.h"
#include "bytes/standard_streams.h"

int lock_output_folders(const std::vector<const char *> &names)
{
    std::vector<std::string> dirs;
    for (const char *name : names) {
        // A device or a pipe is written in place, not into its folder.
        if (name != nullptr && (kind_of(name) == file_kind::special || is_descriptor_name(name)))
            continue;
        // A default name stands in the current folder.
        std::string path = full_path(name != nullptr ? name : "KORVEN");
        if (!path.empty())
            dirs.push_back(folder_of(path));
    }
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    constexpr int wait_ms = 60 * 1000, step_ms = 50;
    // A folder reached by two paths (a bind mount) is locked once: a
    // second lock of it would wait on the first.
    std::vector<file_id> locked;
    for (const std::string &dir : dirs) {
        file_id id;
        if (id_of_folder(dir.c_str(), id)) {
            if (std::find(locked.begin(), locked.end(), id) != locked.end())
                continue;
            locked.push_back(id);
        }
        int waited = 0;
        int got;
        while ((got = try_lock_folder(dir)) == 0) {
            if (waited == 0)
                report("\nWaiting for another run of korven that writes into %s", dir.c_str());
            if (waited >= wait_ms) {
                report("\nGave up waiting for the other run of korven in %s", dir.c_str());
                return 1;
            }
            pause_ms(step_ms);
            waited += step_ms;
        }
        // Never a run without its lock: what stopped it is said.
        if (got < 0)
            return 1;
    }
    return 0;
}

