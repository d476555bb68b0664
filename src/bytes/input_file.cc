// Opening inputs with a fallback to their default names.
#include "mylib.h"

#include "bytes/file_system.h"
#include "bytes/opened_files.h"
#include "bytes/report.h"

namespace {

FILE *open_for_reading(const char *name)
{
    FILE *fp = open_file(name, "rb");
    if (fp == nullptr)
        return nullptr;
    // On POSIX systems a directory can open for reading and fail only at the first read, so the
    // open stream is tested here.
    if (is_directory_stream(fp)) {
        fclose(fp);
        return nullptr;
    }
    remember_stream(fp);
    return fp;
}

} // namespace

FILE *my_open_file(const char *whatfile, const char *default_file, const char **opened)
{
    if (whatfile != nullptr) {
        if (FILE *fp = open_for_reading(whatfile)) {
            // opened receives the caller's own pointer, not a copy, so it lasts only as long as
            // whatfile does.
            if (opened != nullptr)
                *opened = whatfile;
            return fp;
        }
        report("\nCannot open %s file", whatfile);
        report("\nTrying default %s", default_file);
    }
    if (FILE *fp = open_for_reading(default_file)) {
        if (opened != nullptr)
            *opened = default_file;
        return fp;
    }
    report("\nCannot open default %s", default_file);
    // On this path *opened keeps whatever value the caller gave it.
    return nullptr;
}
