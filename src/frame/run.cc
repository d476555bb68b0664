// The run: the outputs opened in their order, the scan chosen, the outputs
// closed and committed together.
#include "frame/run.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(KORVEN_THREADS)
#include <thread>
#endif

#include "bytes/error_text.h"
#include "bytes/file_identity.h"
#include "bytes/folder_lock.h"
#include "bytes/standard_streams.h"
#include "bytes/terminal_lines.h"
#include "bytes/opened_files.h"
#include "bytes/piece_reader.h"
#include "frame/command_line.h"
#include "bytes/output_file.h"
#include "bytes/report.h"
#include "mylib.h"
#include "process/processors.h"
#include "process/signals.h"
#include "tariff/tariff_check.h"
#include "usage_log/call_output.h"
#include "usage_log/log_check.h"
#include "usage_log/log_history.h"
#include "usage_log/session_cut.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/plain_scan.h"
#include "usage_log/scanner.h"
#include "usage_log/session_purge.h"

namespace {

// The questions of /M would be answered by the log's own bytes: said.
void refuse_asking_about(const char *log)
{
    report("\nCannot ask about the sessions of %s: it is the standard input, where the "
           "answers come from",
           log);
}

// Lines first to last of a log, bytes of them, which the purge writes to
// neither file.
std::string neither_file_text(uint64_t first, uint64_t last, const char *log, uint64_t bytes,
                              const std::string &kept, const std::string &trash)
{
    std::string text = first == last ? "\nLine " : "\nLines ";
    text += std::to_string(first);
    if (first != last)
        text += " to " + std::to_string(last);
    text += " of ";
    text += log;
    text += " (" + std::to_string(bytes) + " bytes) ";
    text += first == last ? "is" : "are";
    text += " in neither " + kept + " nor " + trash + ": the log's last session is not closed";
    return text;
}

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
    return neither_file_text(lines - held_lines + 1, lines, log, end.size - end.session_from, kept,
                             trash);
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
        if (settings.days.first_day || settings.days.last_day)
            completion_.outside = &outside_;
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
        begin_scan(log_name_);
        scan_part(how, reader, log_name_, end_);
        end_scan(end_);
    }

    // The same in steps, for several logs read as one: the check (its
    // summary naming the logs as check_name) and the scanner made; each
    // log read, the scanner's state carried from one to the next; the end.
    void begin_scan(const std::string &check_name)
    {
        if (settings_.do_check) {
            tariff_counts_ = report_tariff_check(pay_);
            check_ = std::make_unique<log_check>(check_name);
        }
        scan_context context;
        context.completion = &completion_;
        context.days = settings_.days;
        context.sessions = &purge_;
        scanner_.emplace(context);
    }

    void scan_part(const scan_choice &how, piece_reader &reader, const char *name, log_end &end)
    {
        if (scan_log(settings_, how, reader, *scanner_, purge_, check_.get(), end) != 0) {
            report("\nCannot read %s", name);
            failed_ = 1;
        }
    }

    void end_scan(const log_end &end)
    {
        end_ = end;
        end_.outside_first = outside_.first();
        end_.outside_last = outside_.last();
        if (extras_.end_state != nullptr)
            *extras_.end_state = scanner_->state();
        // The check's end comes first: the JSON document carries its counts.
        if (check_)
            end_check(tariff_counts_);
        for (call_output *o : completion_.outputs)
            o->end(end_);
    }

    // After each of several logs: a session it ends inside goes to neither
    // file (and is named once the files are in place, as left_out says of
    // it, when it is not blank); what only its end shows is checked; and
    // the next log begins a line and a session of its own.
    void after_log(const log_end &part, const std::string &left_out, bool another_follows)
    {
        if (settings_.purging() && part.in_session() && !purge_.session_held().blank &&
            purge_.telixuse_new && purge_.telix_trash)
            several_left_out_ += left_out;
        if (!another_follows)
            return;
        if (check_)
            check_->end_log(part);
        if (part.in_session())
            purge_.drop_held_session();
        scanner_state &st = scanner_->state();
        st.closing_line = 0;
        st.a_purger = 1;
    }

    // Several logs: the run's facts name them, and the purge's notes on
    // what it left out are theirs.
    void read_several(std::vector<log_fact> logs)
    {
        several_ = true;
        facts_.logs = std::move(logs);
    }

    // The names of the purge's files, once open.
    std::string kept_name() const { return purge_.telixuse_new ? purge_.telixuse_new->name : ""; }
    std::string trash_name() const { return purge_.telix_trash ? purge_.telix_trash->name : ""; }

    log_check *check() { return check_.get(); }
    void fail() { failed_ = 1; }

    // Closes every output and puts them in their places together, or none
    // when anything failed; then says what the purge left out. 0, or 2
    // when the run failed.
    int finish()
    {
        // What the purge leaves out, said once the files are in place.
        std::string left_out = several_left_out_;
        if (!several_ && settings_.purging() && purge_.telixuse_new && purge_.telix_trash &&
            end_.in_session())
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
                {std::string(finding_key(f)), check_->check_counts()[k], is_note(f),
                 f == finding::unknown_entry});
        }
        end_.log_check.push_back({"note_kinds", check_->note_kinds_noted(), true});
        if (several_)
            end_.log_check.push_back({"repeated", check_->repeated(), true});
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
    outside_days outside_;
    std::unique_ptr<log_check> check_;
    std::array<uint64_t, tariff_finding_kinds> tariff_counts_ = {};
    std::optional<scanner> scanner_;
    log_end end_;
    int failed_ = 0;
    bool several_ = false;
    std::string several_left_out_;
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
        refuse_asking_about(name);
        fclose(usage);
        refused = true;
        return nullptr;
    }
    return usage;
}

