// The one place korven's messages are made: each goes out exactly as
// formatted, so every message's form lives here.
#pragma once

#include <cstdio>
#include <string_view>

// Writes a message on the error stream, formatted as by printf. Every message
// of korven begins with a newline, so each stands at the start of a line.
void report(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A line of the check (/V) on the error stream, for a script to read line
// by line: the text, then its line end, on a line of its own (after a line
// end when the last byte written there ended none).
void report_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The same where korven's own text goes (standard output, or the error
// stream once an output is standard output), for the one message the
// statistics give there when memory runs out.
void report_as_own_text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// korven's own text for standard output ("Done", the free memory of /x).
// Once an output is standard output itself, it goes to the error stream
// instead, so that the output holds its own bytes and nothing else.
void own_text_to_error_stream(bool yes);
FILE *own_text_stream();
void say(std::string_view text);
