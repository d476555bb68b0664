// The files a run has opened, inputs and outputs alike, the names its
// outputs are to take, and the files its switches name: no output may
// overwrite any of them, whatever name it is given, and no clean-up may
// remove one. A value of the run, handed to what opens its files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bytes/file_identity.h"

class opened_files {
public:
    // Remembers the regular file an open stream reads or writes (anything
    // else is not remembered: a device may serve several outputs at once).
    void remember_stream(FILE *fp);

    // Remembers a regular file by its identity.
    void remember_file_id(const file_id &id);

    // Remembers a name an output is to take that does not exist yet, by its
    // folder and last component.
    void remember_new_name(const char *name);

    // Remembers the file a switch names, whether or not the run opens it:
    // no clean-up takes it for a file of korven's, whatever its name.
    void remember_named_file(const char *name);

    // True when name designates a file remembered here, or a new name
    // remembered here, under any spelling: an existing file by its device
    // and inode, a new name by its folder's and its last component (without
    // case where the folder's file system ignores case).
    bool is_opened_file(const char *name) const;

    // The identities of the files remembered so far, named ones included.
    std::vector<file_id> ids() const;

    // Whether the folder of that identity was cleaned of what killed runs
    // left, in this run; marks it so.
    bool clean_once(const file_id &folder);

private:
    // A name an output is to take that did not exist when it was opened:
    // its output is only a temporary file until the run ends.
    struct new_name {
        file_id folder;
        std::string base;
        bool ignores_case;
    };
    std::vector<file_id> opened_;
    std::vector<new_name> new_names_;
    std::vector<file_id> named_; // named by the switches, opened or not
    std::vector<file_id> cleaned_;
};
