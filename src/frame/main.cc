// korven's entry: clear the console, take the switches, load the tariff
// table, read the usage log, and say how it went.
#include <cstdio>

#include "console/console.h"
#include "frame/command_line.h"
#include "frame/file_system.h"
#include "tariff/tariff_file.h"
#include "usage_log/scanner.h"

int main(int argc, char **argv)
{
    binary_standard_streams();
    if (answer_help(argc, argv))
        return 0;
    clrscr();
    interpret_argcargv(argc, argv);
    open_pay_file(npay_file);
    if (use_usage_file(nusage) != 0)
        return -1;
    printf("\nDone\n");
    return 0;
}
