// The run: the outputs opened in their order, the scan chosen, the outputs
// closed and committed together.
#include "frame/run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bytes/file_identity.h"
#include "bytes/folder_lock.h"
#include "bytes/standard_streams.h"
#include "bytes/opened_files.h"
#include "bytes/piece_reader.h"
#include "frame/command_line.h"
#include "bytes/output_file.h"
#include "bytes/report.h"
#include "mylib.h"
#include "process/signals.h"
#include "tariff/tariff_check.h"
#include "usage_log/call_output.h"
#include "usage_log/log_check.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/plain_scan.h"
#include "usage_log/scanner.h"
#include "usage_log/session.h"

namespace {

// The lines after the log's last closing line, which the purge writes to
// neither file, named so that no one takes the kept log for the whole log;
// empty when they are blank.
std::string left_out_text(session_purge &purge, const log_end &end, const char *log,
                          const std::string &kept, const std::string &trash)
{
    held_session held = purge.session_held();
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
int scan_log(const run_settings &settings, const scan_choice &how, piece_reader &reader,
             scanner &s, session_purge &purge, log_check *check, log_end &end)
{
    // A scan on several threads reads ahead of the one the manual purge
    // asks about, and the memory test prints between sessions: both keep
    // to one thread.
    unsigned workers = how.workers;
    size_t chunk_bytes = how.chunk_bytes;
    bool chunked = how.way == scan_way::chunked;
    if (how.way == scan_way::machine) {
        workers = settings.do_manual_purge || settings.testmem ? 0 : scan_workers();
        chunked = workers > 0;
        // The exports write about as much as the log holds: each chunk in
        // flight holds their text, so the chunks are made smaller to keep
        // memory where it is without them.
        if (settings.do_csv || settings.do_json || settings.do_page)
            chunk_bytes /= 2;
    }
    return chunked ? scan_usage_log_parallel(reader, s, &purge, check, workers, chunk_bytes, end)
                   : scan_usage_log(reader, s, &purge, check, end);
}

// The rows of the outputs the settings ask for, in the order they are
// opened.
std::vector<const switch_row *> outputs_asked(const run_settings &settings)
{
    std::vector<const switch_row *> rows;
    for (const switch_row &row : switches)
        if (row.opened != 0 && settings.*row.on != 0)
            rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const switch_row *a, const switch_row *b) { return a->opened < b->opened; });
    return rows;
}

} // namespace

