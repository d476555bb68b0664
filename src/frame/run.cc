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
#include "usage_log/session_purge.h"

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

namespace {

// One run over an open log: its outputs opened in their order, the scan,
// and the finish that closes them and puts them in place together.
class run_over_log {
public:
    run_over_log(const run_settings &settings, const tariff_table &pay, const run_extras &extras,
                 const char *log_name, opened_files &files, bool crlf)
        : settings_(settings), pay_(pay), extras_(extras), log_name_(log_name),
          rules_{&files, settings.do_manual_purge != 0, crlf},
          purge_(settings.purging(), settings.do_manual_purge != 0, settings.testmem != 0)
    {
        facts_.log = log_name;
        facts_.tariff = pay.pay_file_name;
        facts_.currency = pay.pay_currency;
        facts_.first_day = settings.days.first_day;
        facts_.last_day = settings.days.last_day;
        completion_.pay = &pay;
        completion_.outputs = extras.outputs;
    }

    // Locks the outputs' folders, then opens every output the settings
    // ask for. False when the folders cannot be locked (nothing opened).
    bool open_outputs()
    {
        // Each output's own name, and its default name's folder (null).
        std::vector<const switch_row *> asked = outputs_asked(settings_);
        std::vector<const char *> names = {nullptr};
        for (const switch_row *row : asked)
            names.push_back(name_of(settings_.*row->name));
        // Whatever a switch names is the user's file: no clean-up of what
        // killed runs left may take it for one of korven's.
        for (const switch_row &row : switches)
            if (row.name != nullptr)
                rules_.files->remember_named_file(name_of(settings_.*row.name));
        use_temporary_slots(temporary_slots());
        if (lock_output_folders(names) != 0)
            return false;
        for (const switch_row *row : asked)
            open_output(*row);
        for (call_output *o : completion_.outputs)
            o->begin(facts_);
        return true;
    }

    // Reads the log to its end, the check alongside when asked.
    void scan(const scan_choice &how, piece_reader &reader)
    {
        std::array<uint64_t, tariff_finding_kinds> tariff_counts = {};
        if (settings_.do_check) {
            tariff_counts = report_tariff_check(pay_);
            check_ = std::make_unique<log_check>(log_name_);
        }
        scan_context context;
        context.completion = &completion_;
        context.days = settings_.days;
        context.sessions = &purge_;
        scanner s(context);
        if (scan_log(settings_, how, reader, s, purge_, check_.get(), end_) != 0) {
            report("\nCannot read %s", log_name_);
            failed_ = 1;
        }
        if (extras_.end_state != nullptr)
            *extras_.end_state = s.state();
        // The check's end comes first: the JSON document carries its counts.
        if (check_)
            end_check(tariff_counts);
        for (call_output *o : completion_.outputs)
            o->end(end_);
    }

    // Closes every output and puts them in their places together, or none
    // when anything failed; then says what the purge left out. 0, or 2
    // when the run failed.
    int finish()
    {
        // What the purge leaves out, said once the files are in place.
        std::string left_out;
        if (settings_.purging() && purge_.telixuse_new && purge_.telix_trash && end_.in_session())
            left_out = left_out_text(purge_, end_, log_name_, purge_.telixuse_new->name,
                                     purge_.telix_trash->name);
        if (purge_.end_purge() != 0)
            failed_ = 1;
        for (auto *file : {&purge_.telixuse_new, &purge_.telix_trash})
            if (close_out(*file) != 0)
                failed_ = 1;
        for (call_output *o : completion_.outputs)
            if (o->finish() != 0)
                failed_ = 1;
        outputs_.clear();
        // What went to standard output (the sessions shown by /M) is an
        // output too: a run that could not write it has failed.
        if (fflush(stdout) != 0 || ferror(stdout)) {
            report("\nCannot write standard output");
            failed_ = 1;
        }
        // So are the findings of the check, on the error stream.
        if (settings_.do_check && (fflush(stderr) != 0 || ferror(stderr)))
            failed_ = 1;
        if (commit_outputs(!failed_) != 0)
            failed_ = 1;
        release_folder_locks();
        if (!failed_ && !left_out.empty())
            report("%s", left_out.c_str());
        return failed_ ? 2 : 0;
    }

private:
    // Opens the output of row. One that cannot be opened fails the run,
    // which still goes on so that every message is given.
    void open_output(const switch_row &row)
    {
        const bool long_named = settings_.named_by_long_option(row.name);
        const char *name = name_of(settings_.*row.name);
        // "-" after a long option is standard output, by the name of its
        // descriptor: written where standard output stands.
        if (long_named && name != nullptr && std::string_view(name) == "-") {
            name = standard_output_name();
            if (name == nullptr) {
                report("\nThis build cannot write an output to standard output: name a file");
                failed_ = 1;
                return;
            }
        }
        std::unique_ptr<out_stream> file =
            my_openw_file(name, row.default_name, rules_, long_named);
        if (!file) {
            failed_ = 1;
            return;
        }
        facts_.outputs.push_back({row.label, file->name});
        if (row.feeds == output_feeds::records) {
            std::unique_ptr<call_output> o = row.make(std::move(file));
            completion_.outputs.push_back(o.get());
            outputs_.push_back(std::move(o));
            return;
        }
        // After Done a user may replace the log with the kept log: the
        // sessions must be on the disk for good by then.
        file->durable = true;
        (row.feeds == output_feeds::kept ? purge_.telixuse_new : purge_.telix_trash) =
            std::move(file);
    }

