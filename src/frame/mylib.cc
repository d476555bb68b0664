// Opening files with a fallback to their default names, output files with the
// run's line end, heap copies of strings and the message helper. Keeps the
// identities of the files opened in this run, so no output overwrites them.
#include "mylib.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

bool crlf_out = false;

namespace {

struct file_id {
    dev_t dev;
    ino_t ino;
};

// Regular files opened in this run, inputs and outputs alike.
std::vector<file_id> opened_files;

void remember_file(FILE *fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode))
        opened_files.push_back({st.st_dev, st.st_ino});
}

// True when name is a regular file this run has already opened, under any
// spelling. Devices such as /dev/null may serve several outputs at once.
bool is_opened_file(const char *name)
{
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    for (const file_id &id : opened_files)
        if (id.dev == st.st_dev && id.ino == st.st_ino)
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

std::unique_ptr<out_stream> open_for_writing(const char *name)
{
    FILE *fp = fopen(name, "wb");
    if (fp == nullptr)
        return nullptr;
    remember_file(fp);
    setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    return std::make_unique<out_stream>(out_stream{fp, name});
}

} // namespace

void forget_opened_files()
{
    opened_files.clear();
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
    failed = fclose(s->fp) != 0 || failed;
    if (failed)
        report("\nCannot write %s", s->name.c_str());
    s.reset();
    return failed ? 1 : 0;
}