int use_usage_file(const run_settings &settings, const tariff_table &pay, const scan_choice &how,
                   const run_extras &extras)
{
    const char *usage_name = nullptr;
    FILE *usage = my_open_file(name_of(settings.nusage), "TELIX.USE", &usage_name);
    if (usage == nullptr)
        return 1;
    // The questions of /M would be answered by the log's own bytes.
    if (settings.do_manual_purge && is_standard_input(usage)) {
        report("\nCannot ask about the sessions of %s: it is the standard input, where the "
               "answers come from", usage_name);
        fclose(usage);
        return 2;
    }
    piece_reader reader(usage);
    struct watching {
        const run_extras &extras;
        uint64_t size;
    } watch{extras, file_size_of(usage)};
    if (extras.progress != nullptr)
        reader.watch(
            [](uint64_t bytes_read, void *context) {
                auto *w = static_cast<watching *>(context);
                w->extras.progress(bytes_read, w->size, w->extras.progress_context);
            },
            &watch);
    set_crlf_out(reader.first_line_crlf());

    use_temporary_slots(temporary_slots());
    // The folders the outputs go into are this run's until it ends.
    // Each output's own name, and its default name's folder (null).
    std::vector<const switch_row *> asked = outputs_asked(settings);
    std::vector<const char *> names = {nullptr};
    for (const switch_row *row : asked)
        names.push_back(name_of(settings.*row->name));
    // Whatever a switch names is the user's file: no clean-up of what
    // killed runs left may take it for one of korven's.
    for (const switch_row &row : switches)
        if (row.name != nullptr)
            remember_named_file(name_of(settings.*row.name));
    if (lock_output_folders(names) != 0) {
        fclose(usage);
        return 2;
    }

    // The questions of /M and their answers' echo are on standard output:
    // no output may go there too.
    dialogue_on_standard_output(settings.do_manual_purge != 0);
    run_facts facts;
    facts.log = usage_name;
    facts.tariff = pay.pay_file_name;
    facts.currency = pay.pay_currency;
    facts.first_day = settings.days.first_day;
    facts.last_day = settings.days.last_day;
    int failed = 0;
    session_purge purge(settings.purging(), settings.do_manual_purge != 0, settings.testmem != 0);
    std::vector<std::unique_ptr<call_output>> outputs;
    completion_context completion;
    completion.pay = &pay;
    completion.outputs = extras.outputs;
    for (const switch_row *row : asked) {
        std::unique_ptr<out_stream> file =
            my_openw_file(name_of(settings.*row->name), row->default_name);
        // An output that cannot be opened fails the run, which still goes
        // on so that every message is given.
        if (!file) {
            failed = 1;
            continue;
        }
        facts.outputs.push_back({row->label, file->name});
        if (row->feeds == output_feeds::records) {
            std::unique_ptr<call_output> o = row->make(std::move(file));
            completion.outputs.push_back(o.get());
            outputs.push_back(std::move(o));
            continue;
        }
        // After Done a user may replace the log with the kept log: the
        // sessions must be on the disk for good by then.
        file->durable = true;
        (row->feeds == output_feeds::kept ? purge.telixuse_new : purge.telix_trash) =
            std::move(file);
    }
    for (call_output *o : completion.outputs)
        o->begin(facts);

    std::unique_ptr<log_check> check;
    std::array<uint64_t, tariff_finding_kinds> tariff_counts = {};
    if (settings.do_check) {
        tariff_counts = report_tariff_check(pay);
        check = std::make_unique<log_check>(usage_name);
    }
    scan_context context;
    context.completion = &completion;
    context.days = settings.days;
    context.sessions = &purge;
    scanner s(context);
    log_end end;
    if (scan_log(settings, how, reader, s, purge, check.get(), end) != 0) {
        report("\nCannot read %s", usage_name);
        failed = 1;
    }
    if (extras.end_state != nullptr)
        *extras.end_state = s.state();
    // The check's end comes first: the JSON document carries its counts.
    if (check) {
        check->check_end(end);
        end.checked = true;
        for (size_t k = 0; k < finding_kinds; k++) {
            auto f = static_cast<finding>(k);
            end.log_check.push_back(
                {std::string(finding_key(f)), check->check_counts()[k], is_note(f)});
        }
        for (size_t k = 0; k < tariff_finding_kinds; k++)
            end.tariff_check.push_back(
                {tariff_finding_key(static_cast<tariff_finding>(k)), tariff_counts[k], false});
    }
    for (call_output *o : completion.outputs)
        o->end(end);
    fclose(usage);
    // What the purge leaves out, said once the files are in place.
    std::string left_out;
    if (settings.purging() && purge.telixuse_new && purge.telix_trash && end.in_session())
        left_out = left_out_text(purge, end, usage_name, purge.telixuse_new->name,
                                 purge.telix_trash->name);
    if (purge.end_purge() != 0)
        failed = 1;

    for (auto *file : {&purge.telixuse_new, &purge.telix_trash})
        if (close_out(*file) != 0)
            failed = 1;
    for (call_output *o : completion.outputs)
        if (o->finish() != 0)
            failed = 1;
    outputs.clear();
    // What went to standard output (the sessions shown by /M) is an output
    // too: a run that could not write it has failed.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        report("\nCannot write standard output");
        failed = 1;
    }
    // So are the findings of the check, on the error stream.
    if (settings.do_check && (fflush(stderr) != 0 || ferror(stderr)))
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
    forget_opened_files();
    set_crlf_out(false);
    release_signals();
    dialogue_on_standard_output(false);
    own_text_to_error_stream(false);
}
