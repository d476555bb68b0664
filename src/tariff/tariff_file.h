// The tariff table: one line per dialling prefix and time-of-day band, read
// from the tariff file in file order before the usage log is read.
#pragma once

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes/opened_files.h"
#include "bytes/text_hash.h"

// A band ("plage", French for a stretch of time) is HH:MM, at most five
// characters.
constexpr size_t plage_size = 5;

// telecom_pay: one line of the tariff ("telecom" is the listing's old name
// for the cost of calls): a prefix, a band and its prices.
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
    // The days it prices on, as the directives before it said (//@days,
    // //@valid): weekdays, bit 0 for Monday to bit 6 for Sunday, and the
    // first and last day, as days from 1970, both included.
    uint8_t weekdays = every_weekday;
    int64_t valid_from = std::numeric_limits<int64_t>::min();
    int64_t valid_to = std::numeric_limits<int64_t>::max();
    static constexpr uint8_t every_weekday = 0x7f;
    // True when it prices on some days only, so never a call whose date
    // reads as no day.
    bool conditional() const
    {
        return weekdays != every_weekday || valid_from != std::numeric_limits<int64_t>::min() ||
               valid_to != std::numeric_limits<int64_t>::max();
    }
};

// The days priced as a Sunday (//@holidays): month and day every year, and
// single days (from 1970).
struct tariff_holidays {
    std::set<std::pair<unsigned, unsigned>> every_year;
    std::set<int64_t> days;
};

// What the tariff file's directives said that could not be read: the line
// and its text, for the log check to name (with /V) when it is not said at
// load.
struct tariff_directive_error {
    int line;
    std::string text; // the whole directive, "//@" first, no line end
    bool too_long;    // longer than a piece, rather than not read
};

// What the check (/V) says of a tariff line that does not read as written:
// a field that is not wholly the number it must be, a band that is not
// HH:MM-HH:MM, or a line too short to be one (which is ignored).
struct tariff_line_issue {
    int line = 0;
    bool incomplete = false;   // else a field or the band
    bool never_prices = false; // the band holds no minute: the line's finding is this
    std::string text;          // the finding, as said
};

// The money a tariff's prices are in, as its last //@currency directive
// names it: one word of at most currency_size bytes, as the file has it.
constexpr size_t currency_size = 8;

// The tariff a run prices with: the table and what its directives said.
struct tariff_table {
    std::vector<telecom_pay> pay; // the table, in file order
    std::string pay_file_name;    // the tariff file read, empty when none was
    std::string pay_currency;     // empty without a //@currency directive
    tariff_holidays pay_holidays;
    bool pay_conditional = false; // a line of the table prices on some days only
    // Directives that could not be read, kept for the log check (/V)
    // rather than said at load.
    std::vector<tariff_directive_error> pay_directive_errors;
    // With the check on: the lines that do not read as written.
    std::vector<tariff_line_issue> pay_line_issues;
    // The table's lines for each prefix, in file order, by the prefix with
    // its capitals made small, as a prefix is matched in any case: made
    // when a file has been read (end_pay_file), and used by the pricing
    // only while the table holds the pay_indexed lines it was made for.
    // Every call looks its prefix up, through slots by its hash (row_of).
    struct prefix_lines {
        std::string prefix;
        std::vector<uint32_t> lines;
    };
    std::vector<prefix_lines> pay_prefixes;
    std::vector<uint32_t> pay_prefix_slots;
    size_t pay_indexed = 0;

    static std::string_view prefix_of(const prefix_lines &p) { return p.prefix; }

    // The lines of a prefix as pay_prefixes holds it; null when it has none.
    const std::vector<uint32_t> *lines_of_prefix(std::string_view small) const
    {
        if (pay_prefix_slots.empty())
            return nullptr;
        size_t at = slot_of(pay_prefixes, pay_prefix_slots, small, prefix_of);
        uint32_t place = pay_prefix_slots[at];
        return place != 0 ? &pay_prefixes[place - 1].lines : nullptr;
    }
};

// The prefix with its capitals made small, as the table's slots of
// prefixes hold it (pay_prefixes), in
// out (room for size bytes); false, with nothing written, when it is longer.
bool small_prefix(std::string_view prefix, char *out, size_t size);

// open_pay_file: loads payfile, or KORVEN.PAY, into t (strict: payfile
// alone, "-" standard input, with no fallback), remembering it in
// the run's files (checking: with /V, which names the
// directives that cannot be read itself). Without a tariff file every price
// is 0 and three messages say so. Returns 0, or 1 after the message when
// a tariff is there but does not open, or opened but could not be read to
// its end.
int open_pay_file(const char *payfile, bool checking, tariff_table &t, opened_files &files,
                  bool strict = false);

// Reads a tariff file into a table a piece at a time, with what the
// directives read so far say of the lines that follow.
class tariff_reader {
public:
    explicit tariff_reader(tariff_table &t, bool checking = false) : t_(&t), checking_(checking) {}

    // read_pay_line: reads one piece of the tariff file, which stands on line
    // line_number of it: takes a directive (a line that begins with "//@"),
    // skips the heading, the ruler, comments and blank lines, reports a line
    // with fewer than seven fields, and appends every other line to the table
    // with the days the directives before it give. A directive that cannot be
    // read, or that is longer than a piece, is reported (or kept for the log
    // check) and changes nothing; none of a directive longer than a piece is
    // read.
    void read_pay_line(std::string_view text, int line_number = 0);

    // With the check on: notes what of a line's band and numbers does not
    // read as written.
    void check_pay_line(std::string_view begin_plage, std::string_view end_plage,
                        const std::string_view (&fields)[4], int line_number);

    // end_pay_file: after the last piece of a file, a directive still held
    // is read, and the directives' state is set back for the next file.
    void end_pay_file();

    // read_pay_directive: reads a directive's text, the "//@" and the line end left out; false,
    // changing nothing, when it cannot be read.
    bool read_pay_directive(std::string_view text);

private:
    void directive_not_read(std::string_view text, int line_number, bool too_long);
    void take_directive(std::string_view body, int line_number);

    struct reading_state {
        uint8_t weekdays = telecom_pay::every_weekday;
        int64_t valid_from = std::numeric_limits<int64_t>::min();
        int64_t valid_to = std::numeric_limits<int64_t>::max();
        bool line_start = true; // the next piece begins a line
        bool skipping = false;  // the rest of a directive too long for a piece
        std::string held;       // a directive of one full piece, whose line end comes next
        bool holding = false;   // held is such a directive (it may be empty: "//@" alone)
        int held_line = 0;
    };
    tariff_table *t_;
    bool checking_;
    reading_state reading_;
};

// The weekday a day is priced as: 0 for Monday to 6 for Sunday, a holiday
// of the table being a Sunday.
int priced_weekday(int64_t day, const tariff_holidays &holidays);

// add_telecom_pay: appends a line to p, its band read into times of day.
void add_telecom_pay(std::vector<telecom_pay> &p, std::string_view prefix,
                     std::string_view begin_plage, std::string_view end_plage,
                     float first_period, float first_pay, float increment, float inc_pay,
                     int line_number = 0);
