// The run settings: what the run does and which files it names. The command
// line fills them once at the start; every other unit only reads them.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

extern int do_telecom;      // write the call-cost listing; always on
extern int do_statistics;   // collect and write the per-system statistics
extern int do_purge;        // sort every session into the kept log or the trash
extern int do_manual_purge; // ask the user session by session
extern int testmem;         // show the free memory after each session
extern int do_csv;          // write every connection as CSV
extern int do_json;         // write every connection as JSON
extern int do_report;       // write the summary report
extern int do_page;         // write the page (HTML)
extern int do_check;        // check the log, with a warning for each fault found

// File names from the switches (heap copies), null when not given: the
// default name is used then.
extern char *nusage;        // usage log, default TELIX.USE
extern char *npay_file;     // tariff file, default KORVEN.PAY
extern char *ntelecom;      // call-cost listing, default KORVEN.TLC
extern char *nstat_file;    // statistics, default KORVEN.STT
extern char *ntelixuse_new; // kept sessions, default KORVEN.USE
extern char *ntelix_trash;  // dropped sessions, default KORVEN.TRS
extern char *ncsv;          // connections as CSV, default KORVEN.CSV
extern char *njson;         // connections as JSON, default KORVEN.JSON
extern char *nreport;       // summary report, default KORVEN.RPT
extern char *npage;         // the page, default KORVEN.HTML

// The first and the last day, both included, of the connections the
// listing, the statistics and the exports take; every day when not given.
extern std::optional<std::chrono::year_month_day> first_day;
extern std::optional<std::chrono::year_month_day> last_day;

// True when a connection of the day the log writes as date lies in the
// range of days: always without a range, never when date is no day.
bool in_day_range(std::string_view date);

// Puts every setting back as a new process has it, releasing the names.
void settings_reset();
