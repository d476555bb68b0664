// Opening an input file by its name, or else by its default name, with the
// messages that say which was tried.
#pragma once

#include <cstdio>

// Opens whatfile for reading, or default_file when whatfile is null or cannot
// be opened, with the fallback messages. A directory does not open. Returns
// null when neither opens; when opened is given, it is set to the name that
// opened. The file is read as bytes: piece_reader does the line-end
// handling. Every file opened here counts as an input that no output may
// overwrite.
FILE *my_open_file(const char *whatfile, const char *default_file,
                   const char **opened = nullptr);
