// Answers piped in on standard input, one line each.
#include "console/piped_answer.h"

#include <cstdio>

int piped_answer()
{
    int first = getchar();
    int c = first;
    while (c != '\n' && c != EOF)
        c = getchar();
    return first == '\n' || first == '\r' || first == EOF ? '\r' : first;
}
