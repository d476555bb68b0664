// The run settings.
#include "settings/settings.h"

#include <cstdlib>
#include <initializer_list>

#include "clock/day.h"

// Holds the run settings as globals, tests dates against the chosen range and puts everything back
// to its starting values. settings_reset repeats the values given here, so a new default must be
// set in both places.
int do_telecom = 1;
int do_statistics = 1;
int do_purge = 0;
int do_manual_purge = 0;
int testmem = 0;
int do_csv = 0;
int do_json = 0;
int do_report = 0;
int do_check = 0;
int do_page = 0;

char *nusage = nullptr;
char *npay_file = nullptr;
char *ntelecom = nullptr;
char *nstat_file = nullptr;
char *ntelixuse_new = nullptr;
char *ntelix_trash = nullptr;
char *ncsv = nullptr;
char *njson = nullptr;
char *nreport = nullptr;
char *npage = nullptr;

std::optional<std::chrono::year_month_day> first_day;
std::optional<std::chrono::year_month_day> last_day;

bool in_day_range(std::string_view date)
{
    // With no bound set, even a text that is no day passes; with either one set, it is out.
    if (!first_day && !last_day)
        return true;
    std::chrono::year_month_day day;
    if (!read_day(date, day))
        return false;
    return (!first_day || *first_day <= day) && (!last_day || day <= *last_day);
}

void settings_reset()
{
    do_telecom = 1;
    do_statistics = 1;
    do_purge = 0;
    do_manual_purge = 0;
    testmem = 0;
    do_csv = 0;
    do_json = 0;
    do_report = 0;
    do_check = 0;
    do_page = 0;
    first_day.reset();
    last_day.reset();
    for (char **name : {&nusage, &npay_file, &ntelecom, &nstat_file, &ntelixuse_new, &ntelix_trash,
                        &ncsv, &njson, &nreport, &npage}) {
        // Each name must be null or come from malloc; nulling it keeps a second reset from freeing
        // it again.
        free(*name);
        *name = nullptr;
    }
}
