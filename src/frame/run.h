// The whole run over the log: open the log and the outputs, choose how to
// scan, hand every connection to the outputs, close them and put them in
// place only when everything went well.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes/opened_files.h"
#include "settings/settings.h"
#include "tariff/tariff_file.h"
#include "usage_log/call_output.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/scanner_state.h"

// What a caller may add to a run: outputs beside those the settings open
// (a test's, which records what it is handed), and a place for the
// scanner's state at the end of the log.
struct run_extras {
    std::vector<call_output *> outputs;
    scanner_state *end_state = nullptr;
    // Told, while the log is read, how many of its bytes have been read and
    // how many it has (0 when that cannot be known), with progress_context;
    // of several logs, of the stretches read of them all, after they are cut.
    void (*progress)(uint64_t bytes_read, uint64_t log_size, void *context) = nullptr;
    void *progress_context = nullptr;
};

// use_usage_file: reads the whole log (settings.nusage, or TELIX.USE) and
// writes the outputs the settings ask for, pricing with pay, scanning the
// log as how says, with what extras adds; files holds the run's files, the
// tariff among them, and takes the log's and the outputs'. Returns 0 when
// all went well, 1 when the log cannot be opened (nothing else is opened
// then), 2 when an
// output could not be opened or written, standard output could not be
// written, or the log could not be read to its end.
int use_usage_file(const run_settings &settings, const tariff_table &pay, opened_files &files,
                   const scan_choice &how = {}, const run_extras &extras = {});

// Puts the process-wide state a run leaves back as a new process has it:
// the signals held, and where standard output's text goes.
void reset_run_state();
