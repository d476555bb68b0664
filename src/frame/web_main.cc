// korven's entry in the browser: the command line's run, the share of the
// log read told to the page as it is read, and, of several logs, what each
// held and how many of its sessions another log held too.
#include <cstdint>
#include <cstdio>

#include <sys/stat.h>

#include <emscripten.h>

#include "bytes/terminal_lines.h"
#include "frame/korven.h"
#include "usage_log/call_output.h"

namespace {

// The page's Module.onProgress, when it has one.
EM_JS(void, tell_progress, (double bytes_read, double log_size), {
    if (Module["onProgress"])
        Module["onProgress"](bytes_read, log_size);
});

// The page's Module.onLog, when it has one: one of several logs read.
EM_JS(void, tell_log, (const char *name, double bytes, double sessions, double left_out), {
    if (Module["onLog"])
        Module["onLog"](UTF8ToString(name), bytes, sessions, left_out);
});

// Tells the page, before the first record, what each of several logs held.
class logs_told : public call_output {
public:
    void begin(const run_facts &facts) override
    {
        for (const log_fact &log : facts.logs)
            tell_log(log.name.c_str(), static_cast<double>(log.bytes),
                     static_cast<double>(log.sessions), static_cast<double>(log.sessions_left_out));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // A process started from a shell has the shell's mask for the modes of
    // new files; in the browser none has been set, and it masks all.
    umask(022);
    run_extras extras;
    logs_told logs;
    extras.outputs.push_back(&logs);
    extras.progress = [](uint64_t bytes_read, uint64_t log_size, void *) {
        tell_progress(static_cast<double>(bytes_read), static_cast<double>(log_size));
    };
    int status = run_korven(argc, argv, extras);
    end_terminal_lines();
    fflush(stdout);
    fflush(stderr);
    return status == 0 ? 0 : 255;
}
