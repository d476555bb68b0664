// The run settings: what the run does and which files it names, as one
// record. The command line fills it once at the start; the frame hands each
// unit the part of it that unit uses, and no unit below the frame sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clock/day.h"

// A name from the switches, or none: the default name is used then.
using given_name = std::optional<std::string>;

// The name as the file helpers take it: null for none.
inline const char *name_of(const given_name &name)
{
    return name ? name->c_str() : nullptr;
}

// A day switch (/F, /L) as it was given last: its text and the argument's
// place, read into the range of days once every switch has been read.
struct given_day {
    bool given = false;
    int at = 0;
    std::string text;
    bool long_form = false; // given as --from or --to, not as /F or /L
};

struct run_settings {
    int do_telecom = 1;      // write the call-cost listing; always on
    int do_statistics = 1;   // collect and write the per-system statistics
    int do_purge = 0;        // sort every session into the kept log or the trash
    int do_manual_purge = 0; // ask the user session by session
    int testmem = 0;         // show the free memory after each session
    int do_csv = 0;          // write every connection as CSV
    int do_json = 0;         // write every connection as JSON
    int do_report = 0;       // write the summary report
    int do_page = 0;         // write the page (HTML)
    int do_check = 0;        // check the log, with a warning for each fault found

    given_name nusage;        // usage log, default TELIX.USE
    // The usage logs named as words (korven 1994.use): files the user
    // chose, read with no fallback; "-" is standard input.
    std::vector<std::string> words;
    given_name npay_file;     // tariff file, default KORVEN.PAY
    given_name ntelecom;      // call-cost listing, default KORVEN.TLC
    given_name nstat_file;    // statistics, default KORVEN.STT
    given_name ntelixuse_new; // kept sessions, default KORVEN.USE
    given_name ntelix_trash;  // dropped sessions, default KORVEN.TRS
    given_name ncsv;          // connections as CSV, default KORVEN.CSV
    given_name njson;         // connections as JSON, default KORVEN.JSON
    given_name nreport;       // summary report, default KORVEN.RPT
    given_name npage;         // the page, default KORVEN.HTML

    // /F and /L as given, and the range of days they name once read:
    // the first and the last day, both included, of the connections the
    // listing, the statistics and the exports take; every day without one.
    given_day first_given, last_given;
    day_range days;

    // The names given last by a long option (--log=NAME), not a DOS
    // switch: such a name is the file the user chose, read with no
    // fallback to the default.
    std::vector<given_name run_settings::*> long_named;
    bool named_by_long_option(given_name run_settings::*name) const
    {
        for (given_name run_settings::*m : long_named)
            if (m == name)
                return true;
        return false;
    }

    // The usage errors the arguments hold (a long option that is wrong, a
    // day that is none), and the place of the first: a run with any does
    // nothing but say them.
    int usage_errors = 0;
    int first_usage_error = 0;

    // True when the purge is on, asked for by /P, /D or /M.
    bool purging() const { return do_purge != 0 || do_manual_purge != 0; }
};
