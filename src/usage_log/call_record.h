// The record of one evaluated connection: what the log said of it, completed
// and priced. Every output reads connections in this form and no other.
#pragma once

#include <chrono>
#include <string>

#include "clock/clock.h"
#include "clock/day.h"
#include "usage_log/connect.h"

// The longest price text: "%6.2f" of the largest float, a sign, 39 digits,
// the point and two decimals.
constexpr size_t price_text_size = 48;

// What the exports read of a record beyond its texts, read once for them
// all when an output asks for it (call_output::reads_export_facts): the day
// its date reads as, and its duration in whole seconds (seconds_of).
struct export_facts {
    bool made = false; // read for this record; otherwise each export reads them itself
    bool dated = false;
    std::chrono::year_month_day day;
    bool timed = false;
    long long seconds = 0;
};

struct call_record {
    // The connection's fields as stored, its duration completed (from the
    // log, the hang-up or the exit; "error" when none gives one) and its
    // price set. Its transfer lists are filled only when an open output asks
    // for them (wants_transfers); the counts below are always right.
    connect c;
    long long seconds = 0;    // c.online in seconds; 0 when unknown
    bool seconds_known = false; // c.online holds a time ("error" does not)
    fixed_text<price_text_size> price_text; // c.price as the listing prints it, "%6.2f"
    long long cents = 0;      // the same in whole cents, when cents_known
    bool cents_known = false; // the price has at most 17 digits (price_cents)
    fixed_text<bbs_phone_size + 1> prefix; // the dialling prefix priced, empty when none
    int tariff_line = 0;      // the tariff file's line that priced it, from 1; 0 for none
    unsigned long downloads = 0; // files received
    unsigned long uploads = 0;   // files sent
    export_facts facts;
};

// The export_facts of c, read now.
inline export_facts read_facts(const connect &c)
{
    export_facts f;
    f.dated = read_day(c.date, f.day);
    f.timed = seconds_of(c.online, f.seconds);
    f.made = true;
    return f;
}

// r's export_facts: as read when it was completed, or read now when they
// were not.
inline export_facts facts_of(const call_record &r)
{
    return r.facts.made ? r.facts : read_facts(r.c);
}
