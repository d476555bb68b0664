// The run settings and the switches that set them: one table of switches,
// each with its DOS letter and its long option, read by the command line
// and by the usage text alike.
#include "frame/command_line.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes/cp437.h"
#include "bytes/file_identity.h"
#include "bytes/terminal_lines.h"
#include "clock/day.h"
#include "bytes/report.h"
#include "outputs/csv.h"
#include "outputs/json.h"
#include "outputs/listing.h"
#include "outputs/page.h"
#include "outputs/statistics.h"
#include "outputs/summary_report.h"

namespace {

// The pound sign of code page 437, which DOS users type for the tariff
// switch, and the same sign in UTF-8.
constexpr unsigned char pound_cp437 = 0x9C;
constexpr unsigned char utf8_pound[2] = {0xC2, 0xA3};

} // namespace

constexpr switch_row switch_rows[] = {
    {.letter = 'U', .long_name = "log", .value = takes::name, .name = &run_settings::nusage,
     .spelt = "/Uname", .what = "usage log to read", .default_name = "TELIX.USE"},
    {.letter = '$', .long_name = "tariff", .value = takes::name, .name = &run_settings::npay_file,
     .spelt = "/$name", .what = "tariff file, or /\xc2\xa3name", .default_name = "KORVEN.PAY"},
    {.letter = 'T', .long_name = "listing", .value = takes::name, .name = &run_settings::ntelecom,
     .on = &run_settings::do_telecom, .spelt = "/Tname", .what = "call-cost listing to write",
     .default_name = "KORVEN.TLC", .label = "listing", .opened = 1,
     .feeds = output_feeds::records, .make = &listing_output},
    {.letter = 'S', .long_name = "stats", .value = takes::name, .name = &run_settings::nstat_file,
     .on = &run_settings::do_statistics, .spelt = "/Sname", .what = "statistics file to write",
     .default_name = "KORVEN.STT", .label = "statistics", .opened = 4,
     .feeds = output_feeds::records, .make = &statistics_output},
    {.letter = 'P', .long_name = "kept", .value = takes::name, .name = &run_settings::ntelixuse_new,
     .on = &run_settings::do_purge, .spelt = "/Pname", .what = "purge: kept sessions to",
     .default_name = "KORVEN.USE", .label = "kept", .opened = 2, .feeds = output_feeds::kept},
    {.letter = 'D', .long_name = "trash", .value = takes::name, .name = &run_settings::ntelix_trash,
     .on = &run_settings::do_purge, .spelt = "/Dname", .what = "purge: dropped sessions to",
     .default_name = "KORVEN.TRS", .label = "trash", .opened = 3, .feeds = output_feeds::trash},
    {.letter = 'M', .long_name = "ask", .on = &run_settings::do_manual_purge,
     .also_on = &run_settings::do_purge, .spelt = "/M", .what = "purge, asking session by session"},
    {.letter = 'x', .long_name = "memory", .on = &run_settings::testmem, .spelt = "/x",
     .what = "show the free memory after each session"},
    {.letter = 'C', .long_name = "csv", .value = takes::optional_name, .only_as_switch = true,
     .name = &run_settings::ncsv, .on = &run_settings::do_csv, .spelt = "/Cname",
     .what = "every connection as CSV", .default_name = "KORVEN.CSV", .label = "csv", .opened = 5,
     .feeds = output_feeds::records, .make = &csv_output},
    {.letter = 'J', .long_name = "json", .value = takes::optional_name, .only_as_switch = true,
     .name = &run_settings::njson, .on = &run_settings::do_json, .spelt = "/Jname",
     .what = "every connection as JSON", .default_name = "KORVEN.JSON", .label = "json",
     .opened = 6, .feeds = output_feeds::records, .make = &json_output},
    {.letter = 'R', .long_name = "report", .value = takes::optional_name, .only_as_switch = true,
     .name = &run_settings::nreport, .on = &run_settings::do_report, .spelt = "/Rname",
     .what = "summary report to write", .default_name = "KORVEN.RPT", .label = "report",
     .opened = 7, .feeds = output_feeds::records, .make = &summary_report_output},
    {.letter = 'W', .long_name = "page", .value = takes::optional_name, .only_as_switch = true,
     .name = &run_settings::npage, .on = &run_settings::do_page, .spelt = "/Wname",
     .what = "the report as a page (HTML)", .default_name = "KORVEN.HTML", .label = "page",
     .opened = 8, .feeds = output_feeds::records, .make = &page_output},
    {.letter = 'F', .long_name = "from", .value = takes::day, .only_as_switch = true,
     .day = &run_settings::first_given, .spelt = "/Fday",
     .what = "first day taken, YY-MM-DD or YYYY-MM-DD"},
    {.letter = 'L', .long_name = "to", .value = takes::day, .only_as_switch = true,
     .day = &run_settings::last_given, .spelt = "/Lday",
     .what = "last day taken (both days included)"},
    {.letter = 'V', .long_name = "check", .only_as_switch = true, .on = &run_settings::do_check,
     .spelt = "/V", .what = "check the log and tariff: a warning for each fault"},
};

