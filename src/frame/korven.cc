// korven as one command: the switches taken, the console cleared for a
// dialogue, the tariff loaded, the log read, and how it went said; the same
// call for the command line and for the page that runs korven in a browser.
#include "frame/korven.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "bytes/standard_streams.h"
#include "bytes/output_file.h"
#include "bytes/report.h"
#include "console/console.h"
#include "frame/command_line.h"
#include "process/signals.h"
#include "tariff/tariff_file.h"

namespace {

// Standard output or the error stream that is the usage log or the tariff
// file would write korven's text into the user's own file. The switches are
// read once in silence for the names (the default names too, which a name
// that does not open falls back to), and for whether the run is a dialogue
// at the console (/M). 1 when refused, after the message (none when the
// error stream is that file).
int refuse_streams_into_inputs(int argc, char **argv, bool &dialogue, bool &checking,
                               int &first_usage_error)
{
    std::string unsaid;
    run_settings settings = read_arguments(argc, argv, unsaid);
    dialogue = settings.do_manual_purge != 0;
    checking = settings.do_check != 0;
    first_usage_error = settings.usage_errors > 0 ? settings.first_usage_error : 0;
    std::vector<std::string> inputs = {settings.nusage.value_or("TELIX.USE"), "TELIX.USE",
                                       settings.npay_file.value_or("KORVEN.PAY"), "KORVEN.PAY"};
    for (const std::string &word : settings.words)
        if (word != "-")
            inputs.push_back(word);
    for (const std::string &name : inputs) {
        if (is_file_of_descriptor(name.c_str(), 2))
            return 1;
        if (is_file_of_descriptor(name.c_str(), 1)) {
            report("\nRefusing to write standard output into %s", name.c_str());
            return 1;
        }
    }
    return 0;
}

// What the command line asks that cannot be done as written, after the
// switches' own messages: 1 after the message, else 0.
int refuse_command_line(const run_settings &settings)
{
    // The logs are named one way: /U, the DOS way, falls back to
    // TELIX.USE; a word is the file the user chose.
    if (!settings.words.empty() && settings.nusage) {
        report("\nName the logs either with /U or as words, not both");
        return 1;
    }
    // Standard input is one stream: it holds the log or the tariff.
    const bool log_on_input =
        (settings.words.size() == 1 && settings.words[0] == "-") ||
        (settings.named_by_long_option(&run_settings::nusage) && settings.nusage == "-");
    if (log_on_input && settings.named_by_long_option(&run_settings::npay_file) &&
        settings.npay_file == "-") {
        report("\nOnly one input can be standard input");
        return 1;
    }
    // An output named "-" by its long option is standard output: one
    // at most, and none while the questions of --ask are there.
    int on_output = 0;
    for (const switch_row &row : switches)
        if (row.opened != 0 && settings.*row.on != 0 && row.name != nullptr &&
            settings.named_by_long_option(row.name) && settings.*row.name == "-")
            on_output++;
    if (on_output > 1) {
        report("\nOnly one output can go to standard output");
        return 1;
    }
    if (on_output > 0 && settings.do_manual_purge) {
        report("\nWith --ask, no output can go to standard output");
        return 1;
    }
    return 0;
}

} // namespace

int run_korven(int argc, char **argv, const run_extras &extras)
{
    // Standard output closed at the start is no place to say how it went.
    unsigned closed = open_standard_descriptors();
    if (closed & 2u) {
        report("\nStandard output is closed");
        return -1;
    }
    ignore_write_signals();
    binary_standard_streams();
    try {
        bool dialogue = false, checking = false;
        int first_usage_error = 0;
        if (refuse_streams_into_inputs(argc, argv, dialogue, checking, first_usage_error) != 0)
            return -1;
        // The findings of the check are an output of the run, on the error
        // stream: closed, they would all be lost.
        if (checking && (closed & 4u))
            return -1;
        if (answer_help(argc, argv, first_usage_error))
            return 0;
        // Only a dialogue at the console wants the screen cleared, for the
        // sessions it shows; a plain run leaves the terminal as it is.
        if (dialogue)
            clrscr();
        run_settings settings = interpret_argcargv(argc, argv);
        // A command line that cannot be done as written does nothing: each
        // of its faults is said (a day that is none among them), then how
        // to find the right one, before anything is read or written.
        if (check_day_range(settings) != 0 || settings.usage_errors > 0) {
            report("\nTry 'korven --help'.");
            return 2;
        }
        if (refuse_command_line(settings) != 0)
            return 2;
        tariff_table pay;
        // The files of the run: no output may be one of them.
        opened_files files;
        if (open_pay_file(name_of(settings.npay_file), settings.do_check != 0, pay, files,
                          settings.named_by_long_option(&run_settings::npay_file)) != 0)
            return -1;
        if (use_usage_file(settings, pay, files, scan_choice(), extras) != 0)
            return -1;
    } catch (const std::bad_alloc &) {
        // Whatever ran out of memory, on whichever thread: nothing is
        // replaced, and nothing is left behind.
        report("\nNot enough memory");
        abandon_outputs();
        return -1;
    }
    say("\nDone\n");
    // "Done" that cannot be written is a run that cannot say it went well,
    // although its outputs are in place by now.
    if (fflush(own_text_stream()) != 0 || ferror(own_text_stream())) {
        report("\nCannot write standard output");
        return -1;
    }
    return 0;
}
