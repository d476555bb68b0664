// The handler of the signals that end a run: it undoes what the units
// registered, then lets the signal end the process as it would have.
#include "bytes/interrupt.h"

#include <signal.h>

namespace {

constexpr int max_undos = 4;
void (*undos[max_undos])();
volatile sig_atomic_t undo_count = 0;

#if defined(_WIN32)
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif

void undo_and_die(int sig)
{
    for (int i = 0; i < undo_count; i++)
        undos[i]();
    signal(sig, SIG_DFL);
    raise(sig);
}

#if defined(_WIN32)
void install_handlers()
{
    for (int sig : ending_signals)
        if (signal(sig, undo_and_die) == SIG_IGN)
            signal(sig, SIG_IGN);
}
#else
void install_handlers()
{
    struct sigaction act = {};
    act.sa_handler = undo_and_die;
    sigemptyset(&act.sa_mask);
    for (int sig : ending_signals)
        sigaddset(&act.sa_mask, sig);
    for (int sig : ending_signals) {
        struct sigaction old;
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &act, nullptr);
    }
}
#endif

} // namespace

void on_interrupt(void (*undo)())
{
    for (int i = 0; i < undo_count; i++)
        if (undos[i] == undo)
            return;
    if (undo_count == max_undos)
        return;
    if (undo_count == 0)
        install_handlers();
    undos[undo_count] = undo;
    undo_count = undo_count + 1;
}
