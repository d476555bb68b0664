// The words of an error number.
#include "bytes/error_text.h"

#include <cerrno>
#include <cstring>

// Gives fixed words for three common errors; other numbers get strerror's text, which a later call
// may overwrite.
const char *error_text(int err)
{
    switch (err) {
    case ENOENT:
        return "No such file or directory";
    case EACCES:
        return "Permission denied";
    case EISDIR:
        return "Is a directory";
    default:
        return strerror(err);
    }
}
