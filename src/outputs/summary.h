// The summary of the connections a run takes: totals, and the same per
// system, per month and per phone number the tariff does not price. Pure
// sums of call_records, kept by system, month and number, never by call.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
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
    uint64_t not_priced = 0; // calls no tariff line priced (their price is 0.00)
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

// A day's weekday, Monday 0.
int weekday_of(const std::chrono::year_month_day &day);

// A start's hour, when its clock reads as a time of day (HH:MM:SS); false
// otherwise.
bool hour_of(std::string_view clock, int &hour);

// The calls that stand out: the longest and the most expensive (of those
// a tariff line priced), ten of each, in order, the earlier of two alike
// first. A summary keeps copies of them; the sums of a batch, views of its
// records (which stay until the sums are added), so that a record is
// copied only when it stands out among all the calls so far.
constexpr size_t standing_kept = 10;
template <class Held>
struct standing_of {
    std::vector<std::pair<long long, Held>> longest;   // by seconds
    std::vector<std::pair<long long, Held>> costliest; // by cents
    void consider(const call_record &r, bool known, long long seconds);
    // Those of calls that came after these.
    template <class Other>
    void add(const standing_of<Other> &later);
    void clear()
    {
        longest.clear();
        costliest.clear();
    }
};
using standing_calls = standing_of<call_record>;
using standing_views = standing_of<const call_record *>;

struct summary_part;

// Sums what r adds to s, a summary or a summary_part: the one account of
// what a call counts for, wherever it is summed.
template <class Sums>
void sum_call(Sums &s, const call_record &r);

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
    std::map<int64_t, call_totals> days;                    // by days from 1970
    call_totals unknown_month;                              // calls whose date is no day
    std::map<std::string, unpriced_number, std::less<>> unpriced; // by phone, in byte order
    standing_calls standing;

    // Adds one connection.
    void take(const call_record &r);

    // Adds the connections of a batch summed apart, as taking each of them
    // in turn would.
    void add(const summary_part &part);

private:
    template <class Sums>
    friend void sum_call(Sums &s, const call_record &r);
    call_totals &month_totals(int key) { return months[key]; }
    call_totals &day_totals(int64_t key) { return days[key]; }
    call_totals &cell_totals(int weekday, int hour) { return weekday_hours[weekday][hour]; }
    call_totals &prefix_totals(std::string_view prefix);
    // The totals of a system, and its last day, made with that phone when new.
    std::pair<call_totals *, std::optional<std::chrono::year_month_day> *>
    system_sums(std::string_view name, std::string_view phone);
    // The count and seconds of a number not priced, made with that prefix when new.
    std::pair<uint64_t *, total_seconds *> unpriced_sums(std::string_view phone,
                                                         std::string_view prefix);

    // The totals of the system of that name, made (with that phone) when new.
    system_totals &system_named(std::string_view name, std::string_view phone);

    // The systems by a hash of their names, so that a call finds its system
    // in about one probe (row_of in the unit): each system's entry, and
    // slots of their places.
    std::vector<std::pair<const std::string, system_totals> *> system_rows_;
    std::vector<uint32_t> system_slots_;
    // Likewise the prefixes.
    std::vector<std::pair<const std::string, call_totals> *> prefix_rows_;
    std::vector<uint32_t> prefix_slots_;
    // Likewise the date of the call before, its day and its month's row.
    std::string last_date_;
    bool last_dated_ = false;
    int last_weekday_ = 0; // of last_day_, when dated
    std::chrono::year_month_day last_day_;
    call_totals *last_month_ = nullptr;
    call_totals *last_day_row_ = nullptr;
};

// The sums of one batch of connections, apart: a summary's rows, each as
// the batch's calls add to it, keyed by views of the batch's records (which
// stay until the part is added), in the order their first call came.
struct summary_part : batch_sums {
    call_totals all;
    uint64_t not_priced = 0;
    uint64_t without_weekday_hour = 0;
    std::optional<std::chrono::year_month_day> first_day, last_day;
    call_totals unknown_month;
    struct month_sum {
        int key;
        call_totals totals;
    };
    std::vector<month_sum> months;
    struct day_sum {
        int64_t key;
        call_totals totals;
    };
    std::vector<day_sum> days;
    struct cell_sum {
        int weekday, hour;
        call_totals totals;
    };
    std::vector<cell_sum> cells;
    struct prefix_sum {
        std::string_view prefix;
        call_totals totals;
    };
    std::vector<prefix_sum> prefixes;
    struct system_sum {
        std::string_view name, phone;
        call_totals totals;
        std::optional<std::chrono::year_month_day> last_day;
    };
    std::vector<system_sum> systems;
    struct unpriced_sum {
        std::string_view phone, prefix;
        uint64_t calls = 0;
        total_seconds seconds = 0;
    };
    std::vector<unpriced_sum> unpriced;
    standing_views standing;

    summary_part();

    // Sums the records of a batch, all that was summed before gone.
    void sum(const call_record *records, size_t count);

private:
    template <class Sums>
    friend void sum_call(Sums &s, const call_record &r);
    call_totals &month_totals(int key);
    call_totals &day_totals(int64_t key);
    call_totals &cell_totals(int weekday, int hour);
    call_totals &prefix_totals(std::string_view prefix);
    std::pair<call_totals *, std::optional<std::chrono::year_month_day> *>
    system_sums(std::string_view name, std::string_view phone);
    std::pair<uint64_t *, total_seconds *> unpriced_sums(std::string_view phone,
                                                         std::string_view prefix);

    // The rows by key: a cell's place, and for the prefixes, the systems
    // and the numbers slots by a hash of the key (a power of two of them,
    // at most half in use, each 0 or a row's place plus one).
    int16_t cell_row_[7][24];
    std::vector<uint32_t> prefix_slots_, system_slots_, unpriced_slots_;
    // The date of the call before, as the summary keeps it; its month's
    // row is made again only when the date changes, so the pointer into
    // months stays good.
    std::string_view last_date_;
    bool last_dated_ = false;
    int last_weekday_ = 0; // of last_day_, when dated
    std::chrono::year_month_day last_day_;
    call_totals *last_month_ = nullptr;
    call_totals *last_day_row_ = nullptr;
};

// An output that keeps the summary of the connections it takes, summed
// apart by batch where the scan allows.
class summing_output : public call_output {
public:
    bool reads_export_facts() const override { return true; }
    void take(const call_record &r) override { summary_.take(r); }
    std::unique_ptr<batch_sums> new_sums() const override
    {
        return std::make_unique<summary_part>();
    }
    const void *sums_kind() const override;
    void sum_batch(const call_record *records, size_t count, batch_sums &sums) const override
    {
        static_cast<summary_part &>(sums).sum(records, count);
    }
    void take_sums(const batch_sums &sums) override
    {
        summary_.add(static_cast<const summary_part &>(sums));
    }

protected:
    summary summary_;
};

// The systems most expensive first, those none of whose calls is priced
// after the others; equal costs by more time online first,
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

// One row of the years: YYYY and the totals of its months.
struct year_row {
    std::string year;
    call_totals totals;
};

// The years of the months (those of a day), each summed, in order.
std::vector<year_row> years_of(const std::vector<month_row> &months);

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

// The same, then the days the log's calls run over when it has dated calls
// outside the range: "; the log's calls run from 1993-11-02 to 1998-04-30".
std::string no_connections_text(const run_facts &facts, const log_end &end);

// The note on a log that ends inside a connection or a session (which the
// listing, or the purge, leaves out), one sentence; empty when it ends
// after both.
std::string log_end_note(const log_end &end);
