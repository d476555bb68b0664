// korven as one command, for the command line and the browser alike.
#pragma once

#include "frame/run.h"

// run_korven: the whole run of the arguments (argv[0] is the program's
// name): the help or the version when asked, else the switches read, the
// tariff loaded, the log read and the outputs written and committed, and
// "Done" said. Returns 0, 2 when the command line cannot be done as written
// (nothing is read or written), or -1 (status 255) when the run failed; the
// messages are given. extras: what a caller adds to the run.
int run_korven(int argc, char **argv, const run_extras &extras = run_extras());
