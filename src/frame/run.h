// The whole run over the log: open the log and the outputs, choose how to
// scan, hand every connection to the outputs, close them and put them in
// place only when everything went well.
#pragma once

// Reads the whole log (inifile, or TELIX.USE) and writes the outputs the run
// settings ask for. Returns 0 when all went well, 1 when the log cannot be
// opened (nothing else is opened then), 2 when an output could not be opened
// or written, standard output could not be written, or the log could not be
// read to its end.
int use_usage_file(const char *inifile);

// Puts every piece of run state back as a new process has it: the scanner's
// state, the statistics, the tariff, the opened-file records, the settings
// and the way of scanning.
void reset_run_state();
