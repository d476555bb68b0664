// Heap copies of terminated strings, the form in which the command line's
// names are kept for the whole run.
#pragma once

// A heap copy of s, or null (after "\nNot enough memory for _dup_chaine") when
// memory is exhausted. The caller owns the copy and releases it with free.
// ("chaine" is French for string: the name comes from the program's first
// author.)
char *dup_chaine(const char *s);
