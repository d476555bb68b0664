// The summary of the connections a run takes: totals, and the same per
// system, per month and per phone number the tariff does not price. Pure
// sums of call_records, kept by system, month and number, never by call.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/decimal_sum.h"
#include "usage_log/call_output.h"
#include "usage_log/call_record.h"
#include "usage_log/log_end.h"

// Seconds summed over any number of calls of up to twelve hour digits.
__extension__ typedef __int128 total_seconds;
__extension__ typedef unsigned __int128 total_magnitude;

// The digits of a total, '-' before a negative one.
std::string seconds_text(total_seconds s);

// A total as the statistics write a duration: HH:MM:SS, every hour digit.
std::string duration_text(total_seconds s);

// The average of total over count calls, rounded half up to the second.
total_seconds average_seconds(total_seconds total, uint64_t count);

struct call_totals {
    uint64_t calls = 0;
    uint64_t known = 0;        // calls whose duration is known
    total_seconds seconds = 0; // of the calls whose duration is known
    decimal_sum cost;          // the prices as the listing prints them
    uint64_t downloads = 0;
    uint64_t uploads = 0;
};

struct system_totals : call_totals {
    std::string phone; // number of its first call
    std::optional<std::chrono::year_month_day> last_day;
};

struct unpriced_number {
    std::string prefix; // looked up for its first call
    uint64_t calls = 0;
    total_seconds seconds = 0;
};

// A start's weekday (Monday 0) and hour, when its date reads as a day and
// its clock as a time of day (HH:MM:SS); false otherwise.
bool weekday_hour_of(const std::chrono::year_month_day &day, std::string_view clock, int &weekday,
                     int &hour);

struct summary {
    call_totals all;
    call_totals none; // always empty: the totals of a month without calls
    // By the weekday (Monday first, a holiday on its own weekday) and the
    // hour of the start; the calls whose date or clock does not read apart.
    call_totals weekday_hours[7][24];
    uint64_t without_weekday_hour = 0;
    // By the CSV's prefix (the one looked up, priced or not); "" for the
    // numbers that give none.
    std::map<std::string, call_totals, std::less<>> prefixes;
    uint64_t not_priced = 0; // calls no tariff line priced
    std::optional<std::chrono::year_month_day> first_day, last_day; // of the calls
    std::map<std::string, system_totals, std::less<>> systems; // by the CSV's system
    std::map<int, call_totals> months;                      // by year * 12 + month - 1
    call_totals unknown_month;                              // calls whose date is no day
    std::map<std::string, unpriced_number, std::less<>> unpriced; // by phone, in byte order

    // Adds one connection.
    void take(const call_record &r);

private:
    // The totals of the system of that name, made (with that phone) when new.
    system_totals &system_named(std::string_view name, std::string_view phone);

    // The systems by a hash of their names, so that a call finds its system
    // in about one probe: slots of (hash, system), a power of two of them,
    // at most half in use.
    struct system_slot {
        uint64_t hash = 0;
        std::pair<const std::string, system_totals> *system = nullptr;
    };
    std::vector<system_slot> slots_;
    // Likewise the date of the call before, its day and its month's row.
    std::string last_date_;
    bool last_dated_ = false;
    std::chrono::year_month_day last_day_;
    call_totals *last_month_ = nullptr;
};

// An output that keeps the summary of the connections it takes, summed
// apart by batch where the scan allows.
class summing_output : public call_output {
public:
    bool reads_export_facts() const override { return true; }
    void take(const call_record &r) override { summary_.take(r); }

protected:
    summary summary_;
};

// The systems most expensive first; equal costs by more time online first,
// then by name in byte order.
std::vector<std::pair<const std::string *, const system_totals *>> systems_in_order(const summary &s);

// The prefixes most expensive first; equal costs by more calls first, then
// by the prefix's bytes (the numbers without one, "", first among equals).
std::vector<std::pair<const std::string *, const call_totals *>> prefixes_in_order(const summary &s);

// The totals of a weekday (Monday 0) over its hours.
call_totals weekday_totals(const summary &s, int weekday);

// One row of the months: YYYY-MM or "unknown", and its totals.
struct month_row {
    std::string month;
    const call_totals *totals;
};

// Every month from first to last (each the range's end when one is given,
// else the calls'), months without calls as zeros, then "unknown" when a
// call's date is no day. No dated rows when either end is missing.
std::vector<month_row> months_in_order(const summary &s,
                                       const std::optional<std::chrono::year_month_day> &first,
                                       const std::optional<std::chrono::year_month_day> &last);

// The ends of what the summary covers: the range asked for where given,
// else the first and last day of the calls.
std::optional<std::chrono::year_month_day> summary_first(const summary &s, const run_facts &facts);
std::optional<std::chrono::year_month_day> summary_last(const summary &s, const run_facts &facts);

// The days a summary covers, for a title: "1993-11-02 to 1993-12-30", "from
// 1993-11-02", "up to 1993-12-30", or "no dated connections".
std::string summary_days_text(const std::optional<std::chrono::year_month_day> &first,
                              const std::optional<std::chrono::year_month_day> &last);

// "No connections" and the range of days asked for: "from 1994-04-10",
// "up to 1994-04-30", "from 1994-04-10 to 1994-04-30", or none.
std::string no_connections_text(const run_facts &facts);

// The note on a log that ends inside a connection or a session (which the
// listing, or the purge, leaves out), one sentence; empty when it ends
// after both.
std::string log_end_note(const log_end &end);
