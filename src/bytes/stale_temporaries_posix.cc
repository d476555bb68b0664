// What killed runs of korven left in a folder, on POSIX systems: the files
// a dead run's journal records, removed as the journal's rules tell, and
// nothing else.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bytes/error_text.h"
#include "bytes/output_place.h"
#include "bytes/report.h"
#include "bytes/temp_journal.h"

namespace {

file_id id_of(const struct stat &st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_spared(const file_id &id, const std::vector<file_id> &spare)
{
    return std::find(spare.begin(), spare.end(), id) != spare.end();
}

// A dead run's journal, open: read whole, up to a size no run's reaches.
std::string read_all(int fd)
{
    std::string text;
    char block[4096];
    ssize_t n;
    while (text.size() < (1 << 20) && (n = read(fd, block, sizeof block)) > 0)
        text.append(block, static_cast<size_t>(n));
    return text;
}

// What stands at name in folder, for the journal's rules.
file_found found_at(int folder, const std::string &name)
{
    file_found f;
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return f;
    f.exists = true;
    f.regular = S_ISREG(st.st_mode);
    f.own = st.st_uid == geteuid();
    f.one_link = st.st_nlink == 1;
    f.id = id_of(st);
    f.changed = static_cast<int64_t>(st.st_ctime);
    return f;
}

// Does what a dead run's journal asks in folder p; false when a file that
// should go could not be removed (said), so that the journal stays for a
// later run.
bool clear_journal(const output_place &p, const journal_record &record,
                   const std::vector<file_id> &spare)
{
    bool cleared = true;
    for (const std::string &name : names_of(record)) {
        file_found found = found_at(p.folder, name);
        if (found.exists && is_spared(found.id, spare))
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

} // namespace

void remove_stale_temporaries(const output_place &p, const std::vector<file_id> &spare)
{
    int listing = openat(p.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listing < 0 ? nullptr : fdopendir(listing);
    if (d == nullptr) {
        if (listing >= 0)
            close(listing);
        return;
    }
    std::vector<std::string> found;
    while (struct dirent *e = readdir(d))
        if (is_journal_name(e->d_name))
            found.push_back(e->d_name);
    closedir(d);
    const uid_t me = geteuid();
    for (const std::string &name : found) {
        int fd = openat(p.folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // A journal of the user's own, with one name, that no live run
        // holds, that is still the file of that name, and that is no file
        // the run was given.
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != me ||
            held.st_nlink != 1 || is_spared(id_of(held), spare) ||
            flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            fstatat(p.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(held, named)) {
            close(fd);
            continue;
        }
        // Only a journal korven wrote: anything else of that name is the
        // user's, and stays.
        journal_record record = read_journal(read_all(fd));
        if (record.is_journal && clear_journal(p, record, spare))
            unlinkat(p.folder, name.c_str(), 0);
        close(fd);
    }
}