// The workers of the first pass over several logs and of deciding what of
// them is read: one for each processor, when the scan may have workers at
// all (reading a block of its own, a cutting worker is of use where the
// scan's would not be).
unsigned history_workers() { return scan_workers() == 0 ? 0 : usable_processors(); }

// The logs named as words, read as one history: each cut into its sessions
// first, one at a time; a stream among them copied first to a file of its
// own, which goes at the end.
class several_logs {
public:
    several_logs(const run_settings &settings, opened_files &files)
        : settings_(settings), files_(files)
    {
    }
    ~several_logs()
    {
        for (FILE *copy : copies_)
            if (copy != nullptr)
                fclose(copy);
    }
    several_logs(const several_logs &) = delete;
    several_logs &operator=(const several_logs &) = delete;

    std::vector<log_plan> plans;

    // Cuts every log and decides what of each is read. 0, 1 when a log
    // cannot be read (said), 2 when refused (said).
    int cut_all()
    {
        // A few logs are open and cut at once, each on workers of its own.
        constexpr size_t at_once = 4;
        const std::vector<std::string> &words = settings_.words;
        plans.resize(words.size());
        for (size_t first = 0; first < words.size(); first += at_once) {
            size_t last = first + at_once < words.size() ? first + at_once : words.size();
            std::vector<FILE *> open;
            int refused = 0;
            for (size_t i = first; i < last && refused == 0; i++) {
                FILE *fp = open_to_cut(i, refused);
                if (fp != nullptr)
                    open.push_back(fp);
            }
            std::vector<char> read(open.size(), 0);
            if (refused == 0)
                cut_together(first, open, read);
            for (size_t k = 0; k < open.size(); k++)
                if (copies_[first + k] == nullptr)
                    fclose(open[k]);
            if (refused != 0)
                return refused;
            for (size_t k = 0; k < open.size(); k++)
                if (!read[k]) {
                    report("\nCannot read %s", words[first + k].c_str());
                    return 1;
                }
        }
        bool unreadable = false;
        // The digests asked for come in the order of the logs: each log is
        // opened again once for all of its own.
        size_t digesting = SIZE_MAX;
        FILE *digested_from = nullptr;
        const bool decided = decide_history(
            plans,
            [&](size_t la, const session_mark &a, size_t lb, const session_mark &b, uint64_t size) {
                FILE *fa = open_again(la);
                FILE *fb = fa != nullptr ? open_again(lb) : nullptr;
                bool same = fb != nullptr && same_reduced_start(fa, a.from, fb, b.from, size);
                unreadable = unreadable || fa == nullptr || fb == nullptr;
                put_back(la, fa);
                put_back(lb, fb);
                return same;
            },
            [&](size_t l, const session_mark &m, bool file_end, session_digest &digest) {
                if (l != digesting) {
                    put_back(digesting, digested_from);
                    digesting = l;
                    digested_from = open_again(l);
                }
                if (digested_from == nullptr)
                    return false;
                if (digest_session(digested_from, m, file_end, digest))
                    return true;
                report("\nCannot read %s", plans[l].name.c_str());
                return false;
            },
            history_workers());
        if (digested_from != nullptr)
            put_back(digesting, digested_from);
        unreadable = unreadable || !decided;
        return unreadable ? 1 : 0;
    }

