// The run: the outputs opened in their order, the scan chosen, the outputs
// closed and committed together.
#include "frame/run.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bytes/file_system.h"
#include "process/signals.h"
#include "bytes/opened_files.h"
#include "bytes/piece_reader.h"
#include "mylib.h"
#include "outputs/csv.h"
#include "outputs/json.h"
#include "outputs/listing.h"
#include "outputs/page.h"
#include "outputs/statistics.h"
#include "outputs/summary_report.h"
#include "settings/settings.h"
#include "stats/stats.h"
#include "tariff/tariff_check.h"
#include "tariff/tariff_file.h"
#include "usage_log/call_reader.h"
#include "usage_log/log_check.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/scanner.h"
#include "usage_log/scanner_state.h"
#include "usage_log/session.h"

namespace {

// Closes one output, turning a failed write into a failed run.
void finish_output(std::unique_ptr<out_stream> &s, int &failed)
{
    if (close_out(s) != 0)
        failed = 1;
}

// Opens one reader; an output that cannot be opened fails the run, which
// still goes on so that every message is given.
void open_reader(std::unique_ptr<call_reader> r, std::vector<std::unique_ptr<call_reader>> &open,
                 int &failed)
{
    if (!r) {
        failed = 1;
        return;
    }
    call_readers.push_back(r.get());
    open.push_back(std::move(r));
}

// The lines after the log's last closing line, which the purge writes to
// neither file, named so that no one takes the kept log for the whole log;
// empty when they are blank.
std::string left_out_text(const log_end &end, const char *log, const std::string &kept,
                          const std::string &trash)
{
    held_session held = session_held();
    if (held.blank)
        return {};
    uint64_t lines = end.line_ends + (held.ends_line ? 0 : 1);
    uint64_t held_lines = held.line_ends + (held.ends_line ? 0 : 1);
    uint64_t first = lines - held_lines + 1;
    std::string text = held_lines == 1 ? "\nLine " : "\nLines ";
    text += std::to_string(first);
    if (held_lines != 1)
        text += " to " + std::to_string(lines);
    text += " of ";
    text += log;
    text += " (" + std::to_string(end.size - end.session_from) + " bytes) ";
    text += held_lines == 1 ? "is" : "are";
    text += " in neither " + kept + " nor " + trash + ": the log's last session is not closed";
    return text;
}

// Reads the log the way the machine and the settings allow.
int scan_log(piece_reader &reader, log_end &end)
{
    // A scan on several threads reads ahead of the one the manual purge
    // asks about, and the memory test prints between sessions: both keep
    // to one thread.
    unsigned workers = scan_chosen.workers;
    size_t chunk_bytes = scan_chosen.chunk_bytes;
    bool chunked = scan_chosen.way == scan_way::chunked;
    if (scan_chosen.way == scan_way::machine) {
        workers = do_manual_purge || testmem ? 0 : scan_workers();
        chunked = workers > 0;
        // The exports write about as much as the log holds: each chunk in
        // flight holds their text, so the chunks are made smaller to keep
        // memory where it is without them.
        if (do_csv || do_json || do_page)
            chunk_bytes /= 2;
    }
    return chunked ? scan_usage_log_parallel(reader, workers, chunk_bytes, end)
                   : scan_usage_log(reader, end);
}

} // namespace

