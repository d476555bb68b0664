// Fuzzes the tariff reader and the pricing: any tariff file loads, its
// directives included, every price it gives, on any day, is a finite
// number, and its check ends with every finding on one of its lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/run.h"
#include "tariff/pricing.h"
#include "tariff/tariff_check.h"
#include "tariff/tariff_file.h"
#include "tariff_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    reset_run_state();
    test_tariff t;
    int lines = t.read(std::string(reinterpret_cast<const char *>(data), size), true);
    bool too_large = false;
    for (const tariff_warning &w :
         check_tariff(t.pay, t.table.pay_holidays, t.table.pay_directive_errors, too_large))
        if (w.line < 1 || w.line > lines || w.text.empty()) {
            fprintf(stderr, "\nfinding on no line of the file: %d %s\n", w.line, w.text.c_str());
            abort();
        }

    const char *starts[] = {"00:00:00", "08:00:30", "12:00:00", "18:00:00", "23:59:59", ""};
    const char *durations[] = {"00:00:00", "00:14:12", "99:59:59", "123456:00:00", "error"};
    const char *dates[] = {"94-11-04", "94-11-05", "95-12-25", "1999-12-31", "00-02-29", "9x-01-01", ""};
    for (const telecom_pay &line : t.pay) {
        for (const char *start : starts) {
            for (const char *online : durations) {
                const char *date = dates[(line.line + online[1]) % 7];
                if (!std::isfinite(src_telecom_pay(t.table, line.prefix, start, online, date))) {
                    fprintf(stderr, "\nprice not finite: %s %s %s\n", line.prefix.c_str(), start,
                            online);
                    abort();
                }
            }
            in_interval(start, line.begin_plage, line.end_plage);
            in_interval(line.prefix, line.begin_plage, line.end_plage);
        }
    }
    return 0;
}
