// The purge.
#include "usage_log/session.h"

#include <cstdio>

#include "console/console.h"
#include "settings/settings.h"
#include "usage_log/scanner_state.h"

std::unique_ptr<out_stream> telixuse_new;
std::unique_ptr<out_stream> telix_trash;

per_thread bool scanning_ahead = false;

void keep_in_session(std::string_view bytes)
{
    if (do_purge && add_sess(scan.sess1, bytes) != 0) {
        report("\nError 11 : Not enough memory in allocating line in sess1");
        report("\n           Data might be truncated");
    }
}

void disp_sess(const sess &p)
{
    fwrite(p.lines.data(), 1, p.lines.size(), stdout);
}

void file_sess(out_stream *f, const sess &p)
{
    if (f != nullptr)
        out_bytes(f, p.lines);
}

void interpret_session()
{
    if (!do_purge || scanning_ahead)
        return;
    if (do_manual_purge) {
        disp_sess(scan.sess1);
        void_kb_buffer();
        printf("\nKeep lines [Y/n] ? (Default : yes)\n");
        fflush(stdout);
        while (!kbhit()) {
        }
        int key = getch();
        if (key == 'n' || key == 'N')
            file_sess(telix_trash.get(), scan.sess1);
        else
            file_sess(telixuse_new.get(), scan.sess1);
        clrscr();
    } else if (scan.a_purger == 0) {
        file_sess(telixuse_new.get(), scan.sess1);
    } else {
        file_sess(telix_trash.get(), scan.sess1);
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
