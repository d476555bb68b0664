// The places of outputs on POSIX systems: a name followed one part at a time
// through open folders, links checked where others may plant them, and the
// temporaries made there with the journal that lets a later run remove
// exactly them.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>

#include "bytes/error_text.h"
#include "bytes/file_identity.h"
#include "bytes/output_place.h"
#include "bytes/report.h"
#include "bytes/temp_journal.h"

namespace {

file_id id_of(const struct stat &st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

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

// A folder another user can write: its owner is neither the user nor root,
// or its group or anyone may write it. Whatever is found there may have
// been put there by someone else.
bool others_can_write(const struct stat &folder)
{
    return (folder.st_uid != geteuid() && folder.st_uid != 0) ||
           (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A link is followed when it is the user's own, or when no other user can
// write the folder that holds it; in a shared sticky folder (such as /tmp)
// also when it is the folder owner's, as the system's own rule for links
// there has it.
bool is_planted_link(const struct stat &dir, const struct stat &link)
{
    if (link.st_uid == geteuid() || !others_can_write(dir))
        return false;
    return !(is_shared(dir) && link.st_uid == dir.st_uid);
}

// What stands at an output's name in a folder another user can write is
// written only when it is the user's own regular file or FIFO.
bool is_planted_entry(const struct stat &dir, const struct stat &found)
{
    return others_can_write(dir) &&
           (found.st_uid != geteuid() || !(S_ISREG(found.st_mode) || S_ISFIFO(found.st_mode)));
}

// The user name of uid, or its number.
std::string user_name(uid_t uid)
{
    struct passwd pw, *got = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &got) == 0 && got != nullptr)
        return got->pw_name;
    return std::to_string(uid);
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

bool write_all(int fd, std::string_view text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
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
    bool kept = false; // names a file that should have gone and could not
    char name[32] = {};
};
constexpr int most_journals = 16;
// Global because a signal handler removes them.
struct journals_of_run {
    journal at[most_journals];
    volatile sig_atomic_t count = 0;
    int failure = 0; // why the last journal could not be made or written
};
journals_of_run journals;

// A new journal in folder, locked and holding its header before any other
// run can see it: made without a name (where the system can) and given
// one only then, so that no run killed at any moment leaves a journal
// without its header. The descriptor, or -1 with errno set.
int new_journal(int folder, std::string &made)
{
#if defined(O_TMPFILE)
    int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !write_all(fd, journal_header)) {
            int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        for (int tries = 0; tries < 100; tries++) {
            made = std::string(journal_prefix) + random_letters();
            if (linkat(AT_FDCWD, self, folder, made.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return fd;
            if (errno != EEXIST)
                break;
        }
        int err = errno;
        close(fd);
        // No /proc to give it a name through: made with its name below.
        if (err != ENOENT && err != EXDEV && err != EPERM && err != EOPNOTSUPP) {
            errno = err;
            return -1;
        }
    } else if (errno == ENOSPC || errno == EDQUOT || errno == EROFS || errno == EACCES) {
        return -1;
    }
#endif
    for (int tries = 0; tries < 100; tries++) {
        made = std::string(journal_prefix) + random_letters();
        int fd = openat(folder, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // Another run may take it for a dead run's before it is locked and
        // holds its header: such a file fails the tests of a journal, and
        // is left alone.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !write_all(fd, journal_header)) {
            int err = errno;
            unlinkat(folder, made.c_str(), 0);
            close(fd);
            errno = err;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The journal of the folder, made at its first temporary. Null when none
// can be made there, with journals.failure set: no temporary is then made
// there.
journal *journal_of(int folder)
{
    struct stat st;
    if (fstat(folder, &st) != 0) {
        journals.failure = errno;
        return nullptr;
    }
    file_id id = id_of(st);
    for (int i = 0; i < journals.count; i++)
        if (journals.at[i].folder == id)
            return &journals.at[i];
    if (journals.count == most_journals) {
        journals.failure = EMFILE;
        return nullptr;
    }
    std::string made;
    int fd = new_journal(folder, made);
    int dir = fd < 0 ? -1 : fcntl(folder, F_DUPFD_CLOEXEC, 3);
    if (dir < 0) {
        journals.failure = errno;
        if (fd >= 0) {
            unlinkat(folder, made.c_str(), 0);
            close(fd);
        }
        return nullptr;
    }
    journal &j = journals.at[journals.count];
    j = journal();
    j.folder = id;
    j.dir = dir;
    j.fd = fd;
    memcpy(j.name, made.c_str(), made.size() + 1);
    journals.count = journals.count + 1;
    return &j;
}

// Writes a line into a journal; false, with journals.failure set, when it
// cannot be written whole.
bool record(journal *j, std::string_view line)
{
    if (write_all(j->fd, line))
        return true;
    journals.failure = errno;
    return false;
}

// A new file in folder named prefix, six characters and suffix, opened for
// writing and reading with mode, each name recorded in the journal j
// before it is made, and then its identity (or that the name was taken).
// The descriptor, or -1.
int make_new_file(int folder, journal *j, std::string_view prefix, std::string_view suffix,
                  std::string &made, mode_t mode)
{
    for (int tries = 0; tries < 100; tries++) {
        made = std::string(prefix) + random_letters() + std::string(suffix);
        if (j != nullptr && !record(j, make_line(made, static_cast<int64_t>(time(nullptr)))))
            return -1;
        int fd = openat(folder, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
        int err = errno;
        if (fd >= 0) {
            struct stat held;
            if (j == nullptr || (fstat(fd, &held) == 0 && record(j, made_line(made, id_of(held)))))
                return fd;
            close(fd);
            unlinkat(folder, made.c_str(), 0);
            return -1;
        }
        if (j != nullptr && !record(j, taken_line(made)))
            return -1;
        if (err != EEXIST) {
            errno = err;
            return -1;
        }
    }
    return -1;
}

journal *journal_of_place(const output_place &p)
{
    struct stat st;
    if (fstat(p.folder, &st) != 0)
        return nullptr;
    for (int i = 0; i < journals.count; i++)
        if (journals.at[i].folder == id_of(st))
            return &journals.at[i];
    return nullptr;
}

} // namespace

namespace {

// The walk of a name to its place, one part at a time: the folder reached
// so far, held open, its full path, and the parts still to go.
class walk {
public:
    explicit walk(output_place &p) : p_(p) {}
    ~walk() { move_to(folder_, -1); }
    walk(const walk &) = delete;
    walk &operator=(const walk &) = delete;

    enum class step { on, arrived, unusable, planted };

    // Starts at the root or at the current folder, with the parts of path.
    bool start(const std::string &path)
    {
        parts_ = parts_of(path);
        return start_from(path[0] == '/');
    }

    // Takes the next part of the name.
    step next()
    {
        if (parts_.empty())
            return step::unusable;
        std::string part = parts_.front();
        parts_.pop_front();
        bool last = parts_.empty();
        if (part == "." || part == "..") {
            if (last)
                return step::unusable;
            if (part == "..") {
                move_to(folder_, openat(folder_, "..", folder_flags));
                at_ = parent_path(at_);
            }
            return folder_ >= 0 ? step::on : step::unusable;
        }
        struct stat st, dir;
        if (fstatat(folder_, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last)
                return step::unusable;
            p_.kind = file_kind::missing;
            p_.base = part;
            return step::arrived;
        }
        if (fstat(folder_, &dir) != 0)
            return step::unusable;
        if (S_ISLNK(st.st_mode))
            return is_planted_link(dir, st) ? planted(st) : follow(part, last);
        if (last) {
            if (S_ISDIR(st.st_mode))
                return step::unusable;
            // In a folder others can write, a FIFO or any file of another
            // user's is as planted as a link.
            if (is_planted_entry(dir, st))
                return planted(st);
            p_.kind = S_ISREG(st.st_mode) ? file_kind::regular : file_kind::special;
            p_.base = part;
            p_.mode = static_cast<unsigned>(st.st_mode & 07777);
            return step::arrived;
        }
        if (!S_ISDIR(st.st_mode))
            return step::unusable;
        move_to(folder_, openat(folder_, part.c_str(), folder_flags | O_NOFOLLOW));
        at_ = joined(at_, part);
        return folder_ >= 0 ? step::on : step::unusable;
    }

    // Hands the folder reached to the place, opened again for reading
    // where it can be (the folder the temporaries are made in is read too,
    // for what killed runs left there). False when the name is too long
    // for its file system.
    bool arrive()
    {
        long longest = fpathconf(folder_, _PC_NAME_MAX);
        if (p_.base.empty() || p_.base.size() > static_cast<size_t>(longest > 0 ? longest : NAME_MAX))
            return false;
        int readable = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (readable >= 0)
            move_to(folder_, readable);
        p_.folder = folder_;
        p_.folder_path = at_;
        folder_ = -1;
        return true;
    }

private:
    bool start_from(bool root)
    {
        if (root) {
            at_.assign(1, '/');
            move_to(folder_, open("/", folder_flags));
        } else {
            char *cwd = getcwd(nullptr, 0);
            at_ = cwd != nullptr ? cwd : "";
            free(cwd);
            move_to(folder_, open(".", folder_flags));
        }
        return folder_ >= 0 && !at_.empty();
    }

    step planted(const struct stat &st)
    {
        p_.planted_by = user_name(st.st_uid);
        return step::planted;
    }

    // Goes on through the link part, as the system would.
    step follow(const std::string &part, bool last)
    {
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlinkat(folder_, part.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size() || ++links_ > most_links)
            return step::unusable;
        target.resize(static_cast<size_t>(n));
        // A link to a name with a slash at its end names a folder.
        if (last && target.back() == '/')
            return step::unusable;
        std::deque<std::string> more = parts_of(target);
        parts_.insert(parts_.begin(), more.begin(), more.end());
        if (target[0] == '/' && !start_from(true))
            return step::unusable;
        return parts_.empty() ? step::unusable : step::on;
    }

    output_place &p_;
    int folder_ = -1;
    std::string at_;
    std::deque<std::string> parts_;
    int links_ = 0;
};

} // namespace

place_found find_output_place(const char *name, output_place &p)
{
    p = output_place();
    std::string path = name;
    if (path.empty() || path.back() == '/')
        return place_found::unusable;
    walk w(p);
    if (!w.start(path))
        return place_found::unusable;
    for (;;) {
        switch (w.next()) {
        case walk::step::on:
            continue;
        case walk::step::planted:
            return place_found::planted;
        case walk::step::unusable:
            return place_found::unusable;
        case walk::step::arrived:
            return w.arrive() ? place_found::found : place_found::unusable;
        }
    }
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
    // Probed with a name of korven's own that ends in the name itself, so
    // that a run killed here leaves no file at the output's name, and the
    // next run removes the probe by its journal. What is too long for the
    // folder was refused before: the name is cut to fit beside the prefix,
    // at a character's start.
    long longest = fpathconf(p.folder, _PC_NAME_MAX);
    size_t room = static_cast<size_t>(longest > 0 ? longest : NAME_MAX) - temporary_prefix.size() - 7;
    std::string_view tail = p.base;
    while (tail.size() > room || (!tail.empty() && (tail[0] & 0xC0) == 0x80))
        tail.remove_prefix(1);
    std::string made, suffix = "-";
    suffix.append(tail);
    FILE *fp = create_file_at(p, temporary_prefix, made, true, suffix);
    if (fp == nullptr)
        return false;
    fclose(fp);
    unlinkat(p.folder, made.c_str(), 0);
    return true;
}

bool is_writable_at(const output_place &p)
{
    struct stat st;
    return fstatat(p.folder, p.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISLNK(st.st_mode) && faccessat(p.folder, p.base.c_str(), W_OK, 0) == 0;
}

FILE *open_at(const output_place &p)
{
    // No O_CREAT: what was found is there, or nothing is written.
    int fd = openat(p.folder, p.base.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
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
                     bool recorded, const std::string &suffix)
{
    // The mode of the file the walk found at the name (never through a
    // link), without the set-id bits; for a new name, the umask's.
    mode_t mode;
    if (!p.base.empty() && p.kind == file_kind::regular) {
        mode = static_cast<mode_t>(p.mode) & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    journal *j = nullptr;
    if (recorded && (j = journal_of(p.folder)) == nullptr)
        return nullptr;
    int fd = make_new_file(p.folder, j, prefix, suffix, made, 0600);
    if (fd < 0)
        return nullptr;
    fchmod(fd, mode);
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        close(fd);
        unlinkat(p.folder, made.c_str(), 0);
    }
    return fp;
}

int journal_failure()
{
    return journals.failure;
}

bool record_aside(const output_place &p, const std::string &aside, const std::string &target)
{
    journal *j = journal_of_place(p);
    struct stat st;
    return j != nullptr && fstatat(p.folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           record(j, aside_line(aside, id_of(st), target));
}

void record_committed()
{
    for (int i = 0; i < journals.count; i++)
        record(&journals.at[i], committed_line);
}

void keep_journal_of(const output_place &p)
{
    if (journal *j = journal_of_place(p))
        j->kept = true;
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

int remove_file_at(const output_place &p, const std::string &name)
{
    if (unlinkat(p.folder, name.c_str(), 0) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

void remove_journals()
{
    for (int i = 0; i < journals.count; i++)
        if (journals.at[i].dir >= 0 && !journals.at[i].kept)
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
    journals.failure = 0;
}
