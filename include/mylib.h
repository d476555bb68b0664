// mylib: the design's three helpers of files and the heap, which every
// part of korven may use: a heap copy of a string, opening an input with a
// fallback to its default name, and opening an output that replaces its
// name only when the run went well.
#pragma once

#include <cstdio>
#include <memory>

struct out_stream;   // bytes/output_file.h
struct output_rules; // bytes/output_file.h
class opened_files;  // bytes/opened_files.h

// dup_chaine: a heap copy of s, or null (after "\nNot enough memory for
// _dup_chaine") when memory is exhausted. The caller owns the copy and
// releases it with free. ("chaine" is French for string: the name comes
// from the program's first author.)
char *dup_chaine(const char *s);

// my_open_file: opens whatfile for reading, or default_file when whatfile
// is null or is not there, with the fallback messages. Returns null when
// neither opens; when opened is given, it is set to the name that opened.
// A name that is there but does not open (a directory, no right to read it,
// a fault of the disk) does not fall back: "Cannot open NAME: REASON", and
// broken, when given, is set, for the run to fail. The file is read as bytes: piece_reader does the
// line-end handling. Every file opened here counts, in files, as an input
// that no output may overwrite.
FILE *my_open_file(const char *whatfile, const char *default_file, opened_files &files,
                   const char **opened = nullptr, bool *broken = nullptr);

// my_open_named: opens name for reading with no fallback: a file the user
// chose by name (a word of the command line), "-" standard input. Null
// after "Cannot open NAME: REASON" when it cannot be read. The file counts,
// in files, as an input no output may overwrite.
FILE *my_open_named(const char *name, opened_files &files);

// my_openw_file: opens whatfile for writing, or default_file when whatfile
// is null or cannot be created, with the fallback messages. A name that
// designates an input or an output already opened in this run (in
// rules.files, where the output is remembered too) is refused,
// and so is a link or a file planted in a shared folder (find_output_place).
// Returns null when neither name can be used; the caller owns the stream
// and ends it with close_out.
// A regular file (or a new one) is written to a temporary file beside it and
// takes its place only at commit_outputs: until then, and if the run is
// broken off by a signal, the file the user had stays as it was. A device, a
// terminal or a pipe is written in place; a regular file reached through an
// open descriptor (/dev/stdout redirected to a file) from a temporary copy,
// at the commit.
// An output that is standard output itself (/P/dev/stdout, or a name
// standard output is redirected to) sends korven's own text to the error
// stream (own_text_to_error_stream); while standard output carries a
// dialogue (rules.dialogue), such a name is refused instead. The output ends
// its lines as rules.crlf says. strict: whatfile was named by a long option,
// and is that file or none: no fallback, "Cannot open NAME: REASON" (or the
// refusal) when it cannot be made.
std::unique_ptr<out_stream> my_openw_file(const char *whatfile, const char *default_file,
                                          const output_rules &rules, bool strict = false);
