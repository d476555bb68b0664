// The tariff table: one line per dialling prefix and time-of-day band, read
// from the tariff file in file order before the usage log is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A band ("plage", French for a stretch of time) is HH:MM, at most five
// characters.
constexpr size_t plage_size = 5;

struct telecom_pay {
    std::string prefix;      // dialling prefix, ends in '-', any case
    std::string begin_plage; // start of the band, HH:MM
    std::string end_plage;   // end of the band, HH:MM
    float first_period = 0;  // length of the first period, minutes
    float first_pay = 0;     // the first period costs first_period * first_pay
    float increment = 0;     // length of each further step, minutes
    float inc_pay = 0;       // price of each further step
    long long begin = 0;     // the band's ends as times of day (time_of_day)
    long long end = 0;
    int line = 0;            // where it stands in the tariff file, from 1
};

extern std::vector<telecom_pay> pay; // the table, in file order
extern std::string pay_file_name;    // the tariff file read, empty when none was

// Loads payfile, or KORVEN.PAY, into pay. Without a tariff file every price
// is 0 and three messages say so. Returns 0 in every case.
int open_pay_file(const char *payfile);

// Reads one piece of the tariff file, which stands on line line_number of
// it: skips the heading, the ruler, comments and blank lines, reports a line
// with fewer than seven fields, and appends every other line to pay.
void read_pay_line(std::string_view text, int line_number = 0);

void add_telecom_pay(std::vector<telecom_pay> &p, std::string_view prefix,
                     std::string_view begin_plage, std::string_view end_plage,
                     float first_period, float first_pay, float increment, float inc_pay,
                     int line_number = 0);

// Empties the table, as a new run starts with none.
void tariff_reset();
