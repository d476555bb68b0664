// The places of outputs on POSIX systems: a name followed one part at a time
// through open folders, links checked where others may plant them, and the
// temporaries made there with the journal that lets a later run remove
// exactly them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <random>

#include "bytes/file_system.h"
#include "bytes/temp_journal.h"

namespace {

#if defined(O_PATH)
// A folder only passed through need not be readable, only searchable.
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Links followed on the way to one name at most, as the system allows.
constexpr int most_links = 40;

bool is_shared(const struct stat &folder)
{
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The rule of the system for links in shared folders, for anything found
// in one: it is trusted when it is the user's own or the folder owner's.
bool is_planted(int folder, const struct stat &found)
{
    struct stat dir;
    if (fstat(folder, &dir) != 0)
        return true;
    return is_shared(dir) && found.st_uid != geteuid() && found.st_uid != dir.st_uid;
}

std::deque<std::string> parts_of(const std::string &path)
{
    std::deque<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > from)
            parts.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

// The folder a folder's full path stands in.
std::string parent_path(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string joined(const std::string &folder, const std::string &name)
{
    std::string path = folder == "/" ? std::string() : folder;
    path += '/';
    path += name;
    return path;
}

// Moves the open folder on to next (closing the one before).
void move_to(int &folder, int next)
{
    if (folder >= 0)
        close(folder);
    folder = next;
}

std::string random_letters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A new name is made a few times a run: the system's source of
    // randomness each time, not a generator kept from one to the next.
    std::random_device random;
    std::string six(6, 'a');
    for (char &c : six)
        c = letters[random() % (sizeof letters - 1)];
    return six;
}

// A new file in folder named prefix and six characters, opened for
// writing and reading with mode. The descriptor, or -1.
int make_new_file(int folder, std::string_view prefix, std::string &made, mode_t mode)
{
    for (int tries = 0; tries < 100; tries++) {
        made = std::string(prefix) + random_letters();
        int fd = openat(folder, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool write_all(int fd, const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// This run's journals, one a folder it makes temporaries in, as plain
// arrays, so that a signal handler can remove them without the heap.
struct journal {
    file_id folder;
    int dir = -1; // the folder, open
    int fd = -1;  // the journal, open and locked while the run lives
    char name[32] = {};
};
constexpr int most_journals = 16;
// Global because a signal handler removes them.
struct journals_of_run {
    journal at[most_journals];
    volatile sig_atomic_t count = 0;
};
journals_of_run journals;

// The journal of the folder, made and locked at its first temporary. Null
// when none can be made there: its temporaries then go unrecorded, and only
// this run removes them.
journal *journal_of(int folder)
{
    struct stat st;
    if (fstat(folder, &st) != 0)
        return nullptr;
    file_id id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    for (int i = 0; i < journals.count; i++)
        if (journals.at[i].folder == id)
            return &journals.at[i];
    if (journals.count == most_journals)
        return nullptr;
    for (int tries = 0; tries < 3; tries++) {
        std::string made;
        int fd = make_new_file(folder, journal_prefix, made, 0600);
        if (fd < 0)
            return nullptr;
        // Another run may take it for a dead run's before it is locked and
        // remove it, which its count of links then tells.
        struct stat held;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || held.st_nlink == 0 ||
            !write_all(fd, std::string(journal_header))) {
            unlinkat(folder, made.c_str(), 0);
            close(fd);
            continue;
        }
        int dir = fcntl(folder, F_DUPFD_CLOEXEC, 3);
        if (dir < 0) {
            unlinkat(folder, made.c_str(), 0);
            close(fd);
            return nullptr;
        }
        journal &j = journals.at[journals.count];
        j.folder = id;
        j.dir = dir;
        j.fd = fd;
        memcpy(j.name, made.c_str(), made.size() + 1);
        journals.count = journals.count + 1;
        return &j;
    }
    return nullptr;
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

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

place_found find_output_place(const char *name, output_place &p)
{
    p = output_place();
    std::string path = name;
    if (path.empty() || path.back() == '/')
        return place_found::unusable;
    std::string at;
    int folder = -1;
    auto start_from = [&](bool root) {
        if (root) {
            at.assign(1, '/');
            move_to(folder, open("/", folder_flags));
        } else {
            char *cwd = getcwd(nullptr, 0);
            at = cwd != nullptr ? cwd : "";
            free(cwd);
            move_to(folder, open(".", folder_flags));
        }
        return folder >= 0 && !at.empty();
    };
    auto unusable = [&]() {
        move_to(folder, -1);
        return place_found::unusable;
    };
    if (!start_from(path[0] == '/'))
        return unusable();
    std::deque<std::string> parts = parts_of(path);
    int links = 0;
    while (!parts.empty()) {
        std::string part = parts.front();
        parts.pop_front();
        bool last = parts.empty();
        if (part == ".") {
            if (last)
                return unusable();
            continue;
        }
        if (part == "..") {
            if (last)
                return unusable();
            move_to(folder, openat(folder, "..", folder_flags));
            at = parent_path(at);
            if (folder < 0)
                return unusable();
            continue;
        }
        struct stat st;
        if (fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                p.kind = file_kind::missing;
                p.base = part;
                break;
            }
            return unusable();
        }
        if (S_ISLNK(st.st_mode)) {
            if (is_planted(folder, st)) {
                move_to(folder, -1);
                return place_found::planted;
            }
            std::string target(PATH_MAX, '\0');
            ssize_t n = readlinkat(folder, part.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<size_t>(n) >= target.size() || ++links > most_links)
                return unusable();
            target.resize(static_cast<size_t>(n));
            // A link to a name with a slash at its end names a folder.
            if (last && target.back() == '/')
                return unusable();
            std::deque<std::string> more = parts_of(target);
            parts.insert(parts.begin(), more.begin(), more.end());
            if (target[0] == '/' && !start_from(true))
                return unusable();
            if (parts.empty())
                return unusable();
            continue;
        }
        if (last) {
            if (S_ISDIR(st.st_mode))
                return unusable();
            // In a shared folder, a FIFO or any file of another user's is
            // as planted as a link.
            if (is_planted(folder, st)) {
                move_to(folder, -1);
                return place_found::planted;
            }
            p.kind = S_ISREG(st.st_mode) ? file_kind::regular : file_kind::special;
            p.base = part;
            break;
        }
        if (!S_ISDIR(st.st_mode))
            return unusable();
        move_to(folder, openat(folder, part.c_str(), folder_flags | O_NOFOLLOW));
        if (folder < 0)
            return unusable();
        at = joined(at, part);
    }
    if (p.base.empty())
        return unusable();
    long longest = fpathconf(folder, _PC_NAME_MAX);
    if (p.base.size() > static_cast<size_t>(longest > 0 ? longest : NAME_MAX))
        return unusable();
    // The folder the temporaries are made in is read too, for what killed
    // runs left there: it is opened again for reading where it can be.
    int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0)
        move_to(folder, readable);
    p.folder = folder;
    p.folder_path = at;
    return place_found::found;
}

bool find_folder_place(const std::string &dir, output_place &p)
{
    p = output_place();
    int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    std::string path = full_path(dir.c_str());
    if (path.empty()) {
        close(folder);
        return false;
    }
    p.folder = folder;
    p.folder_path = path;
    p.kind = file_kind::directory;
    return true;
}

void release_place(output_place &p)
{
    if (p.folder >= 0)
        close(p.folder);
    p.folder = -1;
}

int keep_folder(const output_place &p)
{
    return fcntl(p.folder, F_DUPFD_CLOEXEC, 3);
}

void close_folder(int folder)
{
    if (folder >= 0)
        close(folder);
}

bool can_hold_name(const output_place &p)
{
    int fd = openat(p.folder, p.base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd < 0)
        return errno == EEXIST;
    close(fd);
    unlinkat(p.folder, p.base.c_str(), 0);
    return true;
}

bool is_writable_at(const output_place &p)
{
    return faccessat(p.folder, p.base.c_str(), W_OK, 0) == 0;
}

FILE *open_at(const output_place &p)
{
    // No O_CREAT: what was found is there, or nothing is written.
    int fd = openat(p.folder, p.base.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr)
        close(fd);
    return fp;
}

FILE *create_file_at(const output_place &p, std::string_view prefix, std::string &made,
                     bool recorded)
{
    struct stat st;
    mode_t mode;
    if (!p.base.empty() && fstatat(p.folder, p.base.c_str(), &st, 0) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    journal *j = recorded ? journal_of(p.folder) : nullptr;
    int fd = make_new_file(p.folder, prefix, made, 0600);
    if (fd < 0)
        return nullptr;
    if (j != nullptr) {
        struct stat held;
        if (fstat(fd, &held) == 0)
            write_all(j->fd, journal_line({static_cast<uint64_t>(held.st_dev),
                                           static_cast<uint64_t>(held.st_ino)},
                                          made));
    }
    fchmod(fd, mode);
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        close(fd);
        unlinkat(p.folder, made.c_str(), 0);
    }
    return fp;
}

bool exists_at(const output_place &p, const std::string &name)
{
    struct stat st;
    return fstatat(p.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int rename_at(const output_place &p, const std::string &from, const std::string &to)
{
    return renameat(p.folder, from.c_str(), p.folder, to.c_str());
}

void remove_at(int folder, const char *path, const char *name)
{
    if (folder >= 0)
        unlinkat(folder, name, 0);
    else
        unlink(path);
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
        // A journal of the user's own that no live run holds, and that is
        // still the file of that name.
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != me ||
            held.st_nlink != 1 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            fstatat(p.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(held, named)) {
            close(fd);
            continue;
        }
        for (const journal_entry &e : read_journal(read_all(fd))) {
            struct stat st;
            if (fstatat(p.folder, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || st.st_uid != me ||
                static_cast<uint64_t>(st.st_dev) != e.id.volume ||
                static_cast<uint64_t>(st.st_ino) != e.id.index)
                continue;
            bool input = false;
            for (const file_id &id : spare)
                input = input || id == e.id;
            if (!input)
                unlinkat(p.folder, e.name.c_str(), 0);
        }
        unlinkat(p.folder, name.c_str(), 0);
        close(fd);
    }
}

void remove_journals()
{
    for (int i = 0; i < journals.count; i++)
        if (journals.at[i].dir >= 0)
            unlinkat(journals.at[i].dir, journals.at[i].name, 0);
}

void end_journals()
{
    remove_journals();
    for (int i = 0; i < journals.count; i++) {
        close(journals.at[i].fd);
        close(journals.at[i].dir);
        journals.at[i] = journal();
    }
    journals.count = 0;
}
