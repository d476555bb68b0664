// What korven asks of the file system, for POSIX systems and for Windows:
// what kind of file a name is, which file it is (whatever its spelling),
// temporary files beside a name, and putting one in the name's place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Names are held as the system gives them: bytes on POSIX systems, UTF-8 on
// Windows, where every name goes through the wide-character functions, so
// that a name outside the ANSI code page opens too.

enum class file_kind { missing, regular, directory, special };

// The program's arguments as names are held: on Windows, read again from
// the command line in wide characters (as the C runtime splits it) and
// written in UTF-8; elsewhere argv itself.
char **program_arguments(int argc, char **argv);

// Opens a file by name, as fopen does.
FILE *open_file(const char *name, const char *mode);

// The folder a path stands in ("" for a bare name), a name in a folder,
// and the system's folder for temporary files (empty when it has none).
std::string folder_of(const std::string &path);
std::string name_in(const std::string &dir, const std::string &name);
std::string temporary_folder();

// Identifies a file whatever its name: device and inode, or on Windows the
// volume and the file index.
struct file_id {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const file_id &) const = default;
};

file_kind kind_of(const char *name);

// The identity of a regular file, by name or by an open stream; false for
// anything else.
bool id_of_name(const char *name, file_id &id);
bool id_of_stream(FILE *fp, file_id &id);

// True when an open stream reads a directory.
bool is_directory_stream(FILE *fp);

// True for the names of descriptors korven already has open (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1): when one is a regular file (standard output
// redirected to a file), it cannot be replaced by a rename, since the
// descriptor would go on writing the old file; it is written in place.
bool is_descriptor_name(const char *name);

// The descriptor of korven's own that name designates (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N with
// korven's PID), or -1; -1 always on Windows.
int own_descriptor_of(const char *name);

// Writes the file copy into the descriptor name designates, through the
// descriptor itself, so that it goes where that descriptor is (standard
// output's own place in its file, after what korven wrote there). The
// standard streams are flushed first. 0 on success.
int write_to_descriptor(const char *name, const char *copy);

// The identity of a folder; false when dir is none.
bool id_of_folder(const char *dir, file_id &id);

// The identity of a name that does not exist yet: its folder's identity and
// its last component, and whether the folder's file system ignores case.
// False when the folder does not exist.
bool id_of_new_name(const char *name, file_id &folder, std::string &base, bool &ignores_case);

// The full path a name designates, links resolved; for a name that does not
// exist yet, its folder's full path and the name. Empty when the folder does
// not exist or the name names no file ("", "folder/").
std::string full_path(const char *name);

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

// Removes this run's journals, once its temporaries are gone; the signal
// handler's form only removes them, and is safe to call from there.
void end_journals();
void remove_journals();

// Takes an exclusive lock on the folder dir, held until
// release_folder_locks or the end of the process. On POSIX systems it is a
// lock file of the user's own in a private folder (korven's folder in
// $XDG_RUNTIME_DIR when that is the user's own of mode 0700, else in
// $XDG_CACHE_HOME or ~/.cache, else /tmp/korven-UID; each used only when it
// is, or can be made, the user's own folder of mode 0700), named for the
// folder's identity: only the same user's runs wait for each other, and no
// other user can hold a run up or switch its lock off. On Windows a lock
// file in the folder, opened without sharing. A folder that is not there
// needs none. Returns 1 when taken, 0 when another process holds it (try
// again later), -1 after the message when no lock can be had (no private
// folder), for the run to fail.
int try_lock_folder(const std::string &dir);
void release_folder_locks();

// Waits ms milliseconds.
void pause_ms(int ms);

// Creates a file in the folder dir that no other program sees by name and
// that is gone once it is closed or the process ends, however it ends, and
// opens it for reading and writing. Null on failure.
FILE *create_scratch_file(const std::string &dir);

// Pushes what the system holds of a stream to the disk. 0 on success.
int sync_stream(FILE *fp);

// The descriptor of a stream, and the same push for a descriptor, which a
// thread may ask while another writes the stream.
int descriptor_of(FILE *fp);
int sync_descriptor(int fd);

// The size of the regular file fp reads; 0 for anything else (a pipe, a
// device) or when it cannot be told.
uint64_t file_size_of(FILE *fp);

// Asks the system to start writing size bytes of a stream from offset to
// the disk, without waiting, so that sync_stream later has less to wait for.
// Where the system has no such request, does nothing.
void start_writing_out(FILE *fp, uint64_t offset, uint64_t size);

// Opens the null device on any of the standard descriptors (input, output,
// error) that is not open, as careful tools do: else the first file korven
// opens would take its number, and messages or answers would go through it.
// The descriptors that were closed, a bit each (1 << fd).
unsigned open_standard_descriptors();

// True when fp reads the very file (pipe, device or regular file) that
// standard input reads.
bool is_standard_input(FILE *fp);

// True when name opens the very file (regular file, pipe, terminal or
// device) that the open descriptor fd (1 standard output, 2 the error
// stream) writes, whatever the name's spelling. On Windows regular files only.
bool is_file_of_descriptor(const char *name, int fd);

// True when the descriptor fd is a terminal.
bool is_terminal(int fd);

// True when two descriptors that are terminals are the same terminal.
bool same_terminal(int a, int b);

// Writes text to the terminal fd, unbuffered.
void write_to_terminal(int fd, const char *text);

// Makes the standard streams carry bytes unchanged, so korven writes the
// same bytes everywhere.
void binary_standard_streams();
