// The files this run has opened, inputs and outputs alike, and the places
// its outputs are to take: no output may overwrite any of them.
#pragma once

#include <cstdio>
#include <string>

#include "bytes/file_system.h"

// Remembers the regular file an open stream reads or writes (anything else
// is not remembered: a device may serve several outputs at once).
void remember_stream(FILE *fp);

// Remembers a regular file by its identity.
void remember_file_id(const file_id &id);

// Remembers the full path an output is to take at the end of the run.
void remember_target(const std::string &full_path);

// True when name designates a file remembered here, under any spelling, or
// the place of an output.
bool is_opened_file(const char *name);

// Forgets the files opened so far, as a new run starts with none.
void forget_opened_files();
