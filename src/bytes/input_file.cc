// Opening inputs with a fallback to their default names.
#include "mylib.h"

#include <cerrno>

#include "bytes/error_text.h"
#include "bytes/file_identity.h"
#include "bytes/opened_files.h"
#include "bytes/report.h"
#include "bytes/standard_streams.h"

namespace {

// Opens name for reading. Null with err set when it does not open: a
// directory gives EISDIR.
FILE *open_for_reading(const char *name, opened_files &files, int &err)
{
    errno = 0;
    FILE *fp = open_file(name, "rb");
    if (fp == nullptr) {
        // Windows refuses a folder as it refuses a file without the right
        // to read it: both builds say the same.
        err = kind_of(name) == file_kind::directory ? EISDIR : errno != 0 ? errno : EIO;
        return nullptr;
    }
    if (is_directory_stream(fp)) {
        fclose(fp);
        err = EISDIR;
        return nullptr;
    }
    files.remember_stream(fp);
    return fp;
}

// Only a name that is not there falls back to the default: a file that is
// there and cannot be read is the user's, and reading another in its place
// (or none, for a tariff) would give wrong results without a word.
bool is_absent(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

} // namespace

FILE *my_open_named(const char *name, opened_files &files)
{
    FILE *fp = nullptr;
    int err = 0;
    if (name[0] == '-' && name[1] == '\0') {
        fp = standard_input_stream();
        if (fp == nullptr)
            err = errno != 0 ? errno : EBADF;
        else
            files.remember_stream(fp);
    } else {
        fp = open_for_reading(name, files, err);
    }
    if (fp == nullptr)
        report("\nCannot open %s: %s", name, error_text(err));
    return fp;
}

FILE *my_open_file(const char *whatfile, const char *default_file, opened_files &files,
                   const char **opened, bool *broken)
{
    if (broken != nullptr)
        *broken = false;
    int err = 0;
    auto fails = [&](const char *name) {
        report("\nCannot open %s: %s", name, error_text(err));
        if (broken != nullptr)
            *broken = true;
        return nullptr;
    };
    if (whatfile != nullptr) {
        if (FILE *fp = open_for_reading(whatfile, files, err)) {
            if (opened != nullptr)
                *opened = whatfile;
            return fp;
        }
        if (!is_absent(err))
            return fails(whatfile);
        report("\nCannot open %s file", whatfile);
        report("\nTrying default %s", default_file);
    }
    if (FILE *fp = open_for_reading(default_file, files, err)) {
        if (opened != nullptr)
            *opened = default_file;
        return fp;
    }
    if (!is_absent(err))
        return fails(default_file);
    report("\nCannot open default %s", default_file);
    return nullptr;
}
