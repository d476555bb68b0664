// What korven asks of the file system, for POSIX systems and for Windows:
// what kind of file a name is, which file it is (whatever its spelling),
// temporary files beside a name, and putting one in the name's place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// True when name is a symbolic link that the system's own rule for links in
// shared folders would not follow: it stands in a folder that is both
// sticky and writable by all (such as /tmp), and neither the one running
// korven nor the folder's owner owns it. Someone else may have planted it
// there to make korven overwrite a file of theirs choosing.
bool is_planted_link(const char *name);

// True when an existing file may be written.
bool is_writable(const char *name);

// Creates a new file from pattern, a name ending in "XXXXXX" that is
// rewritten in place to the name made (as mkstemp does), with the
// permissions of like_name when it exists, and opens it for writing. Null on
// failure.
FILE *create_temporary(char *pattern, const char *like_name);

// Holds a lock on a temporary file just made, for as long as it is open,
// so that another run can tell it from one left behind by a run that was
// killed. False when the file was taken away before the lock was had (the
// caller makes another).
bool lock_temporary(FILE *fp);

// Removes the temporary files of korven's outputs (".korven-" and six
// characters) in the folder dir whose run is gone: no run holds them.
void remove_stale_temporaries(const std::string &dir);

// Takes an exclusive lock on the folder dir, held until
// release_folder_locks or the end of the process: an advisory lock on the
// folder itself where the system allows it, else on a lock file in it.
// Returns 1 when taken, 0 when another process holds it (try again later),
// -1 when the folder cannot be locked at all.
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

// Asks the system to start writing size bytes of a stream from offset to
// the disk, without waiting, so that sync_stream later has less to wait for.
// Where the system has no such request, does nothing.
void start_writing_out(FILE *fp, uint64_t offset, uint64_t size);

// Puts the file from in the place of to, replacing it. 0 on success.
int replace_file(const char *from, const char *to);

// Removes a file; safe to call from a signal handler.
void remove_file(const char *name);

// Opens the null device on any of the standard descriptors (input, output,
// error) that is not open, as careful tools do: else the first file korven
// opens would take its number, and messages or answers would go through it.
// True when standard output was among them: it was closed.
bool open_standard_descriptors();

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
