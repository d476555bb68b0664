// The interface of every output: each is told the run's facts, handed every
// call_record in log order, and told how the log ended. Adding an output is
// one new unit that implements it, and one row of the command line's table.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "usage_log/call_record.h"
#include "usage_log/log_end.h"

// What the run read and writes: the names as actually opened (after any
// fallback to a default name). The switches are the run settings.
// One of several logs read as one: its name, its size, its sessions and
// how many of them were left out (another log holds them).
struct log_fact {
    std::string name;
    uint64_t bytes = 0;
    uint64_t sessions = 0;
    uint64_t sessions_left_out = 0;
};

// What a title says after the first of several logs: " and 2 more logs"
// (" and 1 more log"); nothing for one log.
inline std::string more_logs_text(size_t logs)
{
    if (logs < 2)
        return {};
    size_t more = logs - 1;
    return " and " + std::to_string(more) + " more log" + (more == 1 ? "" : "s");
}

struct run_facts {
    std::string log;    // the usage log (the first, when there are several)
    std::vector<log_fact> logs; // with several logs, each in order; else empty
    std::string tariff; // the tariff file, empty when none was read
    std::string currency; // the money its prices are in (its bytes), empty when it names none
    // The range of days asked for (/F, /L), each end when given.
    std::optional<std::chrono::year_month_day> first_day, last_day;
    // The outputs opened, in the order they were: what each is ("listing",
    // "statistics", "kept", "trash") and its name.
    std::vector<std::pair<std::string, std::string>> outputs;
};

// What an output sums of a batch of records apart from the others (see
// call_output::new_sums). Each output knows its own kind.
class batch_sums {
public:
    virtual ~batch_sums() = default;
};

class call_output {
public:
    virtual ~call_output() = default;

    // How many of each list's transfers the records handed over must carry
    // (keep_every_transfer for all): the scan keeps that many of each
    // connection's, and counts the rest, so an output asks only for what it
    // writes.
    virtual size_t wants_transfers() const { return 0; }

    // True when the output reads a record's export_facts: they are then
    // read once, when the record is completed, for every output.
    virtual bool reads_export_facts() const { return false; }

    // Before any record.
    virtual void begin(const run_facts &) {}

    // Appends to text what the output writes for r. Reads nothing but r and
    // the output's own constant settings: it may run on any thread, for
    // several records at once.
    virtual void format(const call_record &, std::string &) const {}

    // Each record, in log order, on one thread at a time.
    virtual void take(const call_record &) {}

    // An output that sums what it takes may sum a batch apart, where the
    // scan completes batches on several threads: new_sums makes what it
    // sums a batch in (null: it takes each record); sum_batch sums the
    // records into it, reading nothing but them and the output's constant
    // settings (on any thread, for several batches at once); take_sums
    // then takes those sums, in log order and while the records are still
    // there, as taking each of them would. Outputs of the same sums_kind
    // sum alike: a batch is summed once for them all, and each takes the
    // same sums.
    virtual std::unique_ptr<batch_sums> new_sums() const { return nullptr; }
    virtual const void *sums_kind() const { return nullptr; }
    virtual void sum_batch(const call_record *, size_t, batch_sums &) const {}
    virtual void take_sums(const batch_sums &) {}

    // What format made for the records just taken, in their order.
    virtual void take_text(std::string_view) {}

    // After the last record.
    virtual void end(const log_end &) {}

    // Closes what the output wrote. 0, or 1 when writing failed (the
    // message is given).
    virtual int finish() { return 0; }
};
