// The end of a connection: its duration completed from the hang-up or exit
// time where the log gives none, its price, its place in the statistics and
// its line in the call-cost listing.
#pragma once

#include <string>
#include <string_view>

#include "mylib.h"
#include "usage_log/connect.h"

// The price as the listing shows it, as "%6.2f" writes the float widened to
// a double.
std::string price_text(float price);

// The listing's line for the connection in con: a newline, then date, time,
// phone, name, duration and price in their columns, as
// "\n%8.8s %8.8s %17.17s %-17.17s %8s %6.2f" writes them.
void listing_line(std::string &out);

// Appends the listing's line for c to out.
void append_listing_line(std::string &out, const connect &c);

// Writes the listing's heading on a freshly opened listing.
void write_listing_heading(out_stream *s);

// Evaluates the open connection, if any, and marks it evaluated.
void interpret_one_connect();

// Completes con.online and sets con.price. A duration derived from a clock
// that is earlier than the start ran over midnight and gets 24 hours more;
// one still negative is "error".
void test_errors();

// test_errors on c instead of con.
void test_errors(connect &c);

// A connection that ended, kept for its completion later: con's texts (its
// lists left empty) and how many files it moved.
struct ended_connect {
    connect c;
    long long online_seconds = 0; // read_seconds(c.online), once complete
    unsigned long downloads = 0;
    unsigned long uploads = 0;
};

// Connections that ended while a stretch of the log was read, with their
// listing lines once complete_batch has made them.
struct ended_batch {
    std::vector<ended_connect> items; // the first count are in use
    size_t count = 0;
    std::string listing;
};

// Where interpret_one_connect keeps ended connections instead of completing
// them at once; null (the default) while it completes them itself.
extern per_thread ended_batch *deferred_completion;

// The part of completing b that reads no state but the tariff: durations,
// prices and listing lines. Batches can be completed at once on any threads.
void complete_batch(ended_batch &b);

// The rest, in the order of the log: the statistics, and the listing lines
// written. Empties b.
void record_batch(ended_batch &b);

// Adds the connection to the statistics.
void do_stat();

// The dialling prefix of a phone number: its first word cut at blanks and
// minus signs, followed by "-" ("555-123" gives "555-", "1 800 555" gives
// "1-"). Empty when the number has no such word.
std::string dialling_prefix(std::string_view phone);
