// The purge: each Telix session, from after the previous "Telix Usage Log
// Closed" up to its own, goes whole to the kept log or to the trash, decided
// automatically or by the user at the console.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "process/per_thread.h"
#include "mylib.h"
#include "usage_log/session_buffer.h"

// The purge's outputs, opened by the run when the purge is on.
extern std::unique_ptr<out_stream> telixuse_new; // kept sessions
extern std::unique_ptr<out_stream> telix_trash;  // dropped sessions

// True on a thread that runs the scanner ahead over a stretch of the log on
// a state of its own: it decides nothing about sessions, it only reads them.
extern per_thread bool scanning_ahead;

// Appends the bytes of one or more pieces to the session buffer when the
// purge is on. A session that outgrows a few megabytes, or memory, goes on
// in a scratch file (beside the kept log, or in the system's temporary
// folder), so that it is still purged whole; when memory runs out, says so.
// The rest of a closing line (scan.closing_line) goes straight to the file
// its session went to. With the purge off nothing reads the session
// buffer: it stays empty.
void keep_in_session(std::string_view bytes);

// Writes the rest of a closing line to the file its session went to.
void file_sess_rest(std::string_view bytes);

// Writes the stored lines, unchanged, on standard output.
void disp_sess(const sess &p);

// Writes the stored lines, unchanged, on f (nothing when f is null).
void file_sess(out_stream *f, const sess &p);

// Sends the current session to the kept log or the trash, when the purge is
// on: the user's answer decides with /M, else whether the session met
// anything worth keeping. Notes the file in scan.closed_to.
void interpret_session();

// Starts a new session: the free-memory display, an empty buffer, nothing
// worth keeping yet.
void initialize_session();

// What the purge holds of a session the log ends inside (after its last
// closing line), which goes to neither file: its line ends, whether its
// last byte ends a line, and whether it is blank (only line ends, or only
// a last ^Z, the end-of-file mark of DOS), so nothing is left out.
struct held_session {
    uint64_t line_ends = 0;
    bool ends_line = true;
    bool blank = true;
};
held_session session_held();

// Ends the purge's work after the scan. Returns 0, or 1 when a session
// could not be kept whole (the messages are given): the run has failed.
int end_purge();

// With /x, shows the free memory at the top right of the screen.
void my_freemem();

// The text my_freemem shows for free bytes.
std::string freemem_text(unsigned long free_bytes);
