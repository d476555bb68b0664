// The purge.
#include "usage_log/session.h"

#include <cstdio>

#include "console/console.h"
#include "settings/settings.h"
#include "usage_log/scanner_state.h"

// Gathers a session's bytes in scan.sess1, then writes them whole to one of two files.
// interpret_session has to run before initialize_session, which empties the buffer and resets
// a_purger. scan.closed_to is left alone there, so a closing line's tail still finds its file.
std::unique_ptr<out_stream> telixuse_new;
std::unique_ptr<out_stream> telix_trash;

per_thread bool scanning_ahead = false;

void keep_in_session(std::string_view bytes)
{
    if (!do_purge)
        return;
    // Buffered, this tail would be filed with the next session.
    if (scan.closing_line != 0) {
        file_sess_rest(bytes);
        return;
    }
    if (add_sess(scan.sess1, bytes) != 0) {
        report("\nError 11 : Not enough memory in allocating line in sess1");
        report("\n           Data might be truncated");
    }
}

void disp_sess(const sess &p)
{
    fwrite(p.lines.data(), 1, p.lines.size(), stdout);
}

namespace {

void file_bytes(out_stream *f, std::string_view bytes)
{
    if (f != nullptr)
        out_bytes(f, bytes);
}

} // namespace

void file_sess(out_stream *f, const sess &p)
{
    file_bytes(f, p.lines);
}

namespace {

constexpr int to_kept = 1;
constexpr int to_trash = 2;

out_stream *purge_file(int to)
{
    // Any other value gives null, and file_bytes then writes nothing.
    return to == to_kept ? telixuse_new.get() : to == to_trash ? telix_trash.get() : nullptr;
}

} // namespace

void file_sess_rest(std::string_view bytes)
{
    if (do_purge && !bytes.empty())
        file_bytes(purge_file(scan.closed_to), bytes);
}

void interpret_session()
{
    // A thread reading ahead has seen only its own stretch, too little to judge a session by.
    if (!do_purge || scanning_ahead)
        return;
    if (do_manual_purge) {
        disp_sess(scan.sess1);
        void_kb_buffer();
        printf("\nKeep lines [Y/n] ? (Default : yes)\n");
        // Without the flush the loop could wait on a question still in the buffer.
        fflush(stdout);
        while (!kbhit()) {
        }
        int key = getch();
        // Only n or N drops the session; Enter keeps it.
        scan.closed_to = key == 'n' || key == 'N' ? to_trash : to_kept;
        file_sess(purge_file(scan.closed_to), scan.sess1);
        clrscr();
    } else {
        scan.closed_to = scan.a_purger == 0 ? to_kept : to_trash;
        file_sess(purge_file(scan.closed_to), scan.sess1);
    }
}

void initialize_session()
{
    my_freemem();
    free_sess(scan.sess1);
    scan.a_purger = 1;
}

std::string freemem_text(unsigned long free_bytes)
{
    char text[40];
    // The trailing spaces overwrite digits left by a longer number.
    snprintf(text, sizeof text, "%lu         \n", free_bytes);
    return text;
}

void my_freemem()
{
    if (!testmem)
        return;
    gotoxy(50, 1);
    fputs(freemem_text(coreleft()).c_str(), stdout);
}
