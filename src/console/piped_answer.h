// An answer read without a terminal: the first character of the next line
// of standard input, so that a script can pipe the answers in.
#pragma once

// The first character of the next line of standard input; '\r', as the
// Enter key gives, for an empty line (LF or CR LF) or the end of the input.
int piped_answer();
