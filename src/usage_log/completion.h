// The end of a connection: its duration completed from the hang-up or exit
// time where the log gives none, its price, and its record handed to every
// open output, in batches that are completed on any thread and recorded in
// log order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tariff/tariff_file.h"
#include "usage_log/call_output.h"
#include "usage_log/call_record.h"

// What completing a connection reads: the tariff that prices it and the
// outputs, in the order they were opened, that format and take it.
// The days of the connections outside the range of days asked for, which
// no output takes, so that an output can say what days the log's calls
// run over: the first and the last, noted from any thread.
class outside_days {
public:
    // Notes the day of a connection the log writes as date (none when it
    // is no day).
    void note(std::string_view date);
    std::optional<std::chrono::year_month_day> first() const;
    std::optional<std::chrono::year_month_day> last() const;

private:
    std::atomic<int64_t> first_{INT64_MAX}, last_{INT64_MIN};
};

struct completion_context {
    const tariff_table *pay = nullptr; // never null once a batch is completed
    std::vector<call_output *> outputs;
    outside_days *outside = nullptr; // when a range of days is asked for
    // How many of each list's transfers the outputs want a record to
    // carry: the most any of them asks for.
    size_t transfers_wanted() const;
    // True when an output reads the records' export_facts.
    bool export_facts_wanted() const;
};

// read_export_facts: reads r's export_facts from its date and duration.
void read_export_facts(call_record &r);

// test_errors: completes a connection (the name is its first author's,
// who tested its duration for errors there): completes r.c.online and
// prices the connection by t:
// r.c.price, and the record's seconds, price text, prefix and tariff line. A duration derived
// from a clock that is earlier than the start ran over midnight and gets 24
// hours more; one still negative is "error".
void test_errors(call_record &r, const tariff_table &t);

// Connections that ended while a stretch of the log was read, with what each
// open output formatted for them once complete_batch has run.
struct ended_batch {
    std::vector<call_record> items; // the first count are in use
    size_t count = 0;
    std::vector<std::string> texts; // one per output, in the context's order
    // The batches of the scan on several threads are summed apart
    // (sum_apart): then what the outputs summed of them, when summed; each
    // output's place there (sums_of), or none for one that takes each record.
    bool sum_apart = false;
    bool summed = false;
    std::vector<std::unique_ptr<batch_sums>> sums;
    static constexpr size_t no_sums = SIZE_MAX;
    std::vector<size_t> sums_of;
};

// The part of handing b over that reads nothing but the records and the
// tariff: durations, prices and what each output formats. Batches can be
// completed at once on any threads.
void complete_batch(ended_batch &b, const completion_context &c);

// The rest, in the order of the log, on one thread: each output takes each
// record, then the text it formatted for them. Empties b.
void record_batch(ended_batch &b, const completion_context &c);

// The same for the outputs from first up to (not including) last alone,
// leaving b's records in it: outputs take nothing from one another, so that
// each may be handed its records on a thread of its own. With
// formatted_elsewhere (the texts were formatted on another thread, which
// will format the next ones into the same memory), each text taken is
// taken out of the caches for that thread to write.
void record_batch_for(ended_batch &b, const completion_context &c, size_t first, size_t last,
                      bool formatted_elsewhere = false);

// The dialling prefix of a phone number: its first word cut at blanks and
// minus signs, followed by "-" ("555-123" gives "555-", "1 800 555" gives
// "1-"). Empty when the number has no such word.
std::string dialling_prefix(std::string_view phone);
