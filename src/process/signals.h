// What must happen when the run is broken off by a signal (Ctrl-C, SIGTERM,
// a closed terminal): each unit that leaves something behind registers how
// to undo it, and the signal still ends the run as it would have.
#pragma once

// Registers undo to run, in the signal handler, when a signal whose default
// action ends the process ends the run (on Windows SIGINT, SIGTERM, SIGBREAK
// or SIGABRT). undo may only make async-signal-safe calls. At most a few are
// kept; each is registered once.
void on_interrupt(void (*undo)());

// Makes SIGPIPE and SIGXFSZ make a write fail instead of ending the run.
void ignore_write_signals();

// Holds back the signals that end a run until release_signals: what must
// happen all at once (the outputs taking their names) happens whole. On
// Windows, where there is no signal mask, the handler waits for it.
void hold_signals();
void release_signals();
