// The DOS-style switches and the GNU-style long option beside each, as one
// table (switches), the run settings they fill, and the help and version
// texts made from the table.
#pragma once

#include <memory>
#include <span>

#include "bytes/output_file.h"
#include "settings/settings.h"
#include "usage_log/call_output.h"

// What a switch takes after its letter (or its long option after '=').
enum class takes {
    nothing,       // the letter is all: /Mx is /M
    name,          // a file name, maybe empty (/U alone: "Cannot open  file")
    optional_name, // a file name, or none for the default name (/C alone)
    day,           // a day, read by check_day_range
};

// What an output's switch feeds: the records of the connections (through
// the output it opens), or one of the purge's files.
enum class output_feeds { none, records, kept, trash };

// One switch: its DOS letter, its long option, what it takes and sets, its
// line of the usage text, and for an output its default name, what the
// run's facts call it, the order it is opened in, what it feeds and the
// output that takes its stream. Adding an output is one row here and the
// unit that writes it; everything that lists the outputs (the opening, the
// storage of their temporaries, the usage text, the completion's lists)
// comes from this table or is checked against it by a test.
struct switch_row {
    char letter = 0;                 // after '/', in either case, but 'x' only as it is
    const char *long_name = nullptr; // after "--"
    takes value = takes::nothing;
    // Acts only in an argument that begins with '/' or '-', so that a bare
    // word such as alpha.use does what it always did.
    bool only_as_switch = false;
    given_name run_settings::*name = nullptr; // the name it sets
    int run_settings::*on = nullptr;          // the settings it turns on
    int run_settings::*also_on = nullptr;
    given_day run_settings::*day = nullptr;
    const char *spelt = nullptr;        // as the usage text writes the switch
    const char *what = nullptr;         // and what it does
    const char *default_name = nullptr; // the file used without a name, or null
    const char *label = nullptr;        // an output as the run's facts name it
    int opened = 0; // an output's place in the order of opening, from 1; 0 for none
    output_feeds feeds = output_feeds::none;
    // The output that takes the records, handed its open stream.
    std::unique_ptr<call_output> (*make)(std::unique_ptr<out_stream>) = nullptr;
};

// The switches, in the order of the usage text.
extern const std::span<const switch_row> switches;

// The storage of the temporaries of the outputs of the table, a slot each.
std::span<temp_slot> temporary_slots();

// interpret_argcargv: the run's settings, from the arguments. A word (an
// argument that is no switch, "-", an absolute path that names a file, and
// every argument after "--") names a usage log. An argument that begins
// with '-' and is no long option is warned about and still read, but
// /C /J /R /W /F /L /V act only in one that begins with '/' or '-'; an
// unknown DOS switch is named and does nothing else; a switch given twice
// takes the later value, and a long option is the same setting as its
// switch. A long option takes its value after '=' or as the next argument
// (--csv, --json, --report and --page after '=' only); a wrong one (unknown,
// one dash short, without its value, with a value it does not take, a word
// after --csv) is a usage error, counted in usage_errors.
run_settings interpret_argcargv(int argc, char **argv);

// The same in silence: what the reading would say is added to said, for
// the caller to say or not (the switches are read once first for the names
// they give, before anything is said).
run_settings read_arguments(int argc, char **argv, std::string &said);

// Checks the days /F and /L gave, as they were given last, and sets the
// settings' range of days from them. Each value that names no day of the calendar,
// and a first day after the last, gets a message, in argument order.
// Returns 0, or 1 when any was refused: the run must not go on.
int check_day_range(run_settings &settings);

// When an argument before stop_at (the first usage error's place; 0 for
// none) asks for help (/?, -?, /h, /H, -h, -H, --help: exactly these) or
// the version (--version), prints it on standard output and returns 1;
// otherwise returns 0. Options are read left to right: help ends the run
// where it stands, and a usage error before it is the run's end instead.
int answer_help(int argc, char **argv, int stop_at = 0);
