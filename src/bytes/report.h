// The one place korven's messages are made: each goes out exactly as
// formatted, so every message's form lives here.
#pragma once

// Writes a message on the error stream, formatted as by printf. Every message
// of korven begins with a newline, so each stands at the start of a line.
void report(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The same on standard output, for the one message the statistics give
// there when memory runs out.
void report_on_stdout(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
