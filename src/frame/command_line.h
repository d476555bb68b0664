// The run settings and the DOS-style switches that set them (/U /$ /T /S /P
// /D /M /x). The settings are plain globals read by every other unit.
#pragma once

extern int do_telecom;      // write the call-cost listing; always on
extern int do_statistics;   // collect and write the per-system statistics
extern int do_purge;        // sort every session into the kept log or the trash
extern int do_manual_purge; // ask the user session by session
extern int testmem;         // show the free memory after each session

// File names from the switches, null when not given (the default is used).
extern char *nusage;
extern char *npay_file;
extern char *ntelecom;
extern char *nstat_file;
extern char *ntelixuse_new;
extern char *ntelix_trash;

// A new heap copy of x without its first two characters ("/Tcalls.lst" gives
// "calls.lst"). x has at least two characters.
char *charcut(const char *x);

// Fills the run settings from the arguments. An argument that does not begin
// with '/' is warned about and still read; unknown switches do nothing; a
// switch given twice takes the later value.
void interpret_argcargv(int argc, char **argv);

// When an argument asks for help (/?, -?, --help) or the version (--version),
// prints it on standard output and returns 1; otherwise returns 0.
int answer_help(int argc, char **argv);
