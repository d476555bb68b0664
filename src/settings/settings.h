// The run settings: what the run does and which files it names. The command
// line fills them once at the start; every other unit only reads them.
#pragma once

extern int do_telecom;      // write the call-cost listing; always on
extern int do_statistics;   // collect and write the per-system statistics
extern int do_purge;        // sort every session into the kept log or the trash
extern int do_manual_purge; // ask the user session by session
extern int testmem;         // show the free memory after each session

// File names from the switches (heap copies), null when not given: the
// default name is used then.
extern char *nusage;        // usage log, default TELIX.USE
extern char *npay_file;     // tariff file, default KORVEN.PAY
extern char *ntelecom;      // call-cost listing, default KORVEN.TLC
extern char *nstat_file;    // statistics, default KORVEN.STT
extern char *ntelixuse_new; // kept sessions, default KORVEN.USE
extern char *ntelix_trash;  // dropped sessions, default KORVEN.TRS

// Puts every setting back as a new process has it, releasing the names.
void settings_reset();
