// The check of the tariff file: each case a file and every warning it gives.
#include "tariff/tariff_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tariff_text.h"

namespace {

// Feeds whole tariff files, given as text, to the check and compares every warning at once.
// warnings_of reads the text into a test_tariff of its own, so no pay line, holiday or directive
// error carries over between cases, then hands what the read left there to check_tariff. Each
// warning becomes one line of number, colon and text. As the joined string is compared whole, the
// order, numbers and wording of the warnings count, and an empty string means that none was given.
std::string warnings_of(const std::string &file)
{
    test_tariff t;
    t.read(file, true);
    // Starts as true so that a check which never sets it fails the expectation below.
    bool too_large = true;
    std::string said;
    for (const tariff_warning &w : check_tariff(t.pay, t.table.pay_holidays,
                                                t.table.pay_directive_errors, too_large))
        said += std::to_string(w.line) + ": " + w.text + "\n";
    EXPECT_FALSE(too_large);
    return said;
}

} // namespace

// Bands meeting at a minute show how ends count: 00:00-08:00 and 08:00-18:00 both leave out 08:00,
// while 18:00-08:00, which runs over midnight, holds 18:00 and 08:00 itself.
TEST(TariffCheck, FindsWhatNoCallCanReachAndWhatIsLeftWithoutAPrice)
{
    const struct {
        const char *what;
        // The last case builds its texts: "//@days Mo " has 11 characters, so 78 of the 90 x's
        // fill the 89 that the warning quotes.
        std::string file, warnings;
    } cases[] = {
        {"two bands over the whole day, ends included by the band over midnight",
         "555- 08:00-18:00 1 1 1 1\n"
         "555- 18:00-08:00 1 1 1 1\n",
         ""},
        {"a minute in neither band, where two day bands meet",
         "555- 00:00-08:00 1 1 1 1\n"
         "555- 08:00-18:00 1 1 1 1\n"
         "555- 18:00-00:00 1 1 1 1\n",
         "1: calls to 555- on every day have no price at 08:00\n"},
        {"weekdays only; the other prefix is checked on its own, in any case",
         "//@days Mo-Fr\n"
         "555- 08:00-18:00 1 1 1 1\n"
         "555- 18:00-08:00 1 1 1 1\n"
         "//@days all\n"
         "1- 09:00-17:00 1 1 1 1\n"
         "1- 18:00-08:00 1 1 1 1\n"
         "1- 12:00-13:00 1 1 1 1\n"
         "1- 08:00-09:00 1 1 1 1\n",
         "2: calls to 555- on Sa Su have no price at any time\n"
         "5: calls to 1- on every day have no price at 09:00, 17:00 to 17:59\n"
         "7: tariff line for 1- never prices a call: the lines before it for 1- price every "
         "day and time it holds\n"},
        {"lines no call reaches: covered, an empty band, days that never come",
         "555- 18:00-08:00 1 1 1 1\n"
         "555- 08:00-18:00 1 1 1 1\n"
         "555- 10:00-12:00 1 1 1 1\n"
         "555- 10:00-10:00 1 1 1 1\n"
         "//@holidays 1994-04-04\n"
         "//@valid 1994-04-04 1994-04-04\n"
         "//@days Mo\n"
         "555- 10:00-12:00 1 1 1 1\n",
         "3: tariff line for 555- never prices a call: the lines before it for 555- price "
         "every day and time it holds\n"
         "4: tariff line for 555- never prices a call: its band 10:00-10:00 holds no time of "
         "day\n"
         "8: tariff line for 555- never prices a call: none of the days it is valid on falls "
         "on its weekdays\n"},
        {"a line for every day after lines for some days prices the calls of no day",
         "//@days Mo-Fr\n"
         "555- 18:00-08:00 1 1 1 1\n"
         "555- 08:00-18:00 1 1 1 1\n"
         "//@days Sa Su\n"
         "555- 18:00-08:00 1 1 1 1\n"
         "555- 08:00-18:00 1 1 1 1\n"
         "//@days all\n"
         "555- 18:00-08:00 1 1 1 1\n",
         ""},
        {"a change of rates: the days between the two are no day of the file",
         "//@valid 1990-01-01 1993-12-31\n"
         "555- 18:00-08:00 1 1 1 1\n"
         "555- 08:00-18:00 1 1 1 1\n"
         "1- 18:00-08:00 1 1 1 1\n"
         "1- 08:00-18:00 1 1 1 1\n"
         "//@valid 1994-02-01\n"
         "555- 18:00-08:00 1 1 1 1\n"
         "//@days Sa Su\n"
         "555- 08:00-18:00 1 1 1 1\n",
         "2: calls to 555- on Mo-Fr from 1994-02-01 have no price at 08:01 to 17:59\n"
         "4: calls to 1- on every day from 1994-02-01 have no price at any time\n"},
        {"directives that change nothing",
         "//@days Mo-Xx\n"
         "//@days Mo " +
             std::string(90, 'x') + "\n555- 18:00-08:00 1 1 1 1\n555- 08:00-18:00 1 1 1 1\n",
         ("1: tariff directive ignored: //@days Mo-Xx (not read)\n"
          "2: tariff directive ignored: //@days Mo " +
          std::string(78, 'x') +
          " (longer than 89 characters: write several shorter ones)\n")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(warnings_of(c.file), c.warnings) << c.what;
}
