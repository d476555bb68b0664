// The purge: each Telix session, from after the previous "Telix Usage Log
// Closed" up to its own, goes whole to the kept log or to the trash, decided
// automatically or by the user at the console.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <cstdint>
#include <cstdio>

#include "bytes/output_file.h"
#include "usage_log/scan_context.h"
#include "usage_log/session_buffer.h"

// What the purge holds of a session the log ends inside (after its last
// closing line), which goes to neither file: its line ends, whether its
// last byte ends a line, and whether it is blank (only line ends, or only
// a last ^Z, the end-of-file mark of DOS), so nothing is left out.
struct held_session {
    uint64_t line_ends = 0;
    bool ends_line = true;
    bool blank = true;
};

// What a person answering /M at a terminal is told, and the buffer of the
// session being read, with what the purge must remember across sessions.
// One per run; it is the sink of the sessions the run's scanner closes.
class session_purge final : public session_sink {
public:
    // on: /P, /D or /M (without it nothing is kept, and the sessions are
    // only closed); manual: /M; testmem: /x.
    session_purge(bool on, bool manual, bool testmem)
        : do_purge(on), do_manual_purge(manual), testmem(testmem)
    {
    }
    ~session_purge() override;
    session_purge(const session_purge &) = delete;
    session_purge &operator=(const session_purge &) = delete;

    // The purge's outputs, opened by the run when the purge is on.
    std::unique_ptr<out_stream> telixuse_new; // kept sessions
    std::unique_ptr<out_stream> telix_trash;  // dropped sessions

    // keep_in_session: appends the bytes of one or more pieces to the
    // session buffer when the purge is on. A session that outgrows a few
    // megabytes, or memory, goes on in a scratch file (beside the kept log,
    // or in the system's temporary folder), so that it is still purged
    // whole; when memory runs out, says so. The rest of a closing line
    // (closing_line) goes straight to the file its session went to.
    void keep_in_session(std::string_view bytes, bool closing_line);

    // file_sess_rest: writes the rest of a closing line to the file its
    // session went to.
    void file_sess_rest(std::string_view bytes);

    // A session closed: interpret_session, then initialize_session.
    void session_closed(int a_purger) override;

    // interpret_session: sends the current session to the kept log or the
    // trash: the user's answer decides with /M, else a_purger (0: it met
    // something worth keeping).
    void interpret_session(int a_purger);

    // initialize_session: starts a new session: the free-memory display
    // (/x), an empty buffer.
    void initialize_session();

    // What the purge holds of a session the log ends inside.
    held_session session_held();

    // Empties the session held (its buffer and any scratch file), which
    // goes to neither file: as a new session begins, and when a log ends
    // inside a session and another log follows.
    void drop_held_session();

    // end_purge: ends the purge's work after the scan. Returns 0, or 1 when
    // a session could not be kept whole (the messages are given): the run
    // has failed.
    int end_purge();

    // The current session's bytes, for the tests.
    const sess &current() const { return sess1; }

private:
    bool open_spill();
    bool spill_session(std::string_view bytes);
    template <class F>
    bool replay_spill(F write_out);
    void disp_current_session();
    void file_current_session(out_stream *f);
    void show_session();
    out_stream *purge_file(int to) const;
    // my_freemem: with /x, shows the free memory at the top right of the
    // screen.
    void my_freemem() const;

    const bool do_purge, do_manual_purge, testmem;
    sess sess1;            // the current session's bytes; filled only while the purge is on
    int closed_to = 0;     // where the last session closed went: 1 kept, 2 trash, 0 none yet
    FILE *spill = nullptr; // the current session's first bytes, once it outgrew memory
    std::string spill_dir; // where spill is
    int purge_failed = 0;  // a session could not be kept whole
    bool spill_broken = false; // the scratch file failed: said once, not tried again
    unsigned long session_number = 0;
    std::string first_date; // the first word of the session's first line
    unsigned long sessions_kept = 0, sessions_trashed = 0;
};

// disp_sess: writes the stored lines, unchanged, on standard output.
void disp_sess(const sess &p);

// file_sess: writes the stored lines, unchanged, on f (nothing when f is
// null).
void file_sess(out_stream *f, const sess &p);

// The text my_freemem (with /x, the free memory at the top right of the
// screen) shows for free bytes.
std::string freemem_text(unsigned long free_bytes);
