// Ending the terminal's line when korven ends: its messages begin with a
// newline, so the last one would leave the shell's prompt on its own line.
// Remembers the last byte written to standard output and error.
#pragma once

#include <string_view>

// Notes bytes just written to standard output (fd 1) or error (fd 2).
void note_written(int fd, std::string_view bytes);

// For each terminal that standard output or error is, writes one newline
// when the last byte korven wrote to it, through either stream, was not
// one. Nothing for a pipe or a file.
void end_terminal_lines();
