// The DOS-style switches (/U /$ /T /S /P /D /M /x, /C /J /R /W /F /L /V),
// the GNU-style long option beside each (--log, --tariff, ...), the run
// settings they fill, and the help and version texts.
#pragma once

// Fills the run settings from the arguments. An argument that does not begin
// with '/' is warned about and still read, but /C /J /R /W /F /L /V act only
// in one that begins with '/' or '-'; an unknown switch is named and does
// nothing else; a switch given twice takes the later value, and a long
// option is the same setting as its switch. A long option takes its value
// after '=' or as the next argument (--csv, --json, --report and --page
// after '=' only); one dash before a long option's name, an unknown long
// option and what follows "--" are named and ignored.
void interpret_argcargv(int argc, char **argv);

// Checks the days /F and /L gave, as they were given last, and sets the
// range of days from them. Each value that names no day of the calendar,
// and a first day after the last, gets a message, in argument order.
// Returns 0, or 1 when any was refused: the run must not go on.
int check_day_range();

// When an argument asks for help (/?, -?, /h, /H, -h, -H, --help: exactly
// these) or the version (--version),
// prints it on standard output and returns 1; otherwise returns 0.
int answer_help(int argc, char **argv);
