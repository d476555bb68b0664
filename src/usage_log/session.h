// The session buffer and the purge: each Telix session, from after the
// previous "Telix Usage Log Closed" up to its own, goes whole to the kept log
// or to the trash, decided automatically or by the user.
#pragma once

#include <string>
#include <string_view>

#include "frame/per_thread.h"
#include "mylib.h"

// The lines of the current session, byte for byte as they stood in the log,
// line ends included.
struct sess {
    std::string lines;
};

extern per_thread sess sess1; // the current session; filled only while the purge is on

// True on a thread that runs the scanner ahead over a stretch of the log on
// a state of its own: it decides nothing about sessions, it only reads them.
extern per_thread bool scanning_ahead;

// Appends the bytes of one piece. Returns 0, or 1 when memory ran out (the
// piece is then not stored).
int add_sess(sess &p, std::string_view raw);

void free_sess(sess &p);

// Appends the bytes of one or more pieces to sess1 when the purge is on;
// when memory runs out, says so (they are then not stored). With the purge
// off nothing reads the session buffer: it stays empty.
void keep_in_session(std::string_view bytes);

// Writes the stored lines, unchanged, on standard output.
void disp_sess(const sess &p);

// Writes the stored lines, unchanged, on f (nothing when f is null).
void file_sess(out_stream *f, const sess &p);

// Sends the current session to the kept log or the trash, when the purge is
// on: the user's answer decides with /M, else whether the session met
// anything worth keeping.
void interpret_session();

// Starts a new session: the free-memory display, an empty buffer, nothing
// worth keeping yet.
void initialize_session();

// With /x, shows the free memory at the top right of the screen.
void my_freemem();

// The text my_freemem shows for free bytes.
std::string freemem_text(unsigned long free_bytes);