    // Opens log i for its first reading (a stream copied first). Null,
    // refused 1 when it cannot be read, 2 when refused (said).
    FILE *open_to_cut(size_t i, int &refused)
    {
        const std::string &word = settings_.words[i];
        plans[i].name = word;
        FILE *fp = my_open_named(word.c_str(), files_);
        if (fp == nullptr) {
            refused = 1;
            return nullptr;
        }
        if (settings_.do_manual_purge && is_standard_input(fp)) {
            refuse_asking_about(word.c_str());
            refused = 2;
            return nullptr;
        }
        file_id id;
        FILE *copy = nullptr;
        if (!id_of_stream(fp, id)) {
            copy = copy_of_stream(fp, word.c_str());
            if (copy == nullptr) {
                refused = 1;
                return nullptr;
            }
        }
        ids_.push_back(id);
        copies_.push_back(copy);
        return copy != nullptr ? copy : fp;
    }

    // Cuts the logs open, from first on, each on a thread of its own.
    void cut_together(size_t first, const std::vector<FILE *> &open, std::vector<char> &read)
    {
        // Running out of memory on a thread is thrown again here.
        std::vector<std::exception_ptr> thrown(open.size());
        // The workers shared among the logs cut together by their sizes, so
        // that their cuts end about together.
        const unsigned all = history_workers();
        uint64_t bytes = 0;
        for (FILE *fp : open)
            bytes += file_size_of(fp);
        std::vector<unsigned> workers(open.size(), all > 0 ? 1 : 0);
        if (all > open.size() && bytes > 0)
            for (size_t k = 0; k < open.size(); k++)
                workers[k] += static_cast<unsigned>((all - open.size()) * file_size_of(open[k]) / bytes);
        auto cut = [&](size_t k) {
            try {
                read[k] = cut_sessions(open[k], plans[first + k].cut, workers[k]) ? 1 : 0;
            } catch (...) {
                thrown[k] = std::current_exception();
            }
        };
#if defined(KORVEN_THREADS)
        if (scan_workers() > 0 && open.size() > 1) {
            std::vector<std::thread> threads;
            for (size_t k = 1; k < open.size(); k++)
                threads.emplace_back(cut, k);
            cut(0);
            for (std::thread &t : threads)
                t.join();
            for (const std::exception_ptr &e : thrown)
                if (e)
                    std::rethrow_exception(e);
            return;
        }
#endif
        for (size_t k = 0; k < open.size(); k++) {
            cut(k);
            if (thrown[k])
                std::rethrow_exception(thrown[k]);
        }
        return;
    }

    // Log i open again for its second reading, the same file as it was (a
    // copy of a stream is its copy). Null when not (said).
    FILE *open_again(size_t i)
    {
        if (copies_[i] != nullptr)
            return copies_[i];
        const char *name = plans[i].name.c_str();
        FILE *fp = my_open_named(name, files_);
        if (fp == nullptr)
            return nullptr;
        file_id id;
        if (!id_of_stream(fp, id) || !(id == ids_[i])) {
            report("\n%s changed while it was read", name);
            fclose(fp);
            return nullptr;
        }
        return fp;
    }

    // True when log i is read from a copy of a stream.
    bool is_copy(size_t i) const { return copies_[i] != nullptr; }

