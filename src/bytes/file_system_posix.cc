// The file system of POSIX systems.
#include "bytes/file_identity.h"
#include "bytes/folder_lock.h"
#include "bytes/output_place.h"
#include "bytes/standard_streams.h"


#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bytes/error_text.h"
#include "bytes/report.h"

namespace {

file_id id_of(const struct stat &st)
{
    // Inode numbers are unique only within one device, so both halves are needed to tell two files
    // apart.
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

} // namespace

file_kind kind_of(const char *name)
{
    struct stat st;
    // stat follows links, so a link is judged by its target. Every failure gives missing,
    // including a dangling link or a path that may not be searched.
    if (stat(name, &st) != 0)
        return file_kind::missing;
    if (S_ISREG(st.st_mode))
        return file_kind::regular;
    return S_ISDIR(st.st_mode) ? file_kind::directory : file_kind::special;
}

bool can_write(const char *name)
{
    return access(name, W_OK) == 0;
}

bool id_of_name(const char *name, file_id &id)
{
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Set only on success: on a false return the caller's id is left as it was.
    id = id_of(st);
    return true;
}

bool id_of_stream(FILE *fp, file_id &id)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    id = id_of(st);
    return true;
}

bool is_directory_stream(FILE *fp)
{
    struct stat st;
    return fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_descriptor_name(const char *name)
{
    if (strcmp(name, "/dev/stdin") == 0 || strcmp(name, "/dev/stdout") == 0 ||
        strcmp(name, "/dev/stderr") == 0 || strncmp(name, "/dev/fd/", 8) == 0)
        return true;
    // /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N
    if (strncmp(name, "/proc/", 6) != 0)
        return false;
    const char *fd = strstr(name + 6, "/fd/");
    // The first slash after "/proc/" must be the one that starts "/fd/". In "self/fd/3" both
    // searches stop at index 4, so it matches; in "self/task/7/fd/3" they stop at 4 and 11, so it
    // does not.
    return fd != nullptr && strchr(name + 6, '/') == fd;
}

bool id_of_new_name(const char *name, file_id &folder, std::string &base, bool &ignores_case)
{
    std::string s = name;
    size_t slash = s.rfind('/');
    // "out" gives ".", "a/out" gives "a". "/out" needs its own case, as the text before its slash
    // is empty.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : s.substr(0, slash);
    base = slash == std::string::npos ? s : s.substr(slash + 1);
    if (base.empty() || !id_of_folder(dir.c_str(), folder))
        return false;
#if defined(_PC_CASE_SENSITIVE)
    // Only an answer of 0 means that case is ignored. An error gives -1, which counts as
    // case-sensitive.
    ignores_case = pathconf(dir.c_str(), _PC_CASE_SENSITIVE) == 0;
#else
    ignores_case = false;
#endif
    return true;
}

std::string full_path(const char *name)
{
    // realpath fails for a name that does not exist yet. The code below then resolves the folder
    // alone and appends the last part, so a future output gets a full path too.
    if (char *real = realpath(name, nullptr)) {
        std::string path = real;
        free(real);
        return path;
    }
    std::string s = name;
    size_t slash = s.rfind('/');
    std::string folder = slash == std::string::npos ? "." : s.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? s : s.substr(slash + 1);
    if (base.empty())
        return {};
    char *real = realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string path = std::string(real) + "/" + base;
    free(real);
    return path;
}

FILE *create_scratch_file(const std::string &dir)
{
    std::string pattern = dir + "/.korven-XXXXXX";
    // mkstemp replaces the six X in place, so afterwards pattern holds the real name that unlink
    // needs.
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    // Unlinked at once: no name is left behind, even after SIGKILL.
    unlink(pattern.c_str());
    FILE *fp = fdopen(fd, "w+b");
    // fdopen owns the descriptor only when it succeeds; on failure it must be closed here. The
    // unlinked file then vanishes with it.
    if (fp == nullptr)
        close(fd);
    return fp;
}

void start_writing_out(FILE *fp, uint64_t offset, uint64_t size)
{
#if defined(__linux__)
    // Only starts the write-back of the range and ignores the result, so it promises nothing about
    // durability; sync_descriptor is the call that waits.
    sync_file_range(fileno(fp), static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
#else
    (void)fp;
    (void)offset;
    (void)size;
#endif
}

bool set_room_aside(FILE *fp, uint64_t offset, uint64_t size)
{
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    return fallocate(fileno(fp), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(size)) == 0;
#else
    (void)fp;
    (void)offset;
    (void)size;
    return false;
#endif
}

void give_back_room(FILE *fp)
{
    // Cut at its own size, a file gives back the blocks past its end.
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode))
        (void)!ftruncate(fileno(fp), st.st_size);
}

