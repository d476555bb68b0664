// The run settings and the switches that set them.
#include "frame/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <string>
#include <utility>

#include "bytes/terminal_lines.h"
#include "clock/day.h"
#include "mylib.h"
#include "settings/settings.h"

namespace {

// The pound sign of code page 437, which DOS users type for the tariff
// switch, and the same sign in UTF-8.
constexpr unsigned char pound_cp437 = 0x9C;
constexpr unsigned char utf8_pound[2] = {0xC2, 0xA3};

const char usage_text[] =
    "korven " KORVEN_VERSION ": call costs, statistics and purge of a Telix usage log\n"
    "\n"
    "korven reads the usage log Telix writes and, in one pass, lists every call\n"
    "with its price, counts the time and the files per system called, and on\n"
    "request sorts every session into a kept log or a trash file. A call is\n"
    "priced by the first tariff line whose dialling prefix matches its number\n"
    "and whose band of the day holds its start. An example tariff is installed\n"
    "in share/doc/korven/examples.\n"
    "\n"
    "usage: korven [/Ulog] [/$tariff] [/Tlisting] [/Sstats] [/Pkept] [/Dtrash] [/M] [/x]\n"
    "              [/Ccsv] [/Jjson] [/Rreport] [/Wpage] [/Fday] [/Lday] [/V]\n"
    "\n"
    "  /Uname   usage log to read                 (default TELIX.USE)\n"
    "  /$name   tariff file to read, or /\xc2\xa3name    (default KORVEN.PAY)\n"
    "  /Tname   call-cost listing to write        (default KORVEN.TLC)\n"
    "  /Sname   statistics file to write          (default KORVEN.STT)\n"
    "  /Pname   purge: kept sessions to           (default KORVEN.USE)\n"
    "  /Dname   purge: dropped sessions to        (default KORVEN.TRS)\n"
    "  /M       purge, asking session by session\n"
    "  /x       show the free memory after each session\n"
    "  /Cname   every connection as CSV           (default KORVEN.CSV)\n"
    "  /Jname   every connection as JSON          (default KORVEN.JSON)\n"
    "  /Rname   summary report to write           (default KORVEN.RPT)\n"
    "  /Wname   the report as a page (HTML)       (default KORVEN.HTML)\n"
    "  /Fday    first day of the connections taken, YY-MM-DD or YYYY-MM-DD\n"
    "  /Lday    last day of the connections taken (both days included)\n"
    "  /V       check the log and tariff: a warning, with its line, for each fault\n"
    "\n"
    "Exit status: 0 when every file was read and written, 255 when the usage log\n"
    "cannot be opened or an output cannot be written.\n";

// The spellings that ask for help, exactly these.
bool is_help(const char *arg)
{
    for (const char *help : {"/?", "-?", "/h", "/H", "-h", "-H", "--help"})
        if (strcmp(arg, help) == 0)
            return true;
    return false;
}

// A new heap copy of x without its first two characters ("/Tcalls.lst" gives
// "calls.lst"). x has at least two characters.
char *charcut(const char *x)
{
    return dup_chaine(x + 2);
}

// A switch given again takes the later name; the earlier one is not needed.
void set_name(char *&setting, const char *arg)
{
    free(setting);
    setting = charcut(arg);
}

// The same for the export switches, where the letter alone means the
// default name, without any message.
void set_export_name(char *&setting, const char *arg)
{
    free(setting);
    setting = arg[2] == '\0' ? nullptr : charcut(arg);
}

// The switches that only act in an argument that begins with '/' or '-',
// so that a bare word such as alpha.use does what it always did.
bool is_switch(const char *arg)
{
    return arg[0] == '/' || arg[0] == '-';
}

// The values of /F and /L as given last, and where, for check_day_range.
struct day_switch {
    explicit day_switch(char l) : letter(l) {}
    char letter;
    bool given = false;
    int at = 0; // the argument's place
    std::string text;
};
day_switch first_switch('F'), last_switch('L');

// An argument korven would otherwise pass over in silence is named.
void report_unknown(const char *arg)
{
    report("\nUnknown switch %s ignored", arg);
}

void set_day(day_switch &d, const char *arg, int at)
{
    d.given = true;
    d.at = at;
    d.text = arg + 2;
}

} // namespace

