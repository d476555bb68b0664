// Ending the terminal's line when korven ends: its messages begin with a
// newline, so the last one would leave the shell's prompt on its own line.
// Remembers the last byte written to standard output and error.
#pragma once

#include <string_view>

// Notes bytes just written to standard output (fd 1) or error (fd 2).
void note_written(int fd, std::string_view bytes);

// True when the last byte korven wrote to fd (1 or 2) ends a line, or it
// wrote none.
bool at_line_start(int fd);

// Forgets what was written, as a new process starts (for a run after
// another in one process, as the tests make them).
void forget_what_was_written();

// For each terminal that standard output or error is, writes one newline
// when the last byte korven wrote to it, through either stream, was not
// one. Nothing for a pipe or a file.
void end_terminal_lines();
