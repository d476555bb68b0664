// The places of outputs: a name followed one part at a time to the folder
// it is written in, the temporary files made there and recorded in the
// run's journal, and putting one in the name's place.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/file_identity.h"
#include "bytes/temp_journal.h"

// Where an output's name leads, found one part at a time as the system
// would follow it, links included: the folder the file stands in, held open
// (on POSIX systems) so that the folder checked is the very folder written,
// and the file's name in it, which is no link.
struct output_place {
    int folder = -1;         // the folder, open; -1 on Windows
    std::string folder_path; // its full path
    std::string base;        // the file's name in it; empty for the folder alone
    file_kind kind = file_kind::missing;
    unsigned mode = 0;       // the permissions of the file found there, if any
    std::string planted_by;  // for a place refused as planted: whose it is
    std::string path() const { return name_in(folder_path, base); }
};

enum class place_found { found, planted, unusable };

// Finds the place of name. planted: a link on the way, or the file itself,
// stands in a folder that another user can write (its owner is neither the
// user nor root, or its group or anyone may write it) and is not the
// user's own (a link in a shared sticky folder, such as /tmp, may also be
// the folder owner's, as the system's own rule for links there has it); or
// what stands at the name there is no regular file or FIFO of the user's:
// someone else may have put it there to make korven write where they
// choose. planted_by then names its owner. unusable: no such folder, a
// name that is a folder, or a name longer than the folder's file system
// holds. The caller ends a found place with release_place.
place_found find_output_place(const char *name, output_place &p);

// The place of the folder dir itself (base empty). False when there is none.
bool find_folder_place(const std::string &dir, output_place &p);

void release_place(output_place &p);

// Another descriptor of a place's folder, which the caller ends with
// close_folder, so that a temporary can be removed by its folder however
// long the place lives; -1 where folders are not held open.
int keep_folder(const output_place &p);
void close_folder(int folder);

// True when the file system of a new name's folder can hold the name: a
// file of that name is made and removed at once.
bool can_hold_name(const output_place &p);

// True when the file at a place may be written.
bool is_writable_at(const output_place &p);

// Opens what a place holds that is no regular file (a device, a pipe, a
// terminal) for writing in place. Null on failure.
FILE *open_at(const output_place &p);

// Makes a new file in the place's folder, named prefix, six characters and
// suffix (made is set to that name), with the permissions the walk found
// for the place's file when there is one (never the set-id bits), and
// opens it for writing. When recorded, the file is recorded in this run's
// journal of the folder (temp_journal.h) before it is made and once it is,
// so that a later run can tell it for one of korven's and remove it once
// this run is gone, however it ended; no such file is made where the
// journal cannot be written (journal_failure tells why). Null on failure.
FILE *create_file_at(const output_place &p, std::string_view prefix, std::string &made,
                     bool recorded, const std::string &suffix = {});

// Why the last journal could not be made or written (an error number), or 0.
int journal_failure();

// Records in the place's journal, before the old output target is renamed
// aside, the name it goes to and its identity; and, once every output has
// its name, that the run committed: a later run then removes the old
// outputs set aside, else it leaves them and names them. False when the
// line cannot be written.
bool record_aside(const output_place &p, const std::string &aside, const std::string &target);
void record_committed();

// Keeps the journal of the place's folder when the run ends, for a file
// that should go and could not be removed: a later run removes it.
void keep_journal_of(const output_place &p);

// Removes the file named name in the place's folder: 0, or the error number.
int remove_file_at(const output_place &p, const std::string &name);

// True when a file of that name stands in the place's folder.
bool exists_at(const output_place &p, const std::string &name);

// Gives the file named from in the place's folder the name to there,
// replacing what had it. 0 on success.
int rename_at(const output_place &p, const std::string &from, const std::string &to);

// Removes the file named name in the folder open as folder (path is the
// same file's full path, for systems without open folders); safe to call
// from a signal handler.
void remove_at(int folder, const char *path, const char *name);

// Removes what killed runs of korven left in the place's folder: for each
// journal of the user's own (a regular file with one name, not a link,
// that begins with a journal's header) that no live run holds, the files
// it records as the journal's rules tell (temp_journal.h), then the
// journal. A file whose identity is in spare (an input of this run, or a
// file named by any switch) is never removed nor read as a journal, and no
// other file is removed, whatever its name. A file that should go and
// cannot be removed is named, and its journal stays.
void remove_stale_temporaries(const output_place &p, const std::vector<file_id> &spare);

// What stands at name in the place's folder, for the journal's rules (no
// link followed).
file_found found_at_place(const output_place &p, const std::string &name);

// Does what a dead run's journal (record) asks in the place's folder, the
// files whose identity is in spare left alone: the part of the clean-up
// that every system shares. False when a file that should go could not be
// removed (said), so that the journal stays for a later run.
bool clear_journal(const output_place &p, const journal_record &record,
                   const std::vector<file_id> &spare);

// Removes this run's journals, once its temporaries are gone; the signal
// handler's form only removes them, and is safe to call from there.
void end_journals();
void remove_journals();
