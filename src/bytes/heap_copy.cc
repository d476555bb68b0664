// Heap copies of strings.
#include "mylib.h"

#include <cstdlib>
#include <cstring>

#include "bytes/report.h"

char *dup_chaine(const char *s)
{
    // The terminator is counted, so "abc" takes 4 bytes and an empty string 1, never a zero-size
    // request.
    size_t n = strlen(s) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy == nullptr) {
        report("\nNot enough memory for _dup_chaine");
        return nullptr;
    }
    memcpy(copy, s, n);
    return copy;
}
