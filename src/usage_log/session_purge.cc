// The purge.
#include "usage_log/session_purge.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "bytes/cp437.h"
#include "bytes/report.h"
#include "bytes/file_identity.h"
#include "bytes/terminal_lines.h"
#include "console/console.h"

namespace {

// A session is held in memory up to this size; a longer one goes on in a
// scratch file, so that a session of any size is purged whole with memory
// flat. Only the thread that decides the sessions keeps them.
constexpr size_t held_in_memory = 4 << 20;

constexpr int to_kept = 1;
constexpr int to_trash = 2;

void show_bytes(std::string_view bytes)
{
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    note_written(1, bytes);
}

void file_bytes(out_stream *f, std::string_view bytes)
{
    if (f != nullptr)
        out_bytes(f, bytes);
}

int wait_for_key()
{
    while (!kbhit()) {
    }
    return getch();
}

} // namespace

session_purge::~session_purge()
{
    if (spill != nullptr)
        fclose(spill);
}

// Beside the kept log when it is a regular file, as its bytes go there;
// else, or when that fails, in the system's temporary folder.
bool session_purge::open_spill()
{
    std::vector<std::string> dirs;
    if (telixuse_new && !telixuse_new->target.empty())
        dirs.push_back(folder_of(telixuse_new->target));
    std::string tmp = temporary_folder();
    if (!tmp.empty())
        dirs.push_back(tmp);
    for (const std::string &dir : dirs) {
        if ((spill = create_scratch_file(dir)) != nullptr) {
            spill_dir = dir;
            return true;
        }
    }
    report("\nCannot create a temporary file for a long session");
    return false;
}

// Moves what the buffer holds, and then bytes, to the scratch file.
bool session_purge::spill_session(std::string_view bytes)
{
    sess &p = sess1;
    if (spill_broken)
        return false;
    if (spill == nullptr && !open_spill()) {
        spill_broken = true;
        return false;
    }
    if (fwrite(p.lines.data(), 1, p.lines.size(), spill) != p.lines.size() ||
        fwrite(bytes.data(), 1, bytes.size(), spill) != bytes.size()) {
        report("\nCannot write a temporary file in %s", spill_dir.c_str());
        spill_broken = true;
        return false;
    }
    free_sess(p);
    return true;
}

// Writes what the scratch file holds of the current session to write_out.
template <class F>
bool session_purge::replay_spill(F write_out)
{
    if (spill == nullptr)
        return true;
    if (fflush(spill) != 0 || fseek(spill, 0, SEEK_SET) != 0)
        return false;
    std::string block(1 << 16, '\0');
    size_t n;
    while ((n = fread(block.data(), 1, block.size(), spill)) > 0)
        write_out(std::string_view(block.data(), n));
    bool ok = ferror(spill) == 0;
    fseek(spill, 0, SEEK_END);
    return ok;
}

void session_purge::keep_in_session(std::string_view bytes, bool closing_line)
{
    if (!do_purge)
        return;
    if (closing_line) {
        file_sess_rest(bytes);
        return;
    }
    sess &p = sess1;
    if (p.lines.empty() && spill == nullptr)
        first_date.assign(bytes.substr(0, bytes.find_first_of(" \t\r\n")).substr(0, 10));
    if (p.lines.size() + bytes.size() > held_in_memory) {
        if (!spill_session(bytes))
            purge_failed = 1;
        return;
    }
    if (add_sess(p, bytes) != 0) {
        report("\nError 11 : Not enough memory in allocating line in sess1");
        report("\n           Data might be truncated");
        // Nothing is truncated as long as the session can go on in a file.
        if (!spill_session(bytes))
            purge_failed = 1;
    }
}

// The current session, its first bytes from the scratch file when it
// outgrew memory, shown or written whole.
void session_purge::disp_current_session()
{
    if (!replay_spill(show_bytes))
        purge_failed = 1;
    disp_sess(sess1);
}

void session_purge::file_current_session(out_stream *f)
{
    if (!replay_spill([f](std::string_view b) { file_bytes(f, b); })) {
        report("\nCannot read a temporary file in %s", spill_dir.c_str());
        purge_failed = 1;
    }
    file_sess(f, sess1);
}

void disp_sess(const sess &p)
{
    show_bytes(p.lines);
}

void file_sess(out_stream *f, const sess &p)
{
    file_bytes(f, p.lines);
}

out_stream *session_purge::purge_file(int to) const
{
    return to == to_kept ? telixuse_new.get() : to == to_trash ? telix_trash.get() : nullptr;
}