bool seek_to(FILE *fp, uint64_t offset)
{
    return fseeko(fp, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int sync_stream(FILE *fp)
{
    // fsync sees only what the kernel has: bytes still in the stream's own buffer must be flushed
    // before this call.
    return sync_descriptor(descriptor_of(fp));
}

int descriptor_of(FILE *fp)
{
    return fileno(fp);
}

int sync_descriptor(int fd)
{
    return fsync(fd);
}

uint64_t file_size_of(FILE *fp)
{
    struct stat st;
    // 0 stands for an empty file, a failed fstat and anything that is not a regular file alike.
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void binary_standard_streams() {}

char **program_arguments(int &, char **argv)
{
    return argv;
}

FILE *open_file(const char *name, const char *mode)
{
    return fopen(name, mode);
}

std::string folder_of(const std::string &path)
{
    return std::filesystem::path(path).parent_path().string();
}

std::string name_in(const std::string &dir, const std::string &name)
{
    return (std::filesystem::path(dir) / name).string();
}

std::string temporary_folder()
{
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    return ec ? std::string() : dir;
}

unsigned open_standard_descriptors()
{
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); // takes fd, the lowest free
            closed |= 1u << fd;
        }
    }
    return closed;
}

const char *standard_output_name()
{
    return "/dev/stdout";
}

FILE *standard_input_stream()
{
    int fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return nullptr;
    FILE *fp = fdopen(fd, "rb");
    if (fp == nullptr)
        close(fd);
    return fp;
}