    // Done with what open_again gave.
    void put_back(size_t i, FILE *fp)
    {
        if (fp != nullptr && fp != copies_[i])
            fclose(fp);
    }

    // What the run's facts say of each log.
    std::vector<log_fact> facts() const
    {
        std::vector<log_fact> logs;
        for (const log_plan &p : plans)
            logs.push_back({p.name, p.cut.size, p.cut.sessions.size(), p.left_out()});
        return logs;
    }

    // "A.USE and 2 more logs", for the check's summary.
    std::string summary_name() const { return plans[0].name + more_logs_text(plans.size()); }

private:
    // A copy of what a stream holds, in a file of its own that goes once
    // closed; null when it cannot be made (said).
    FILE *copy_of_stream(FILE *fp, const char *name)
    {
        FILE *copy = create_scratch_file(temporary_folder());
        bool copied = copy != nullptr;
        std::vector<char> block(1 << 16);
        for (size_t n; copied && (n = fread(block.data(), 1, block.size(), fp)) > 0;)
            copied = fwrite(block.data(), 1, n, copy) == n;
        if (copied && ferror(fp)) {
            report("\nCannot read %s", name);
            copied = false;
        } else if (!copied || fflush(copy) != 0) {
            report("\nCannot copy %s to a temporary file: %s", name, error_text(errno));
            copied = false;
        }
        if (!is_standard_input(fp))
            fclose(fp);
        if (!copied && copy != nullptr) {
            fclose(copy);
            copy = nullptr;
        }
        return copy;
    }

    const run_settings &settings_;
    opened_files &files_;
    std::vector<file_id> ids_;
    std::vector<FILE *> copies_;
};

// Whether a log's stretches read still hash as when it was cut: hashed
// again on a thread of its own while the scan reads them, from the log
// opened again (or, for a copy of a stream, after the scan).
class change_watch {
public:
    change_watch(several_logs &logs, size_t i, const std::vector<read_range> &ranges)
        : logs_(logs), i_(i), ranges_(ranges)
    {
#if defined(KORVEN_THREADS)
        if (!logs.is_copy(i)) {
            own_ = logs.open_again(i);
            if (own_ != nullptr)
                thread_ = std::thread([this] { same_ = ranges_unchanged(own_, ranges_); });
        }
#endif
    }
    ~change_watch() { end(); }
    change_watch(const change_watch &) = delete;
    change_watch &operator=(const change_watch &) = delete;

    // Once the scan is done; fp is the log it read.
    bool unchanged(FILE *fp)
    {
        if (!end())
            same_ = ranges_unchanged(fp, ranges_);
        return same_;
    }

private:
    // Ends the watch on its thread; false when there was none.
    bool end()
    {
#if defined(KORVEN_THREADS)
        if (thread_.joinable()) {
            thread_.join();
            logs_.put_back(i_, own_);
            own_ = nullptr;
            return true;
        }
#endif
        return false;
    }
    several_logs &logs_;
    size_t i_;
    const std::vector<read_range> &ranges_;
    FILE *own_ = nullptr;
    bool same_ = false;
#if defined(KORVEN_THREADS)
    std::thread thread_;
#endif
};

// What the check says of what was left out of log i, and of where it
// begins when it begins before the log before it ends.
void check_left_out(log_check &check, several_logs &logs, size_t i, found_stamp &last)
{
    const log_plan &plan = logs.plans[i];
    for (const left_out_run &r : left_out_runs(plan)) {
        std::string lines = r.first_line == r.last_line
                                ? "line " + std::to_string(r.first_line)
                                : "lines " + std::to_string(r.first_line) + " to " +
                                      std::to_string(r.last_line);
        const std::string &holder = logs.plans[r.holder].name;
        bool one = r.first_line == r.last_line;
        std::string text =
            r.fate == session_fate::repeats
                ? lines + (one ? " repeats" : " repeat") + " sessions of " + holder + ": left out"
            : r.fate == session_fate::held_further
                ? lines + (one ? " is" : " are") + " the start of a session that " + holder +
                      " holds further: left out"
                : lines + (one ? " is" : " are") + " the start of a session that " + holder +
                      " holds as well: left out";
        check.note_left_out(r.first_line, text);
    }
    if (plan.left_out() == plan.cut.sessions.size())
        return;
    FILE *fp = logs.open_again(i);
    if (fp == nullptr)
        return;
    found_stamp first = first_stamp_read(fp, plan);
    if (last.found && first.found && first.moment < last.moment)
        check.warn_at(first.line,
                      "this log starts at " + first.text + ", before the log before it ends (" +
                          last.text + "): it is read in the order given");
    found_stamp now_last = last_stamp_read(fp, plan);
    if (now_last.found)
        last = now_last;
    logs.put_back(i, fp);
}

