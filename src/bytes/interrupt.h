// What must happen when the run is broken off by a signal (Ctrl-C, SIGTERM,
// a closed terminal): each unit that leaves something behind registers how
// to undo it, and the signal still ends the run as it would have.
#pragma once

// Registers undo to run, in the signal handler, when SIGINT, SIGTERM, SIGHUP
// or SIGQUIT (on Windows SIGINT, SIGTERM or SIGBREAK) ends the run. undo may
// only make async-signal-safe calls. At most a few are kept; each is
// registered once.
void on_interrupt(void (*undo)());
