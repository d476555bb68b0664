// What killed runs of korven left in a folder, on POSIX systems: the
// journals found there, each read only when it is one, and what stands at
// a name for the journal's rules; the rules themselves are shared
// (stale_temporaries.cc).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bytes/output_place.h"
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

} // namespace

file_found found_at_place(const output_place &p, const std::string &name)
{
    file_found f;
    struct stat st;
    if (fstatat(p.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return f;
    f.exists = true;
    f.regular = S_ISREG(st.st_mode);
    f.own = st.st_uid == geteuid();
    f.one_link = st.st_nlink == 1;
    f.id = id_of(st);
    f.changed = static_cast<int64_t>(st.st_ctime);
    return f;
}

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

