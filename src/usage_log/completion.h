// The end of a connection: its duration completed from the hang-up or exit
// time where the log gives none, its price, and its record handed to every
// open reader, at once or in batches that are completed on any thread and
// recorded in log order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "process/per_thread.h"
#include "usage_log/call_reader.h"
#include "usage_log/call_record.h"

// Evaluates the open connection, if any, and marks it evaluated: its record
// goes to the open readers, at once or, while deferred_completion is set,
// through that batch. With no reader open, or outside the range of days
// asked for (/F, /L), it is only marked. The caller empties scan.con next
// (connect_init).
void interpret_one_connect();

// Completes r.c.online and prices the connection: r.c.price, and the
// record's seconds, price text, prefix and tariff line. A duration derived
// from a clock that is earlier than the start ran over midnight and gets 24
// hours more; one still negative is "error".
void test_errors(call_record &r);

// Connections that ended while a stretch of the log was read, with what each
// open reader formatted for them once complete_batch has run.
struct ended_batch {
    std::vector<call_record> items; // the first count are in use
    size_t count = 0;
    std::vector<std::string> texts; // one per open reader, in call_readers' order
};

// Where interpret_one_connect keeps ended connections instead of handing
// them over at once; null (the default) while it hands them over itself.
extern per_thread ended_batch *deferred_completion;

// The part of handing b over that reads nothing but the records and the
// tariff: durations, prices and what each reader formats. Batches can be
// completed at once on any threads.
void complete_batch(ended_batch &b);

// The rest, in the order of the log, on one thread: each reader takes each
// record, then the text it formatted for them. Empties b.
void record_batch(ended_batch &b);

// The same for the readers from first up to (not including) last alone,
// leaving b's records in it: readers take nothing from one another, so that
// each may be handed its records on a thread of its own.
void record_batch_for(ended_batch &b, size_t first, size_t last);

// The dialling prefix of a phone number: its first word cut at blanks and
// minus signs, followed by "-" ("555-123" gives "555-", "1 800 555" gives
// "1-"). Empty when the number has no such word.
std::string dialling_prefix(std::string_view phone);