void interpret_argcargv(int argc, char **argv)
{
    do_statistics = 1;
    do_purge = 0;
    do_manual_purge = 0;
    do_telecom = 1;

    for (int i = 1; i < argc; i++) {
        char *arg = dup_chaine(argv[i]);
        if (arg == nullptr)
            continue;
        if (arg[0] != '/')
            report("\nOnly commands (/) might precede tokens (%s) ", arg);
        if (arg[0] == '\0') {
            free(arg);
            continue;
        }
        switch (static_cast<unsigned char>(arg[1])) {
        case '$':
        case pound_cp437:
            set_name(npay_file, arg);
            break;
        case utf8_pound[0]:
            // The pound sign as today's terminals send it, two bytes long:
            // the name starts after both. A lone second byte is no pound
            // sign, nor is the first without it.
            if (static_cast<unsigned char>(arg[2]) == utf8_pound[1]) {
                free(npay_file);
                npay_file = dup_chaine(arg + 3);
            } else {
                report_unknown(arg);
            }
            break;
        case 'D':
        case 'd':
            set_name(ntelix_trash, arg);
            do_purge = 1;
            break;
        case 'M':
        case 'm':
            do_manual_purge = 1;
            do_purge = 1;
            break;
        case 'P':
        case 'p':
            set_name(ntelixuse_new, arg);
            do_purge = 1;
            break;
        case 'S':
        case 's':
            set_name(nstat_file, arg);
            do_statistics = 1;
            break;
        case 'T':
        case 't':
            set_name(ntelecom, arg);
            break;
        case 'U':
        case 'u':
            set_name(nusage, arg);
            break;
        case 'x':
            testmem = 1;
            break;
        case 'C':
        case 'c':
            if (is_switch(arg)) {
                set_export_name(ncsv, arg);
                do_csv = 1;
            } else {
                report_unknown(arg);
            }
            break;
        case 'J':
        case 'j':
            if (is_switch(arg)) {
                set_export_name(njson, arg);
                do_json = 1;
            } else {
                report_unknown(arg);
            }
            break;
        case 'R':
        case 'r':
            if (is_switch(arg)) {
                set_export_name(nreport, arg);
                do_report = 1;
            } else {
                report_unknown(arg);
            }
            break;
        case 'W':
        case 'w':
            if (is_switch(arg)) {
                set_export_name(npage, arg);
                do_page = 1;
            } else {
                report_unknown(arg);
            }
            break;
        case 'V':
        case 'v':
            // Like /M, the letter is all: /Vx is /V.
            if (is_switch(arg))
                do_check = 1;
            else
                report_unknown(arg);
            break;
        case 'F':
        case 'f':
            if (is_switch(arg))
                set_day(first_switch, arg, i);
            else
                report_unknown(arg);
            break;
        case 'L':
        case 'l':
            if (is_switch(arg))
                set_day(last_switch, arg, i);
            else
                report_unknown(arg);
            break;
        default:
            report_unknown(arg);
            break;
        }
        free(arg);
    }
}

int answer_help(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (is_help(argv[i])) {
            fputs(usage_text, stdout);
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

int check_day_range()
{
    int bad = 0;
    day_switch *in_order[2] = {&first_switch, &last_switch};
    if (last_switch.at < first_switch.at)
        std::swap(in_order[0], in_order[1]);
    for (day_switch *d : in_order) {
        if (!d->given)
            continue;
        std::chrono::year_month_day day;
        if (!read_day(d->text, day)) {
            report("\nNot a valid day for /%c: \"%s\" (write YY-MM-DD or YYYY-MM-DD)", d->letter,
                   d->text.c_str());
            bad = 1;
        } else {
            (d == &first_switch ? first_day : last_day) = day;
        }
    }
    if (!bad && first_day && last_day && *last_day < *first_day) {
        report("\nThe first day /F%s comes after the last day /L%s", first_switch.text.c_str(),
               last_switch.text.c_str());
        bad = 1;
    }
    first_switch = day_switch('F');
    last_switch = day_switch('L');
    return bad;
}
