// korven's entry: the command line's run, and the line end a terminal is
// left with.
#include "bytes/file_identity.h"
#include "bytes/terminal_lines.h"
#include "frame/korven.h"

int main(int argc, char **argv)
{
    char **args = program_arguments(argc, argv);
    int status = run_korven(argc, args);
    end_terminal_lines();
    return status;
}