// The stretches of a log's file its lines are read from, for the check.
std::vector<log_check::file_stretch> stretches_read(const log_plan &plan)
{
    std::vector<log_check::file_stretch> stretches;
    for (size_t k = 0; k < plan.cut.sessions.size(); k++)
        if (plan.fates[k] == session_fate::kept)
            stretches.push_back({plan.cut.sessions[k].line_ends, plan.cut.sessions[k].first_line});
    return stretches;
}

// Several logs read as one history.
int use_usage_files(const run_settings &settings, const tariff_table &pay, opened_files &files,
                    const scan_choice &how, const run_extras &extras)
{
    several_logs logs(settings, files);
    if (int refused = logs.cut_all(); refused != 0)
        return refused;
    const std::vector<log_plan> &plans = logs.plans;
    run_over_log run(settings, pay, extras, plans[0].name.c_str(), files, plans[0].cut.crlf);
    run.read_several(logs.facts());
    if (!run.open_outputs())
        return 2;
    run.begin_scan(logs.summary_name());
    // The progress is told over what is read of all the logs.
    struct watching {
        const run_extras &extras;
        uint64_t before = 0, size = 0;
    } watch_all{extras};
    for (const log_plan &plan : plans)
        watch_all.size += bytes_to_read(plan);
    log_end end;
    found_stamp last;
    for (size_t i = 0; i < plans.size(); i++) {
        const log_plan &plan = plans[i];
        const bool another_follows = i + 1 < plans.size();
        if (log_check *check = run.check()) {
            check->begin_log(plan.name, stretches_read(plan));
            check_left_out(*check, logs, i, last);
        }
        FILE *fp = logs.open_again(i);
        if (fp == nullptr) {
            run.fail();
            break;
        }
        piece_reader reader(fp);
        reader.read_only(ranges_to_read(plan, another_follows));
        const std::vector<read_range> &ranges = reader.ranges_read();
        if (extras.progress != nullptr)
            reader.watch(
                [](uint64_t bytes_read, void *context) {
                    auto *w = static_cast<watching *>(context);
                    w->extras.progress(w->before + bytes_read, w->size, w->extras.progress_context);
                },
                &watch_all);
        end = log_end();
        // What is read is hashed again alongside, from a file of its own,
        // to tell a log that changed since it was cut.
        change_watch watch(logs, i, ranges);
        run.scan_part(how, reader, plan.name.c_str(), end);
        bool unchanged = watch.unchanged(fp) && !reader.changed();
        logs.put_back(i, fp);
        if (!unchanged) {
            report("\n%s changed while it was read", plan.name.c_str());
            run.fail();
        }
        std::string left_out;
        const session_mark *tail = plan.cut.sessions.empty() ? nullptr : &plan.cut.sessions.back();
        if (tail != nullptr && !tail->closed && plan.fates.back() == session_fate::kept)
            left_out = neither_file_text(tail->first_line, tail->last_line(), plan.name.c_str(),
                                         tail->to - tail->from, run.kept_name(),
                                         run.trash_name());
        run.after_log(end, left_out, another_follows);
        watch_all.before += bytes_to_read(plan);
    }
    run.end_scan(end);
    return run.finish();
}

} // namespace

int use_usage_file(const run_settings &settings, const tariff_table &pay, opened_files &files,
                   const scan_choice &how, const run_extras &extras)
{
    if (settings.words.size() > 1)
        return use_usage_files(settings, pay, files, how, extras);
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
    forget_what_was_written();
    release_signals();
    own_text_to_error_stream(false);
}
