// The files this run has opened, inputs and outputs alike, and the names
// its outputs are to take: no output may overwrite any of them, whatever
// name it is given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bytes/file_identity.h"

// Remembers the regular file an open stream reads or writes (anything else
// is not remembered: a device may serve several outputs at once).
void remember_stream(FILE *fp);

// Remembers a regular file by its identity.
void remember_file_id(const file_id &id);

// Remembers a name an output is to take that does not exist yet, by its
// folder and last component.
void remember_new_name(const char *name);

// True when name designates a file remembered here, or a new name
// remembered here, under any spelling: an existing file by its device and
// inode, a new name by its folder's and its last component (without case
// where the folder's file system ignores case).
bool is_opened_file(const char *name);

// Remembers the file a switch names, whether or not the run opens it: no
// clean-up takes it for a file of korven's, whatever its name.
void remember_named_file(const char *name);

// The identities of the files remembered so far, named ones included.
std::vector<file_id> opened_file_ids();

// Forgets the files opened so far, as a new run starts with none.
void forget_opened_files();