    // The check's counts, of the log and of the tariff, into the log's end.
    void end_check(const std::array<uint64_t, tariff_finding_kinds> &tariff_counts)
    {
        check_->check_end(end_);
        end_.checked = true;
        for (size_t k = 0; k < finding_kinds; k++) {
            auto f = static_cast<finding>(k);
            end_.log_check.push_back(
                {std::string(finding_key(f)), check_->check_counts()[k], is_note(f)});
        }
        for (size_t k = 0; k < tariff_finding_kinds; k++)
            end_.tariff_check.push_back(
                {tariff_finding_key(static_cast<tariff_finding>(k)), tariff_counts[k], false});
    }

    const run_settings &settings_;
    const tariff_table &pay_;
    const run_extras &extras_;
    const char *log_name_;
    // The questions of /M and their answers' echo are on standard output:
    // no output may go there too.
    output_rules rules_;
    run_facts facts_;
    session_purge purge_;
    std::vector<std::unique_ptr<call_output>> outputs_;
    completion_context completion_;
    std::unique_ptr<log_check> check_;
    log_end end_;
    int failed_ = 0;
};

// Opens the log the settings name, or TELIX.USE. Null when it cannot be
// read (said), or is standard input while the answers of /M come from
// there (said; refused set).
FILE *open_log(const run_settings &settings, opened_files &files, const char *&name,
               bool &refused)
{
    refused = false;
    // A word or --log names the file the user chose; /U falls back.
    const char *chosen = !settings.words.empty() ? settings.words[0].c_str()
                         : settings.named_by_long_option(&run_settings::nusage)
                             ? settings.nusage->c_str()
                             : nullptr;
    FILE *usage = nullptr;
    if (chosen != nullptr) {
        name = chosen;
        usage = my_open_named(name, files);
    } else {
        usage = my_open_file(name_of(settings.nusage), "TELIX.USE", files, &name);
    }
    if (usage == nullptr)
        return nullptr;
    // The questions of /M would be answered by the log's own bytes.
    if (settings.do_manual_purge && is_standard_input(usage)) {
        report("\nCannot ask about the sessions of %s: it is the standard input, where the "
               "answers come from", name);
        fclose(usage);
        refused = true;
        return nullptr;
    }
    return usage;
}

} // namespace

int use_usage_file(const run_settings &settings, const tariff_table &pay, opened_files &files,
                   const scan_choice &how, const run_extras &extras)
{
    const char *usage_name = nullptr;
    bool refused = false;
    FILE *usage = open_log(settings, files, usage_name, refused);
    if (usage == nullptr)
        return refused ? 2 : 1;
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
    // The outputs end their lines as the log's first line does.
    run_over_log run(settings, pay, extras, usage_name, files, reader.first_line_crlf());
    if (!run.open_outputs()) {
        fclose(usage);
        return 2;
    }
    run.scan(how, reader);
    fclose(usage);
    return run.finish();
}

void reset_run_state()
{
    release_signals();
    own_text_to_error_stream(false);
}