const std::span<const switch_row> switches(switch_rows);

namespace {

// The storage of the outputs' temporaries, a slot an output of the table:
// fixed, as a signal handler reads it, and counted here when compiled, so
// that a new output's row brings its slot.
constexpr size_t output_rows()
{
    size_t n = 0;
    for (const switch_row &row : switch_rows)
        n += row.opened != 0 ? 1 : 0;
    return n;
}
temp_slot output_temporaries[output_rows()];

} // namespace

std::span<temp_slot> temporary_slots()
{
    return output_temporaries;
}

namespace {

// The long options that are no switch of the table, answered before.
constexpr const char *answered_first[] = {"help", "version"};

const char usage_head[] =
    "korven " KORVEN_VERSION ": call costs, statistics and purge of a Telix usage log\n"
    "\n"
    "korven reads the usage log Telix writes and, in one pass, lists every call\n"
    "with its price, counts the time and the files per system called, and on\n"
    "request sorts every session into a kept log or a trash file. A call is\n"
    "priced by the first tariff line whose dialling prefix matches its number\n"
    "and whose band of the day holds its start. An example tariff is installed\n"
    "in share/doc/korven/examples.\n"
    "\n"
    "usage: korven [SWITCH or OPTION]... [LOG]...\n"
    "\n";

const char usage_after[] =
    "\n"
    "A DOS switch is its letter and the name right after it (/Tcalls.lst); a long\n"
    "option takes its value after '=' or as the next argument (--listing calls.lst),\n"
    "but --csv, --json, --report and --page only after '='. A Unix shell reads\n"
    "$NAME in /$NAME: write '/$NAME' in quotes, /\xc2\xa3NAME or --tariff=NAME.\n"
    "A LOG is a usage log to read, named as it is (1994.use, /mnt/old/TELIX.USE, -\n"
    "for standard input, any name after --); one that cannot be read stops the run.\n"
    "Several LOGs (copies from backups) are read as one history, each session once.\n"
    "\n"
    "Exit status: 0 when every file was read and written, 2 when the command line\n"
    "cannot be done as written, 255 when the usage log cannot be opened or an output\n"
    "cannot be written.\n";

// text and blanks after it up to width characters (a UTF-8 character of
// several bytes counts once).
std::string padded(std::string_view text, size_t width)
{
    size_t characters = utf8_characters(text);
    return std::string(text) + std::string(width > characters ? width - characters : 0, ' ');
}

// A switch's long option as the usage text writes it.
std::string option_of(const switch_row &s)
{
    std::string option = std::string("--") + s.long_name;
    if (s.value == takes::name)
        option += "=FILE";
    else if (s.value == takes::optional_name)
        option += "[=FILE]";
    else if (s.value == takes::day)
        option += "=DAY";
    return option;
}

// The usage text: its head, a line for each switch of the table and one for
// help, its tail. Each column is as wide as its longest entry and a blank,
// rounded up to four; the description takes what is left of 79 columns
// beside the longest "(default NAME)", so that every line fits.
std::string usage_text()
{
    constexpr size_t line = 79;
    const char *help_spelt = "/?", *help_option = "--help";
    size_t spelt = utf8_characters(help_spelt), option = utf8_characters(help_option), after = 0;
    for (const switch_row &s : switches) {
        spelt = std::max(spelt, utf8_characters(s.spelt));
        option = std::max(option, utf8_characters(option_of(s)));
        if (s.default_name != nullptr)
            after = std::max(after, utf8_characters(s.default_name) + 11);
    }
    auto column = [](size_t longest) { return (longest + 1 + 3) / 4 * 4; };
    spelt = column(spelt);
    option = column(option);
    size_t what = line - (2 + spelt + 1 + option + 1) - after;
    std::string text = usage_head;
    for (const switch_row &s : switches) {
        text += "  " + padded(s.spelt, spelt) + " " + padded(option_of(s), option) + " ";
        if (s.default_name != nullptr)
            text += padded(s.what, what) + " (default " + s.default_name + ")\n";
        else
            text += std::string(s.what) + "\n";
    }
    text += "  " + padded(help_spelt, spelt) + " " + padded(help_option, option) +
            " this text; --version gives the version\n";
    return text + usage_after;
}

// The spellings that ask for help, exactly these.
bool is_help(const char *arg)
{
    for (const char *help : {"/?", "-?", "/h", "/H", "-h", "-H", "--help"})
        if (strcmp(arg, help) == 0)
            return true;
    return false;
}

// The switches that only act in an argument that begins with '/' or '-'.
bool is_switch(const char *arg)
{
    return arg[0] == '/' || arg[0] == '-';
}

// Adds a message to what the reading of the arguments says, formatted as
// by printf: the caller says it, or keeps silent.
void say(std::string &said, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(std::string &said, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(text.data(), text.size(), fmt, again);
        text.resize(static_cast<size_t>(n));
        said += text;
    }
    va_end(again);
}

// An argument korven would otherwise pass over in silence is named, with
// what the user may have meant; "ignored" when the run goes on without it.
void report_unknown(std::string &said, const char *arg, const std::string &instead = {},
                    bool ignored = true)
{
    const char *after = ignored ? " ignored" : "";
    if (instead.empty())
        say(said, "\nUnknown switch %s%s", arg, after);
    else
        say(said, "\nUnknown switch %s%s (%s?)", arg, after, instead.c_str());
}

// A usage error at argument at: said, and counted, so that the run does
// nothing else.
void usage_error(run_settings &to, int at)
{
    if (to.usage_errors++ == 0)
        to.first_usage_error = at;
}

// A long option that is no option of korven's (or one dash short of one):
// a usage error, with the option nearest to it. Long options are never
// abbreviated, so that a new one never changes what an old command meant.
void unknown_option(run_settings &to, std::string &said, const char *arg, int at,
                    const std::string &instead)
{
    report_unknown(said, arg, instead, false);
    usage_error(to, at);
}

// What the usage text writes after a long option that takes a value.
const char *value_word(const switch_row &row)
{
    return row.value == takes::day ? "DAY" : "FILE";
}

// How many letters to change, add, remove or swap to make a into b (the
// optimal string alignment distance).
size_t distance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        for (size_t j = 1; j <= b.size(); j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The long option nearest to word, when one is at most two letters away.
std::string nearest_option(std::string_view word)
{
    std::string best;
    size_t best_distance = 3;
    auto consider = [&](const char *name) {
        size_t d = distance(word, name);
        if (d < best_distance) {
            best_distance = d;
            best = std::string("--") + name;
        }
    };
    for (const switch_row &s : switches)
        consider(s.long_name);
    for (const char *name : answered_first)
        consider(name);
    return best;
}

// True when word is a long option's whole name: its own nearest.
bool is_long_name(std::string_view word)
{
    return nearest_option(word) == "--" + std::string(word);
}

// The row of the switch whose letter follows the '/' of arg, or null.
const switch_row *row_of_letter(const char *arg)
{
    unsigned char c = static_cast<unsigned char>(arg[1]);
    if (c == pound_cp437 ||
        (c == utf8_pound[0] && static_cast<unsigned char>(arg[2]) == utf8_pound[1]))
        c = '$';
    for (const switch_row &s : switches) {
        if (s.letter == c)
            return &s;
        if (s.letter != 'x' && c >= 'a' && c <= 'z' && s.letter == c - 'a' + 'A')
            return &s;
    }
    return nullptr;
}

// Where the value of a DOS switch starts: after its letter, or after both
// bytes of the pound sign as today's terminals send it.
const char *value_of_switch(const char *arg)
{
    return static_cast<unsigned char>(arg[1]) == utf8_pound[0] ? arg + 3 : arg + 2;
}

// Sets what row sets in to, with value (null for none: the default name).
// A switch given again takes the later value.
void apply(run_settings &to, const switch_row &row, const char *value, int at,
           bool long_form = false)
{
    // The later of a DOS switch and its long option wins, and with it its
    // reading of the name.
    if (row.name != nullptr) {
        std::erase(to.long_named, row.name);
        if (long_form)
            to.long_named.push_back(row.name);
    }
    switch (row.value) {
    case takes::nothing:
        break;
    case takes::name:
        to.*row.name = value != nullptr ? value : "";
        break;
    case takes::optional_name:
        if (value == nullptr || value[0] == '\0')
            (to.*row.name).reset();
        else
            to.*row.name = value;
        break;
    case takes::day:
        to.*row.day = {true, at, value != nullptr ? value : ""};
        break;
    }
    if (row.on != nullptr)
        to.*row.on = 1;
    if (row.also_on != nullptr)
        to.*row.also_on = 1;
}

// The shell's $: /$NAME, /$NAME.PAY and /$HOME/rates.pay reach korven as
// "/", "/.PAY" and "//rates.pay" from a Unix shell.
bool looks_expanded(const char *arg)
{
    return strcmp(arg, "/") == 0 || strncmp(arg, "/.", 2) == 0 || strncmp(arg, "//", 2) == 0;
}

// A DOS switch (or a bare word, read as one).
void interpret_switch(run_settings &to, std::string &said, const char *arg, int at)
{
    // A lone first byte of the pound sign is none, nor is its second alone.
    const switch_row *row = row_of_letter(arg);
    if (row == nullptr || (row->only_as_switch && !is_switch(arg))) {
        report_unknown(said, arg);
        if (looks_expanded(arg))
            say(said, "\nA Unix shell reads $NAME in /$NAME as a variable: write '/$NAME' in quotes, "
                   "/\xc2\xa3NAME or --tariff=NAME");
        return;
    }
    apply(to, *row, row->value == takes::nothing ? nullptr : value_of_switch(arg), at);
}

// A long option, "--name=value" or "--name" and maybe its value next.
// Returns how many arguments after it it took.
int interpret_long_option(run_settings &to, std::string &said, int argc, char **argv, int i)
{
    const char *arg = argv[i];
    std::string_view body(arg + 2);
    size_t eq = body.find('=');
    std::string_view word = body.substr(0, eq);
    const switch_row *row = nullptr;
    for (const switch_row &s : switches)
        if (word == s.long_name)
            row = &s;
    if (row == nullptr) {
        unknown_option(to, said, arg, i, nearest_option(word));
        return 0;
    }
    if (row->value == takes::nothing && eq != std::string_view::npos) {
        say(said, "\nOption --%s takes no value: --%s", row->long_name, row->long_name);
        usage_error(to, i);
        return 0;
    }
    // A file or a day the option must have: after '=', or next.
    const bool needs_value = row->value == takes::name || row->value == takes::day;
    if (needs_value && (eq != std::string_view::npos ? arg[2 + eq + 1] == '\0' : i + 1 >= argc)) {
        say(said, "\nOption --%s needs a value: --%s=%s", row->long_name, row->long_name,
            value_word(*row));
        usage_error(to, i);
        return 0;
    }
    if (eq != std::string_view::npos) {
        apply(to, *row, arg + 2 + eq + 1, i, true);
        if (row->day != nullptr)
            (to.*row->day).long_form = true;
        return 0;
    }
    switch (row->value) {
    case takes::nothing:
        apply(to, *row, nullptr, i);
        return 0;
    case takes::optional_name:
        // A value only after '=': a bare word next is not this option's,
        // and is no switch either.
        apply(to, *row, nullptr, i);
        if (i + 1 < argc && !is_switch(argv[i + 1]) && argv[i + 1][0] != '\0') {
            say(said, "\nWrite --%s=%s to name the file", row->long_name, argv[i + 1]);
            usage_error(to, i + 1);
            return 1;
        }
        return 0;
    default:
        apply(to, *row, argv[i + 1], i, true);
        if (row->day != nullptr)
            (to.*row->day).long_form = true;
        return 1;
    }
}

} // namespace

namespace {

// A word names a usage log, as a Unix user means it: an argument that is
// no switch (it begins with neither '/' nor '-', and is not empty), "-"
// for standard input, or an argument that begins with '/' and as a whole
// names a file that is there and no folder (an absolute path: a DOS switch
// such as /T/dev/null names no file as a whole). A spelling of help is
// never one.
bool is_word(const char *arg)
{
    if (arg[0] == '\0' || is_help(arg))
        return false;
    if (strcmp(arg, "-") == 0)
        return true;
    if (arg[0] == '/') {
        file_kind kind = kind_of(arg);
        return kind == file_kind::regular || kind == file_kind::special;
    }
    return arg[0] != '-';
}

} // namespace

run_settings read_arguments(int argc, char **argv, std::string &said)
{
    run_settings to;

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--") == 0) {
            // What follows "--" is no option: every argument is a word,
            // even one that begins with '-' or '/'.
            for (int k = i + 1; k < argc; k++)
                to.words.push_back(argv[k]);
            break;
        }
        if (is_word(arg)) {
            to.words.push_back(arg);
            continue;
        }
        if (arg[0] == '-' && arg[1] == '-') {
            if (is_help(arg) || strcmp(arg, "--version") == 0)
                continue;
            i += interpret_long_option(to, said, argc, argv, i);
            continue;
        }
        // One dash before a long option's whole name is a typo of two, not
        // a DOS switch with a dash (-tariff=x would name the listing).
        if (arg[0] == '-') {
            std::string_view word(arg + 1);
            word = word.substr(0, word.find('='));
            if (word.size() > 1 && is_long_name(word)) {
                unknown_option(to, said, arg, i, "--" + std::string(word));
                continue;
            }
        }
        if (arg[0] != '/')
            say(said, "\nOnly commands (/) might precede tokens (%s) ", arg);
        if (arg[0] == '\0')
            continue;
        interpret_switch(to, said, arg, i);
    }
    return to;
}

