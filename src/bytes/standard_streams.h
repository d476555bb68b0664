// korven's standard streams and its own descriptors: the names that reach
// them, what they are (a terminal, the file a name opens), and writing
// through them.
#pragma once

#include <cstdio>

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

// Opens the null device on any of the standard descriptors (input, output,
// error) that is not open, as careful tools do: else the first file korven
// opens would take its number, and messages or answers would go through it.
// The descriptors that were closed, a bit each (1 << fd).
unsigned open_standard_descriptors();

// The name of standard output that opens it as an output: /dev/stdout on
// POSIX systems; null on Windows, where no name opens it.
const char *standard_output_name();

// A stream of its own that reads standard input, in binary, which can be
// closed without closing standard input itself. Null on failure.
FILE *standard_input_stream();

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