// Shows the current session to a person at a terminal: a screenful at a
// time, with a key for the rest, and in the terminal's characters when it
// speaks UTF-8 (the files keep the log's bytes).
void session_purge::show_session()
{
    const bool utf8 = terminal_speaks_utf8();
    const int page = screen_lines() - 3;
    int shown = 0;
    std::string pending; // a line not yet ended
    auto show_line = [&](std::string_view line) {
        if (shown == page) {
            fputs("-- more: any key --", stdout);
            fflush(stdout);
            wait_for_key();
            fputs("\r\033[K", stdout);
            shown = 0;
        }
        if (utf8) {
            std::string text;
            append_cp437_as_utf8(text, line);
            fwrite(text.data(), 1, text.size(), stdout);
        } else {
            fwrite(line.data(), 1, line.size(), stdout);
        }
        shown++;
    };
    auto show = [&](std::string_view bytes) {
        size_t nl;
        while ((nl = bytes.find('\n')) != std::string_view::npos) {
            pending.append(bytes.substr(0, nl + 1));
            show_line(pending);
            pending.clear();
            bytes.remove_prefix(nl + 1);
        }
        pending.append(bytes);
    };
    if (!replay_spill(show))
        purge_failed = 1;
    show(sess1.lines);
    if (!pending.empty())
        show_line(pending);
    note_written(1, "\n");
}

void session_purge::file_sess_rest(std::string_view bytes)
{
    if (do_purge && !bytes.empty())
        file_bytes(purge_file(closed_to), bytes);
}

void session_purge::session_closed(int a_purger)
{
    interpret_session(a_purger);
    initialize_session();
}

void session_purge::interpret_session(int a_purger)
{
    if (!do_purge)
        return;
    if (do_manual_purge) {
        const bool person = on_terminal();
        session_number++;
        if (person)
            show_session();
        else
            disp_current_session();
        void_kb_buffer();
        if (person)
            printf("\nSession %lu (%s):", session_number, first_date.c_str());
        printf("\nKeep lines [Y/n] ? (Default : yes)\n");
        note_written(1, "\n");
        fflush(stdout);
        int key = wait_for_key();
        closed_to = key == 'n' || key == 'N' ? to_trash : to_kept;
        file_current_session(purge_file(closed_to));
        clrscr();
        (closed_to == to_kept ? sessions_kept : sessions_trashed)++;
        if (person) {
            printf("Session %lu: %s\n", session_number,
                   closed_to == to_kept ? "kept" : "to the trash");
            note_written(1, "\n");
        }
    } else {
        closed_to = a_purger == 0 ? to_kept : to_trash;
        file_current_session(purge_file(closed_to));
    }
}

void session_purge::initialize_session()
{
    my_freemem();
    drop_held_session();
}

void session_purge::drop_held_session()
{
    free_sess(sess1);
    if (spill != nullptr) {
        fclose(spill);
        spill = nullptr;
    }
}

held_session session_purge::session_held()
{
    held_session h;
    uint64_t others = 0; // bytes that are no line end
    char last = '\n', before_last = '\n';
    auto look = [&](std::string_view bytes) {
        for (char c : bytes) {
            h.line_ends += c == '\n';
            others += c != '\n' && c != '\r';
            before_last = last;
            last = c;
        }
    };
    replay_spill(look);
    look(sess1.lines);
    // A last ^Z after a line end, the end-of-file mark of DOS, is no line.
    h.ends_line = last == '\n' || (last == '\x1a' && before_last == '\n');
    h.blank = others == 0 || (others == 1 && last == '\x1a');
    return h;
}

int session_purge::end_purge()
{
    if (do_manual_purge && session_number > 0 && on_terminal()) {
        printf("\n%lu sessions kept, %lu to the trash\n", sessions_kept, sessions_trashed);
        note_written(1, "\n");
    }
    session_number = sessions_kept = sessions_trashed = 0;
    if (spill != nullptr)
        fclose(spill);
    spill = nullptr;
    spill_broken = false;
    int failed = purge_failed;
    purge_failed = 0;
    return failed;
}

std::string freemem_text(unsigned long free_bytes)
{
    char text[40];
    snprintf(text, sizeof text, "%lu         \n", free_bytes);
    return text;
}

void session_purge::my_freemem() const
{
    if (!testmem)
        return;
    // Where standard output is an output, the figure goes to the error
    // stream, and in no place of the screen.
    if (own_text_stream() == stdout)
        gotoxy(50, 1);
    say(freemem_text(coreleft()));
}