bool is_standard_input(FILE *fp)
{
    struct stat a, b;
    return fstat(fileno(fp), &a) == 0 && fstat(0, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool is_file_of_descriptor(const char *name, int fd)
{
    struct stat a, b;
    return stat(name, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

namespace {

#if !defined(__EMSCRIPTEN__)
// 1 taken, 0 held by another, -1 not possible on this descriptor.
int try_flock(int fd)
{
    // LOCK_NB makes a held lock an immediate answer rather than a wait.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

// A folder of the user's own that no one else can enter, made when it is
// not there: a folder, not a link, owned by the user, of mode 0700, as its
// descriptor tells once it is open. The descriptor, or -1.
int open_private_folder(const std::string &dir)
{
    mkdir(dir.c_str(), 0700);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
                    (st.st_mode & 07777) != 0700)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Whether dir is the user's own folder of mode 0700, as the system's folder
// for the user's runtime files must be to be trusted.
bool is_private_folder(const char *dir)
{
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    bool is = fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
              (st.st_mode & 07777) == 0700;
    if (fd >= 0)
        close(fd);
    return is;
}

// The user's private folder for the locks of folders, open: korven's
// folder in the system's folder for the user's runtime files, else in the
// user's cache, else in the temporary folder. -1 after the message when
// none can be had: a run never goes on without its lock.
int private_folder()
{
    int folder = -1;
    std::vector<std::string> tried;
    auto with = [](const char *name) {
        const char *v = getenv(name);
        return v != nullptr && v[0] == '/' ? std::string(v) : std::string();
    };
    std::string runtime = with("XDG_RUNTIME_DIR");
    if (!runtime.empty() && is_private_folder(runtime.c_str()))
        tried.push_back(runtime + "/korven");
    std::string cache = with("XDG_CACHE_HOME");
    if (cache.empty() && !with("HOME").empty())
        cache = with("HOME") + "/.cache";
    if (!cache.empty()) {
        mkdir(cache.c_str(), 0700);
        tried.push_back(cache + "/korven");
    }
    std::string tmp = temporary_folder();
    tried.push_back((tmp.empty() ? std::string("/tmp") : tmp) + "/korven-" +
                    std::to_string(geteuid()));
    for (const std::string &dir : tried)
        if ((folder = open_private_folder(dir)) >= 0)
            return folder;
    std::string list;
    for (const std::string &dir : tried)
        list += (list.empty() ? "" : ", ") + dir;
    report("\nNo private folder for korven's lock (tried %s)", list.c_str());
    return -1;
}

// A lock held: its file in the private folder, and the name it has there,
// removed when the lock is let go.
struct held_lock {
    int fd;
    int folder; // the private folder, open
    std::string name;
};

// The folders this run writes into, locked until it ends: one set for the
// process, as the locks are the process's.
std::vector<held_lock> folder_locks;

#endif

} // namespace

int try_lock_folder(const std::string &dir)
{
#if defined(__EMSCRIPTEN__)
    // The page runs one korven at a time, in a file system of its own.
    (void)dir;
    return 1;
#else
    struct stat st;
    // A folder that is not there has nothing to lock: no output is made in it.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 1;
    // Any user who can read a folder may lock it, or a lock file in it: the
    // lock is a file of the user's own private folder, named for the
    // folder's identity, so that only the same user's runs wait for each
    // other.
    int locks = private_folder();
    if (locks < 0)
        return -1;
    auto fails = [locks](int got) {
        close(locks);
        return got;
    };
    std::string name = std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".korven.lock";
    for (int tries = 0; tries < 100; tries++) {
        int fd = openat(locks, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        0600);
        if (fd < 0) {
            report("\nCannot make korven's lock for %s: %s", dir.c_str(), error_text(errno));
            return fails(-1);
        }
        int got = try_flock(fd);
        struct stat held, named;
        // The run before may have let it go and removed its name meanwhile:
        // a lock of a file without the name locks nothing.
        if (got == 1 && (fstat(fd, &held) != 0 || fstatat(locks, name.c_str(), &named,
                                                          AT_SYMLINK_NOFOLLOW) != 0 ||
                         held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
            close(fd);
            continue;
        }
        if (got == 1) {
            folder_locks.push_back({fd, locks, name});
            return 1;
        }
        close(fd);
        if (got == -1)
            report("\nCannot make korven's lock for %s: %s", dir.c_str(), error_text(errno));
        return fails(got);
    }
    return fails(0);
#endif
}

void release_folder_locks()
{
#if !defined(__EMSCRIPTEN__)
    for (const held_lock &l : folder_locks) {
        // Removed while it is held, so that no lock files pile up.
        unlinkat(l.folder, l.name.c_str(), 0);
        close(l.fd);
        close(l.folder);
    }
    folder_locks.clear();
#endif
}

void pause_ms(int ms)
{
    // 1500 becomes 1 s and 500000000 ns. A signal may end the pause early, and the rest is not
    // slept.
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

namespace {

// The number that text, wholly decimal digits, spells; -1 for anything else.
long whole_number(const char *text)
{
    if (*text == '\0' || strlen(text) > 9)
        return -1;
    for (const char *c = text; *c != '\0'; c++)
        if (*c < '0' || *c > '9')
            return -1;
    return atol(text);
}

// After "/proc/", the part that names this process, or one of its threads
// by the process: what follows it ("/fd/1"), or null.
const char *after_own_process(const char *name)
{
    if (strncmp(name, "self/", 5) == 0)
        return name + 4;
    if (strncmp(name, "thread-self/", 12) == 0)
        return name + 11;
    char *end = nullptr;
    long pid = strtol(name, &end, 10);
    if (end == name || *end != '/' || pid != static_cast<long>(getpid()))
        return nullptr;
    if (strncmp(end, "/task/", 6) == 0) {
        char *tid_end = nullptr;
        strtol(end + 6, &tid_end, 10);
        return tid_end == end + 6 || *tid_end != '/' ? nullptr : tid_end;
    }
    return end;
}

} // namespace

int own_descriptor_of(const char *name)
{
    if (strcmp(name, "/dev/stdin") == 0)
        return 0;
    if (strcmp(name, "/dev/stdout") == 0)
        return 1;
    if (strcmp(name, "/dev/stderr") == 0)
        return 2;
    if (strncmp(name, "/dev/fd/", 8) == 0)
        return static_cast<int>(whole_number(name + 8));
    if (strncmp(name, "/proc/", 6) != 0)
        return -1;
    const char *rest = after_own_process(name + 6);
    if (rest == nullptr || strncmp(rest, "/fd/", 4) != 0)
        return -1;
    return static_cast<int>(whole_number(rest + 4));
}

int write_to_descriptor(const char *name, const char *copy)
{
    // One of korven's own is written where it stands; another process's
    // is a name like any other.
    int fd = own_descriptor_of(name);
    bool opened = fd < 0;
    if (opened)
        fd = open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
    int in = open(copy, O_RDONLY | O_CLOEXEC);
    fflush(stdout);
    fflush(stderr);
    bool ok = fd >= 0 && in >= 0;
    char block[1 << 16];
    ssize_t n;
    while (ok && (n = read(in, block, sizeof block)) != 0) {
        ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(fd, block + done, static_cast<size_t>(n - done));
            ok = w > 0;
            done += w;
        }
    }
    if (in >= 0)
        close(in);
    if (opened && fd >= 0)
        ok = close(fd) == 0 && ok;
    return ok ? 0 : -1;
}

bool id_of_folder(const char *dir, file_id &id)
{
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = id_of(st);
    return true;
}

bool is_terminal(int fd)
{
    return isatty(fd) != 0;
}

bool same_terminal(int a, int b)
{
    struct stat x, y;
    // st_rdev is the number of the device itself, so two nodes of one terminal compare equal. It
    // has this meaning only for device files.
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_rdev == y.st_rdev;
}

void write_to_terminal(int fd, const char *text)
{
    (void)!write(fd, text, strlen(text));
}

bool write_through(FILE *fp, std::string_view bytes)
{
    // A stream with no descriptor (one in memory) has only its buffer.
    if (fileno(fp) < 0)
        return fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    if (fflush(fp) != 0)
        return false;
    while (!bytes.empty()) {
        ssize_t k = write(fileno(fp), bytes.data(), bytes.size());
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(k));
    }
    return true;
}

size_t read_at(FILE *fp, char *to, size_t n, uint64_t offset)
{
    size_t got = 0;
    while (got < n) {
        ssize_t k = pread(fileno(fp), to + got, n - got, static_cast<off_t>(offset + got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return k < 0 ? SIZE_MAX : got;
        got += static_cast<size_t>(k);
    }
    return got;
}
