// The handler of the signals that end a run: it undoes what the units
// registered, then lets the signal end the process as it would have.
#include "process/signals.h"

#include <signal.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

constexpr int max_undos = 4;
// What the handler undoes: global, as a signal comes at any moment.
struct undo_list {
    void (*undo[max_undos])();
    volatile sig_atomic_t count = 0;
};
undo_list undos;

// Every signal whose default action ends the process. A fault (SIGSEGV
// and its kin) is left to the sanitizers in their builds, which report it.
#if defined(_WIN32)
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGBREAK, SIGABRT};
#else
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVEN_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVEN_SANITIZED
#endif
#endif
constexpr int ending_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT
#if defined(SIGPOLL)
    , SIGPOLL
#endif
#if defined(SIGPWR)
    , SIGPWR
#endif
#if defined(SIGSTKFLT)
    , SIGSTKFLT
#endif
#if !defined(KORVEN_SANITIZED)
    , SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP
#endif
};
#endif

#if defined(_WIN32)
volatile LONG holding = 0;
#endif

void undo_and_die(int sig)
{
#if defined(_WIN32)
    // The handler runs on a thread of its own: it waits for what is held.
    while (holding != 0)
        Sleep(10);
#endif
    for (int i = 0; i < undos.count; i++)
        undos.undo[i]();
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
// The ending signals, the real-time ones among them (their default action
// ends the process too; their numbers are known only at run time).
sigset_t ending_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals)
        sigaddset(&set, sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        sigaddset(&set, sig);
#endif
    return set;
}

void install_handlers()
{
    struct sigaction act = {};
    act.sa_handler = undo_and_die;
    act.sa_mask = ending_set();
    for (int sig = 1; sig < NSIG; sig++) {
        if (sigismember(&act.sa_mask, sig) != 1)
            continue;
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
    for (int i = 0; i < undos.count; i++)
        if (undos.undo[i] == undo)
            return;
    if (undos.count == max_undos)
        return;
    if (undos.count == 0)
        install_handlers();
    undos.undo[undos.count] = undo;
    undos.count = undos.count + 1;
}

void ignore_write_signals()
{
#if !defined(_WIN32)
    // A closed pipe or a file-size limit then makes the write fail, and the
    // failure is reported as every write error is.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

#if !defined(_WIN32)
// Blocks or unblocks every ending signal.
void mask_ending_signals(int how)
{
    sigset_t set = ending_set();
    pthread_sigmask(how, &set, nullptr);
}
#endif

} // namespace

void hold_signals()
{
#if defined(_WIN32)
    InterlockedExchange(&holding, 1);
#else
    mask_ending_signals(SIG_BLOCK);
#endif
}

void release_signals()
{
#if defined(_WIN32)
    InterlockedExchange(&holding, 0);
#else
    mask_ending_signals(SIG_UNBLOCK);
#endif
}
