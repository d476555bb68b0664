// Opening files with a fallback to their default names, output files with the
// run's line end, heap copies of strings and the message helper. Keeps the
// identities of the files opened in this run, so no output overwrites them.
#include "mylib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/interrupt.h"

bool crlf_out = false;

namespace {

struct file_id {
    dev_t dev;
    ino_t ino;
};

// Regular files opened in this run, inputs and outputs alike, and the files
// the outputs are to replace.
std::vector<file_id> opened_files;

// Where each output of this run is to end up, as a full path: an output is
// only a temporary file until the run ends.
std::vector<std::string> output_targets;

// Outputs written to a temporary file, waiting to be renamed over their
// name once the run has gone well.
struct pending_output {
    std::string temp;
    std::string target;
};
std::vector<pending_output> pending;

// The temporary files, also as plain arrays, so that a signal handler can
// remove them without touching the heap.
constexpr int max_temps = 8;
char temp_names[max_temps][PATH_MAX];
volatile sig_atomic_t temp_used[max_temps];

void remove_temporaries()
{
    for (int i = 0; i < max_temps; i++)
        if (temp_used[i])
            unlink(temp_names[i]);
}

int track_temporary(const std::string &name)
{
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < max_temps; i++) {
        if (!temp_used[i]) {
            memcpy(temp_names[i], name.c_str(), name.size() + 1);
            temp_used[i] = 1;
            on_interrupt(remove_temporaries);
            return i;
        }
    }
    return -1;
}

void untrack_temporary(const std::string &name)
{
    for (int i = 0; i < max_temps; i++)
        if (temp_used[i] && name == temp_names[i])
            temp_used[i] = 0;
}

void remember(const struct stat &st)
{
    opened_files.push_back({st.st_dev, st.st_ino});
}

void remember_file(FILE *fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode))
        remember(st);
}

// The full path a name designates: links resolved, and for a name that does
// not exist yet, its folder's full path and the name. Empty when the folder
// does not exist or the name names no file ("", "folder/").
std::string full_path(const char *name)
{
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

// True when name designates a file this run has already opened or is to
// replace, under any spelling. Devices such as /dev/null may serve several
// outputs at once.
bool is_opened_file(const char *name)
{
    struct stat st;
    if (stat(name, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
        for (const file_id &id : opened_files)
            if (id.dev == st.st_dev && id.ino == st.st_ino)
                return true;
    }
    std::string path = full_path(name);
    for (const std::string &target : output_targets)
        if (!path.empty() && path == target)
            return true;
    return false;
}

FILE *open_for_reading(const char *name)
{
    FILE *fp = fopen(name, "rb");
    if (fp == nullptr)
        return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(fp);
        return nullptr;
    }
    remember_file(fp);
    return fp;
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// True for the names of the system's special files: /dev/stdout is a link
// to whatever standard output is, a regular file too when it is redirected,
// and must be written where it points.
bool is_system_name(const char *name)
{
    return strncmp(name, "/dev/", 5) == 0 || strncmp(name, "/proc/", 6) == 0;
}

// A regular file, or a name that does not exist yet, is written to a
// temporary file beside it: the file the user had stays whole until the run
// has gone well. A device or a pipe is written in place.
std::unique_ptr<out_stream> open_for_writing(const char *name)
{
    struct stat st;
    bool exists = stat(name, &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return nullptr;
    if (exists && (!S_ISREG(st.st_mode) || is_system_name(name))) {
        FILE *fp = fopen(name, "wb");
        if (fp == nullptr)
            return nullptr;
        return std::make_unique<out_stream>(out_stream{fp, name, {}});
    }
    std::string target = full_path(name);
    if (target.empty() || (exists && access(target.c_str(), W_OK) != 0))
        return nullptr;
    std::string temp = target + ".korven-XXXXXX";
    int slot = track_temporary(temp);
    if (slot < 0)
        return nullptr;
    int fd = mkstemp(temp_names[slot]);
    temp = temp_names[slot];
    if (fd < 0) {
        temp_used[slot] = 0;
        return nullptr;
    }
    fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        close(fd);
        unlink(temp.c_str());
        temp_used[slot] = 0;
        return nullptr;
    }
    if (exists)
        remember(st);
    remember_file(fp);
    output_targets.push_back(target);
    setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    return std::make_unique<out_stream>(out_stream{fp, name, temp});
}

} // namespace

void forget_opened_files()
{
    opened_files.clear();
    output_targets.clear();
}

void report(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

char *dup_chaine(const char *s)
{
    size_t n = strlen(s) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy == nullptr) {
        report("\nNot enough memory for _dup_chaine");
        return nullptr;
    }
    memcpy(copy, s, n);
    return copy;
}

FILE *my_open_file(const char *whatfile, const char *default_file)
{
    if (whatfile != nullptr) {
        if (FILE *fp = open_for_reading(whatfile))
            return fp;
        report("\nCannot open %s file", whatfile);
        report("\nTrying default %s", default_file);
    }
    if (FILE *fp = open_for_reading(default_file))
        return fp;
    report("\nCannot open default %s", default_file);
    return nullptr;
}

std::unique_ptr<out_stream> my_openw_file(const char *whatfile, const char *default_file)
{
    if (whatfile != nullptr) {
        if (is_opened_file(whatfile)) {
            report("\nRefusing to overwrite %s", whatfile);
        } else if (auto s = open_for_writing(whatfile)) {
            return s;
        } else {
            report("\nCannot open %s file", whatfile);
        }
        report("\nTrying default %s", default_file);
    }
    if (is_opened_file(default_file)) {
        report("\nRefusing to overwrite default %s", default_file);
        return nullptr;
    }
    if (auto s = open_for_writing(default_file))
        return s;
    report("\nCannot open default %s", default_file);
    return nullptr;
}

void out_bytes(out_stream *s, std::string_view bytes)
{
    fwrite(bytes.data(), 1, bytes.size(), s->fp);
}

void out_text(out_stream *s, std::string_view text)
{
    if (!crlf_out) {
        out_bytes(s, text);
        return;
    }
    size_t nl;
    while ((nl = text.find('\n')) != std::string_view::npos) {
        out_bytes(s, text.substr(0, nl));
        out_bytes(s, "\r\n");
        text.remove_prefix(nl + 1);
    }
    out_bytes(s, text);
}

void out_printf(out_stream *s, const char *fmt, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out_text(s, std::string_view(small, n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(big.data(), big.size(), fmt, again);
        big.resize(static_cast<size_t>(n));
        out_text(s, big);
    }
    va_end(again);
}

int close_out(std::unique_ptr<out_stream> &s)
{
    if (!s)
        return 0;
    bool failed = fflush(s->fp) != 0 || ferror(s->fp) != 0;
    if (!s->temp.empty() && !failed)
        failed = fsync(fileno(s->fp)) != 0;
    failed = fclose(s->fp) != 0 || failed;
    if (failed)
        report("\nCannot write %s", s->name.c_str());
    if (!s->temp.empty()) {
        if (failed) {
            unlink(s->temp.c_str());
            untrack_temporary(s->temp);
        } else {
            pending.push_back({s->temp, full_path(s->name.c_str())});
        }
    }
    s.reset();
    return failed ? 1 : 0;
}

int commit_outputs(int keep)
{
    int failed = 0;
    for (const pending_output &p : pending) {
        if (keep && !failed && rename(p.temp.c_str(), p.target.c_str()) != 0) {
            report("\nCannot write %s", p.target.c_str());
            failed = 1;
        }
        if (!keep || failed)
            unlink(p.temp.c_str());
        untrack_temporary(p.temp);
    }
    pending.clear();
    return failed;
}
