// The run settings.
#include "settings/settings.h"

#include <cstdlib>
#include <initializer_list>

int do_telecom = 1;
int do_statistics = 1;
int do_purge = 0;
int do_manual_purge = 0;
int testmem = 0;

char *nusage = nullptr;
char *npay_file = nullptr;
char *ntelecom = nullptr;
char *nstat_file = nullptr;
char *ntelixuse_new = nullptr;
char *ntelix_trash = nullptr;

void settings_reset()
{
    do_telecom = 1;
    do_statistics = 1;
    do_purge = 0;
    do_manual_purge = 0;
    testmem = 0;
    for (char **name : {&nusage, &npay_file, &ntelecom, &nstat_file, &ntelixuse_new, &ntelix_trash}) {
        free(*name);
        *name = nullptr;
    }
}
