// Files by name and by identity, for POSIX systems and for Windows: what
// kind of file a name is, which file it is whatever its spelling, and the
// few things korven asks of an open file (its size, its push to the disk).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Names are held as the system gives them: bytes on POSIX systems, UTF-8 on
// Windows, where every name goes through the wide-character functions, so
// that a name outside the ANSI code page opens too.

enum class file_kind { missing, regular, directory, special };

// The program's arguments as names are held: on Windows, read again from
// the command line in wide characters (as the C runtime splits it) and
// written in UTF-8, each unquoted word holding * or ? replaced by the names
// it matches (sorted without regard to case), as the shell does elsewhere
// (argc is then their new count); elsewhere argv itself.
char **program_arguments(int &argc, char **argv);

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

// True when the user may write what name designates (a file, or a folder
// to make files in).
bool can_write(const char *name);

// The identity of a regular file, by name or by an open stream; false for
// anything else.
bool id_of_name(const char *name, file_id &id);
bool id_of_stream(FILE *fp, file_id &id);

// True when an open stream reads a directory.
bool is_directory_stream(FILE *fp);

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

// Creates a file in the folder dir that no other program sees by name and
// that is gone once it is closed or the process ends, however it ends, and
// opens it for reading and writing. Null on failure.
FILE *create_scratch_file(const std::string &dir);

// Moves a stream to offset bytes from the start of its file. False when it
// cannot (a pipe, a device).
bool seek_to(FILE *fp, uint64_t offset);

// Reads up to n bytes of the file fp reads, from offset, whatever the
// stream's position (which it may move), so that threads read a file at
// once: how many, fewer at its end, SIZE_MAX when reading failed.
size_t read_at(FILE *fp, char *to, size_t n, uint64_t offset);

// Writes bytes at the end of what the stream fp has written, past its
// buffer (which it empties first): for a large write, which the buffer
// would only copy. False when writing failed.
bool write_through(FILE *fp, std::string_view bytes);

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

// Asks the system to set the disk's room aside for size bytes of the file
// fp writes from offset on, without changing the file's size: a long file
// written ahead of its room costs the system more for each page. False
// where the system cannot (then nothing was set aside). give_back_room
// gives back what was set aside past the file's end, once what the stream
// holds was flushed.
bool set_room_aside(FILE *fp, uint64_t offset, uint64_t size);
void give_back_room(FILE *fp);
