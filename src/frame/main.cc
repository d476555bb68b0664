// korven's entry: clear the console, take the switches, load the tariff
// table, read the usage log, and say how it went.
#include <cstdio>
#include <new>

#include "bytes/file_system.h"
#include "bytes/interrupt.h"
#include "bytes/terminal_lines.h"
#include "console/console.h"
#include "frame/command_line.h"
#include "frame/run.h"
#include "mylib.h"
#include "settings/settings.h"
#include "tariff/tariff_file.h"

namespace {

int run_korven(int argc, char **argv)
{
    // Standard output closed at the start is no place to say how it went.
    if (open_standard_descriptors()) {
        report("\nStandard output is closed");
        return -1;
    }
    ignore_write_signals();
    binary_standard_streams();
    if (answer_help(argc, argv))
        return 0;
    clrscr();
    try {
        interpret_argcargv(argc, argv);
        if (check_day_range() != 0)
            return -1;
        if (open_pay_file(npay_file) != 0)
            return -1;
        if (use_usage_file(nusage) != 0)
            return -1;
    } catch (const std::bad_alloc &) {
        // Whatever ran out of memory, on whichever thread: nothing is
        // replaced, and nothing is left behind.
        report("\nNot enough memory");
        abandon_outputs();
        return -1;
    }
    printf("\nDone\n");
    note_written(1, "\n");
    // "Done" that cannot be written is a run that cannot say it went well,
    // although its outputs are in place by now.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        report("\nCannot write standard output");
        return -1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int status = run_korven(argc, program_arguments(argc, argv));
    end_terminal_lines();
    return status;
}