run_settings interpret_argcargv(int argc, char **argv)
{
    std::string said;
    run_settings to = read_arguments(argc, argv, said);
    if (!said.empty())
        report("%s", said.c_str());
    return to;
}

int answer_help(int argc, char **argv, int stop_at)
{
    // After "--" every argument is a log's name, whatever its spelling.
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0 && (stop_at == 0 || i < stop_at);
         i++) {
        if (is_help(argv[i])) {
            std::string text = usage_text();
            fputs(text.c_str(), stdout);
            note_written(1, "\n");
            return 1;
        }
        if (strcmp(argv[i], "--version") == 0) {
            fputs("korven " KORVEN_VERSION "\n", stdout);
            note_written(1, "\n");
            return 1;
        }
    }
    return 0;
}

int check_day_range(run_settings &settings)
{
    int bad = 0;
    struct day_switch {
        const char *dos;
        const char *long_name;
        const given_day *given;
        std::optional<std::chrono::year_month_day> *day;
        // As it was typed: the DOS switch, or the long option.
        std::string spelt() const { return given->long_form ? long_name : dos; }
    };
    day_switch in_order[2] = {{"/F", "--from", &settings.first_given, &settings.days.first_day},
                              {"/L", "--to", &settings.last_given, &settings.days.last_day}};
    if (settings.last_given.at < settings.first_given.at)
        std::swap(in_order[0], in_order[1]);
    for (const day_switch &d : in_order) {
        if (!d.given->given)
            continue;
        std::chrono::year_month_day day;
        if (!read_day(d.given->text, day)) {
            report("\nNot a valid day for %s: \"%s\" (write YY-MM-DD or YYYY-MM-DD)",
                   d.spelt().c_str(), d.given->text.c_str());
            bad = 1;
        } else {
            *d.day = day;
        }
    }
    const day_range &r = settings.days;
    if (!bad && r.first_day && r.last_day && *r.last_day < *r.first_day) {
        auto typed = [](const day_switch &d) {
            return d.spelt() + (d.given->long_form ? "=" : "") + d.given->text;
        };
        const day_switch &first = in_order[0].day == &settings.days.first_day ? in_order[0]
                                                                              : in_order[1];
        const day_switch &last = &first == &in_order[0] ? in_order[1] : in_order[0];
        report("\nThe first day %s comes after the last day %s", typed(first).c_str(),
               typed(last).c_str());
        bad = 1;
    }
    return bad;
}