int use_usage_file(const char *inifile)
{
    const char *usage_name = nullptr;
    FILE *usage = my_open_file(inifile, "TELIX.USE", &usage_name);
    if (usage == nullptr)
        return 1;
    // The questions of /M would be answered by the log's own bytes.
    if (do_manual_purge && is_standard_input(usage)) {
        report("\nCannot ask about the sessions of %s: it is the standard input, where the "
               "answers come from", usage_name);
        fclose(usage);
        return 2;
    }
    piece_reader reader(usage);
    crlf_out = reader.first_line_crlf();

    // The folders the outputs go into are this run's until it ends.
    // Each output's own name, and its default name's folder (null).
    std::vector<const char *> names = {nullptr};
    if (do_telecom)
        names.push_back(ntelecom);
    if (do_purge || do_manual_purge) {
        names.push_back(ntelixuse_new);
        names.push_back(ntelix_trash);
    }
    if (do_statistics)
        names.push_back(nstat_file);
    if (do_csv)
        names.push_back(ncsv);
    if (do_json)
        names.push_back(njson);
    if (do_report)
        names.push_back(nreport);
    if (do_page)
        names.push_back(npage);
    if (lock_output_folders(names) != 0) {
        fclose(usage);
        return 2;
    }

    // The questions of /M and their answers' echo are on standard output:
    // no output may go there too.
    dialogue_on_standard_output(do_manual_purge != 0);
    run_facts facts;
    facts.log = usage_name;
    facts.tariff = pay_file_name;
    facts.currency = pay_currency;
    facts.first_day = first_day;
    facts.last_day = last_day;
    int failed = 0;
    std::vector<std::unique_ptr<call_reader>> readers;
    if (do_telecom)
        open_reader(open_listing(facts, ntelecom), readers, failed);
    if (do_purge || do_manual_purge) {
        telixuse_new = my_openw_file(ntelixuse_new, "KORVEN.USE");
        telix_trash = my_openw_file(ntelix_trash, "KORVEN.TRS");
        if (!telixuse_new || !telix_trash)
            failed = 1;
        // After Done a user may replace the log with the kept log: the
        // sessions must be on the disk for good by then.
        for (auto *s : {&telixuse_new, &telix_trash})
            if (*s)
                (*s)->durable = true;
        if (telixuse_new)
            facts.outputs.push_back({"kept", telixuse_new->name});
        if (telix_trash)
            facts.outputs.push_back({"trash", telix_trash->name});
    }
    if (do_statistics)
        open_reader(open_statistics(facts, nstat_file), readers, failed);
    if (do_csv)
        open_reader(open_csv(facts, ncsv), readers, failed);
    if (do_json)
        open_reader(open_json(facts, njson), readers, failed);
    if (do_report)
        open_reader(open_summary_report(facts, nreport), readers, failed);
    if (do_page)
        open_reader(open_page(facts, npage), readers, failed);
    for (call_reader *r : call_readers)
        r->begin(facts);

    if (do_check) {
        report_tariff_check();
        check_begin(usage_name);
    }
    log_end end;
    if (scan_log(reader, end) != 0) {
        report("\nCannot read %s", usage_name);
        failed = 1;
    }
    // The check's end comes first: the JSON document carries its counts.
    if (do_check) {
        check_end(end);
        end.checked = true;
        for (size_t k = 0; k < finding_kinds; k++) {
            auto f = static_cast<finding>(k);
            end.log_check.push_back({std::string(finding_key(f)), check_counts()[k], is_note(f)});
        }
        for (size_t k = 0; k < tariff_finding_kinds; k++)
            end.tariff_check.push_back({tariff_finding_key(static_cast<tariff_finding>(k)),
                                        tariff_check_counts()[k], false});
    }
    for (call_reader *r : call_readers)
        r->end(end);
    fclose(usage);
    // What the purge leaves out, said once the files are in place.
    std::string left_out;
    if ((do_purge || do_manual_purge) && telixuse_new && telix_trash && end.in_session())
        left_out = left_out_text(end, usage_name, telixuse_new->name, telix_trash->name);
    if (end_purge() != 0)
        failed = 1;

    finish_output(telixuse_new, failed);
    finish_output(telix_trash, failed);
    for (call_reader *r : call_readers)
        if (r->finish() != 0)
            failed = 1;
    call_readers.clear();
    readers.clear();
    // What went to standard output (the sessions shown by /M) is an output
    // too: a run that could not write it has failed.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        report("\nCannot write standard output");
        failed = 1;
    }
    // So are the findings of the check, on the error stream.
    if (do_check && (fflush(stderr) != 0 || ferror(stderr)))
        failed = 1;
    if (commit_outputs(!failed) != 0)
        failed = 1;
    release_folder_locks();
    if (!failed && !left_out.empty())
        report("%s", left_out.c_str());
    return failed ? 2 : 0;
}

void reset_run_state()
{
    scanner_reset();
    bbs.clear();
    tariff_reset();
    forget_opened_files();
    settings_reset();
    scan_chosen = scan_choice();
    crlf_out = false;
    call_readers.clear();
    end_purge();
    release_signals();
    dialogue_on_standard_output(false);
    own_text_to_error_stream(false);
}
