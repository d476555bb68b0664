// The console operations of the DOS program, for today's terminals: clear
// the screen, place the cursor, wait for and read one key, drop keys typed
// ahead, and tell how much memory is left. Without a terminal the screen
// calls write nothing and keys come one line of standard input each, so
// answers can be piped in by a script.
#pragma once

// clrscr: clears the screen and puts the cursor top left, on a terminal only.
void clrscr();

// gotoxy: puts the cursor at column x, row y, both counted from 1, on a
// terminal only.
void gotoxy(int x, int y);

// kbhit: true when a key is waiting. On a terminal it waits a short while for one,
// so a loop around it does not spin; without a terminal an answer (a line,
// or the end of the input) is always there.
int kbhit();

// getch: reads one key without echo and without Enter. Without a terminal it is the
// first character of the next line of standard input; an empty line or the
// end of the input gives '\r', as the Enter key does.
int getch();

// void_kb_buffer: drops the keys typed before now, so they do not answer the next question.
// Without a terminal nothing is dropped.
void void_kb_buffer();

// coreleft: the number of bytes of memory still available, as the system
// reports it.
unsigned long coreleft();

// True when both standard input and standard output are a terminal: a
// person answers at the keyboard and reads the screen.
bool on_terminal();

// The number of lines the terminal shows (24 when it does not say).
int screen_lines();

// True when the terminal's locale writes UTF-8.
bool terminal_speaks_utf8();
