// korven's entry in the browser: the command line's run, the share of the
// log read told to the page as it is read.
#include <cstdint>
#include <cstdio>

#include <sys/stat.h>

#include <emscripten.h>

#include "bytes/terminal_lines.h"
#include "frame/korven.h"

namespace {

// The page's Module.onProgress, when it has one.
EM_JS(void, tell_progress, (double bytes_read, double log_size), {
    if (Module["onProgress"])
        Module["onProgress"](bytes_read, log_size);
});

} // namespace

int main(int argc, char **argv)
{
    // A process started from a shell has the shell's mask for the modes of
    // new files; in the browser none has been set, and it masks all.
    umask(022);
    run_extras extras;
    extras.progress = [](uint64_t bytes_read, uint64_t log_size, void *) {
        tell_progress(static_cast<double>(bytes_read), static_cast<double>(log_size));
    };
    int status = run_korven(argc, argv, extras);
    end_terminal_lines();
    fflush(stdout);
    fflush(stderr);
    return status == 0 ? 0 : 255;
}
