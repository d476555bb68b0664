// Output files: a temporary file beside the name, the run's line end, and
// the commit that puts every output in its place at once.
#include "bytes/output_file.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "bytes/error_text.h"
#include "bytes/file_identity.h"
#include "bytes/folder_lock.h"
#include "bytes/output_place.h"
#include "bytes/standard_streams.h"
#include "process/signals.h"
#include "bytes/report.h"
#include "bytes/temp_journal.h"
#include "mylib.h"

// The buffer of an output's stream: see open_output.
constexpr size_t stream_buffer_size = 1 << 16;

namespace {

// Outputs written to a temporary file, waiting to be put in the place of
// their name once the run has gone well.
struct pending_output {
    std::string name;        // as given, for messages
    std::string temp;        // the temporary file's full path
    std::string temp_base;   // and its name in its folder
    std::string target;      // the full path temp takes, or empty
    std::string target_base; // and its name in the folder
    std::string copy_to;     // or the descriptor's name temp is copied into
    std::shared_ptr<output_place> place; // the folder of temp and target
};

// What this process has of its outputs, in one record: it is global
// because a signal handler must find the temporary files to remove at any
// moment of a run.
struct outputs_of_process {
    std::vector<pending_output> pending;
    // The temporary files, in the storage the run hands over
    // (use_temporary_slots), as plain arrays, so that a signal handler can
    // remove them without touching the heap.
    temp_slot *slots = nullptr;
    volatile sig_atomic_t slot_count = 0;
};
outputs_of_process outputs;

void remove_temporaries()
{
    for (int i = 0; i < outputs.slot_count; i++)
        if (outputs.slots[i].used)
            remove_at(outputs.slots[i].folder, outputs.slots[i].name, outputs.slots[i].base);
    remove_journals();
}

void untrack_temporary(const std::string &name)
{
    for (int i = 0; i < outputs.slot_count; i++) {
        if (outputs.slots[i].used && name == outputs.slots[i].name) {
            outputs.slots[i].used = 0;
            close_folder(outputs.slots[i].folder);
            outputs.slots[i].folder = -1;
        }
    }
}

// A place held while outputs and their temporaries are in its folder.
std::shared_ptr<output_place> hold(output_place &p)
{
    return std::shared_ptr<output_place>(new output_place(p), [](output_place *q) {
        release_place(*q);
        delete q;
    });
}

// Removes, once a run, what killed runs left in a folder korven writes to.
void clean_folder(const output_place &p, opened_files &files)
{
    file_id id;
    if (!id_of_folder(p.folder_path.c_str(), id) || !files.clean_once(id))
        return;
    remove_stale_temporaries(p, files.ids());
}

// Why a name could not be opened, when it is not only that it cannot be.
struct refusal {
    bool planted = false;   // another user's, in a folder they can write
    std::string planted_by; // whose
    int journal = 0;        // the journal could not be written: why
    std::string folder;     // where
};

// What cannot be replaced by a rename (a terminal, a pipe, a device) is
// written in place, decided by what the name opens, not by its path. A
// descriptor korven has open is opened by its name, which the system
// gives meaning; anything else at the place found.
std::unique_ptr<out_stream> open_in_place(const char *name, refusal &why)
{
    FILE *fp = nullptr;
    if (is_descriptor_name(name)) {
        fp = open_file(name, "wb");
    } else {
        output_place p;
        place_found found = find_output_place(name, p);
        why.planted = found == place_found::planted;
        why.planted_by = p.planted_by;
        if (found != place_found::found)
            return nullptr;
        if (p.kind == file_kind::special)
            fp = open_at(p);
        release_place(p);
    }
    if (fp == nullptr)
        return nullptr;
    return std::make_unique<out_stream>(out_stream{fp, name, {}, {}, {}});
}

// A regular file, or a name that does not exist yet, is written to a
// temporary file beside it: the file the user had stays whole until the run
// has gone well. A device or a pipe is written in place. why says when the
// name is refused as planted by another user, or the journal of its
// folder cannot be written.
std::unique_ptr<out_stream> open_for_writing(const char *name, const output_rules &rules,
                                             refusal &why)
{
    why = refusal();
    file_kind kind = kind_of(name);
    if (kind == file_kind::directory)
        return nullptr;
    if (kind == file_kind::special)
        return open_in_place(name, why);
    // A regular file reached through a descriptor korven has open is
    // written in place too, but only at the commit, from a temporary copy
    // in the system's temporary folder.
    const bool through_descriptor = kind == file_kind::regular && is_descriptor_name(name);
    output_place found;
    if (through_descriptor) {
        std::string dir = temporary_folder();
        if (dir.empty() || !find_folder_place(dir, found))
            return nullptr;
    } else {
        place_found f = find_output_place(name, found);
        why.planted = f == place_found::planted;
        why.planted_by = found.planted_by;
        if (f != place_found::found)
            return nullptr;
    }
    std::shared_ptr<output_place> place = hold(found);
    // What the name was a moment ago it must still be.
    if (!through_descriptor &&
        (place->kind != kind || (kind == file_kind::regular && !is_writable_at(*place))))
        return nullptr;
    // What killed runs left there goes first: the probe and the temporary
    // are recorded in a journal of this run's.
    clean_folder(*place, *rules.files);
    // A name the folder's file system cannot hold falls back at once, not
    // at the end of the run. The probe is made whole or not at all.
    if (!through_descriptor && kind == file_kind::missing) {
        hold_signals();
        bool holds = can_hold_name(*place);
        release_signals();
        if (!holds) {
            why.journal = journal_failure();
            why.folder = place->folder_path;
            return nullptr;
        }
    }
    std::string target = through_descriptor ? std::string() : place->path();
    if (place->folder_path.size() + 32 >= sizeof(temp_slot::name))
        return nullptr;
    int slot = 0;
    while (slot < outputs.slot_count && outputs.slots[slot].used)
        slot++;
    if (slot == outputs.slot_count)
        return nullptr;
    on_interrupt(remove_temporaries);
    // Marked first, by the folder alone: a signal while the file is being
    // made removes nothing, and a later run removes what the journal names.
    std::string made;
    hold_signals();
    FILE *fp = create_file_at(*place, ".korven-", made, true);
    if (fp != nullptr) {
        std::string temp = name_in(place->folder_path, made);
        temp_slot &t = outputs.slots[slot];
        memcpy(t.name, temp.c_str(), temp.size() + 1);
        memcpy(t.base, made.c_str(), made.size() + 1);
        t.folder = keep_folder(*place);
        t.used = 1;
    }
    release_signals();
    if (fp == nullptr) {
        why.journal = journal_failure();
        why.folder = place->folder_path;
        return nullptr;
    }
    file_id old;
    if (kind == file_kind::regular && id_of_name(name, old))
        rules.files->remember_file_id(old);
    if (kind == file_kind::missing)
        rules.files->remember_new_name(target.c_str());
    rules.files->remember_stream(fp);
    // Written in pieces of 64 KB: the C library's own buffer is a block of
    // the disk (4 KB), so that a log purged piece by piece would take a
    // system call every 4 KB. The buffer is the stream's until it is closed.
    char *buffer = static_cast<char *>(malloc(stream_buffer_size));
    if (buffer != nullptr && setvbuf(fp, buffer, _IOFBF, stream_buffer_size) != 0) {
        free(buffer);
        buffer = nullptr;
    }
    auto s =
        std::make_unique<out_stream>(out_stream{fp, name, outputs.slots[slot].name, target, {}});
    s->buffer = buffer;
    s->temp_base = made;
    s->place = place;
    s->room_ahead = true; // a file of korven's own, which it closes
    if (through_descriptor)
        s->copy_to = name;
    else
        s->target_base = place->base;
    return s;
}

} // namespace

namespace {


// A name no output may take: a file of this run, a planted link, the
// standard output that carries a dialogue, or a descriptor of korven's
// own other than its standard streams (its journal, its lock, a file it
// reads).
bool is_refused(const char *name, const output_rules &rules)
{
    return rules.files->is_opened_file(name) || (rules.dialogue && is_file_of_descriptor(name, 1)) ||
           own_descriptor_of(name) > 2;
}

// What korven says on standard output must not go into an output there.
std::unique_ptr<out_stream> opened(std::unique_ptr<out_stream> s, const output_rules &rules)
{
    s->crlf = rules.crlf;
    if (s && is_file_of_descriptor(s->name.c_str(), 1))
        own_text_to_error_stream(true);
    return s;
}

} // namespace

void use_temporary_slots(std::span<temp_slot> slots)
{
    // Held while the storage changes hands, so that no signal finds it
    // half given.
    hold_signals();
    outputs.slots = slots.data();
    outputs.slot_count = static_cast<sig_atomic_t>(slots.size());
    release_signals();
}

namespace {

// Why a name cannot be written, as the system would say it: it is a folder,
// its folder is not there or may not be written, or it may not be; else
// the error last met (err), or an input or output fault.
int why_not_writable(const char *name, int err)
{
    if (kind_of(name) == file_kind::directory)
        return EISDIR;
    std::string path = name;
    std::string folder = folder_of(path);
    if (folder.empty())
        folder = ".";
    if (kind_of(folder.c_str()) == file_kind::missing)
        return ENOENT;
    if (kind_of(folder.c_str()) != file_kind::directory)
        return ENOTDIR;
    if (kind_of(name) != file_kind::missing && !can_write(name))
        return EACCES;
    if (!can_write(folder.c_str()))
        return EACCES;
    return err != 0 ? err : EIO;
}

// Says why name could not be opened (default: the default name). True when
// the run cannot go on to another name: the journal of a folder cannot be
// written, so nothing can be made there, or anywhere with certainty.
bool say_refusal(const char *name, const refusal &why, bool default_name,
                 const output_rules &rules)
{
    const char *which = default_name ? "default " : "";
    if (why.journal != 0) {
        report("\nCannot write a journal of korven's temporaries in %s: %s", why.folder.c_str(),
               error_text(why.journal));
        return true;
    }
    if (why.planted)
        report("\nRefusing to overwrite %s%s: it belongs to %s, in a folder %s can write", which,
               name, why.planted_by.c_str(), why.planted_by.c_str());
    else if (is_refused(name, rules))
        report("\nRefusing to overwrite %s%s", which, name);
    else if (default_name)
        report("\nCannot open default %s", name);
    else
        report("\nCannot open %s file", name);
    return false;
}

} // namespace

std::unique_ptr<out_stream> my_openw_file(const char *whatfile, const char *default_file,
                                          const output_rules &rules, bool strict)
{
    refusal why;
    if (whatfile != nullptr) {
        std::unique_ptr<out_stream> s;
        errno = 0;
        if (!is_refused(whatfile, rules) && (s = open_for_writing(whatfile, rules, why)))
            return opened(std::move(s), rules);
        int err = errno;
        // A name given by a long option is the file the user chose: no
        // fallback to the default, and why it cannot be.
        if (strict && why.journal == 0 && !why.planted && !is_refused(whatfile, rules)) {
            report("\nCannot open %s: %s", whatfile, error_text(why_not_writable(whatfile, err)));
            return nullptr;
        }
        if (say_refusal(whatfile, why, false, rules) || strict)
            return nullptr;
        report("\nTrying default %s", default_file);
    }
    std::unique_ptr<out_stream> s;
    why = refusal();
    if (!is_refused(default_file, rules) && (s = open_for_writing(default_file, rules, why)))
        return opened(std::move(s), rules);
    say_refusal(default_file, why, true, rules);
    return nullptr;
}

namespace {

// Writes bytes to s's file, and asks the disk to take them as they come.
void write_now(out_stream *s, std::string_view bytes)
{
    // Once a file has 8 MB, the disk's room is set aside a megabyte ahead of
    // what is written: on Linux that costs the system a third less than
    // finding room for each page as it comes (the exports write about as
    // much as the log holds). A smaller file is left as it is: giving the
    // room left back at its close (a third of a millisecond) costs more
    // than the room saves on fewer megabytes.
    constexpr uint64_t room_step = 1 << 20, room_from = 8 << 20;
    if (s->room_ahead && s->handed >= room_from && s->handed + bytes.size() > s->room_end) {
        const uint64_t from = s->room_end > s->handed ? s->room_end : s->handed;
        const uint64_t to = s->handed + bytes.size() + room_step;
        if (set_room_aside(s->fp, from, to - from))
            s->room_end = to;
        else
            s->room_ahead = false;
    }
    s->handed += bytes.size();
    // What fills the stream's buffer at least once goes past it: the
    // exports hand over tens of kilobytes at a time, which the buffer
    // would only copy.
    if (bytes.size() >= stream_buffer_size) {
        if (!write_through(s->fp, bytes))
            s->write_failed = true;
    } else {
        fwrite(bytes.data(), 1, bytes.size(), s->fp);
    }
    // A durable output is pushed to the disk before it takes its name: the
    // disk is asked to start on each new megabyte of it, so that the wait at
    // the end is short.
    constexpr size_t push_every = 1 << 20;
    if (s->durable && !s->temp.empty() && (s->unpushed += bytes.size()) >= push_every) {
        fflush(s->fp);
        start_writing_out(s->fp, s->pushed, s->unpushed);
        s->pushed += s->unpushed;
        s->unpushed = 0;
        // And every few megabytes, it is made durable so far, on a thread
        // of its own: the disk's cache is then emptied as the run goes, not
        // all at the end.
        constexpr uint64_t sync_every = 8 << 20;
        if (s->copy_to.empty() && s->pushed - s->synced >= sync_every) {
            if (!s->syncer)
                s->syncer = std::make_unique<background_sync>(s->fp);
            if (s->syncer->request())
                s->synced = s->pushed;
        }
    }
}

} // namespace

void out_bytes(out_stream *s, std::string_view bytes)
{
    // The kept log and the trash are written on a thread of their own:
    // they take as many bytes as the log, and the thread that reads it
    // would otherwise wait on each write.
    if (!s->writer_asked && s->durable && !s->temp.empty() && s->copy_to.empty()) {
        s->writer_asked = true;
        s->writer = stream_writer::start([s](std::string_view b) { write_now(s, b); });
    }
    if (s->writer)
        s->writer->write(bytes);
    else
        write_now(s, bytes);
}

void out_text(out_stream *s, std::string_view text)
{
    if (!s->crlf) {
        out_bytes(s, text);
        return;
    }
    // One write for the whole text, with every '\n' made CR LF.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t nl;
    while ((nl = text.find('\n')) != std::string_view::npos) {
        out.append(text.substr(0, nl));
        out.append("\r\n");
        text.remove_prefix(nl + 1);
    }
    out.append(text);
    out_bytes(s, out);
}

void out_printf(out_stream *s, const char *fmt, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out_text(s, std::string_view(small, n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(big.data(), big.size(), fmt, again);
        big.resize(static_cast<size_t>(n));
        out_text(s, big);
    }
    va_end(again);
}

int close_out(std::unique_ptr<out_stream> &s)
{
    if (!s)
        return 0;
    if (s->writer) {
        s->writer->finish();
        s->writer.reset();
    }
    bool failed = fflush(s->fp) != 0 || ferror(s->fp) != 0 || s->write_failed;
    if (s->room_end > 0)
        give_back_room(s->fp);
    if (s->syncer && !s->syncer->finish())
        failed = true;
    // Only what cannot be made again from the log waits for the disk: the
    // others still take their names whole, by the rename, or not at all.
    if (s->durable && !s->temp.empty() && s->copy_to.empty() && !failed)
        failed = sync_stream(s->fp) != 0;
    failed = fclose(s->fp) != 0 || failed;
    free(s->buffer);
    if (failed)
        report("\nCannot write %s", s->name.c_str());
    if (!s->temp.empty()) {
        if (failed) {
            remove_at(s->place->folder, s->temp.c_str(), s->temp_base.c_str());
            untrack_temporary(s->temp);
        } else {
            outputs.pending.push_back(
                {s->name, s->temp, s->temp_base, s->target, s->target_base, s->copy_to, s->place});
        }
    }
    s.reset();
    return failed ? 1 : 0;
}

namespace {

// One output's way into its place: the file it replaces goes aside first,
// so that a failure at any step can put every old file back.
struct commit_step {
    const pending_output *p;
    std::string aside;     // where the file the user had waits, if there was one
    bool placed = false;   // the new file has its name
};

void remove_in_folder(const pending_output &p, const std::string &base)
{
    remove_at(p.place->folder, name_in(p.place->folder_path, base).c_str(), base.c_str());
}

// A free name in the folder of the output for its old file: the old file
// is renamed over it. The journal records the name, and then, before the
// rename, the old file's identity: a later run removes it only when the
// run recorded that it committed, since until then it may be the only
// copy of the user's file.
std::string aside_name(const pending_output &p)
{
    std::string made;
    FILE *fp = create_file_at(*p.place, aside_prefix, made, true);
    if (fp == nullptr)
        return {};
    fclose(fp);
    if (!record_aside(*p.place, made, p.target_base)) {
        remove_in_folder(p, made);
        return {};
    }
    return made;
}

// Puts back what steps moved, last first. An old file that cannot be put
// back is named with where it is, so that the user can put it back.
void undo_steps(std::vector<commit_step> &steps)
{
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
        if (!s->aside.empty()) {
            if (rename_at(*s->p->place, s->aside, s->p->target_base) != 0) {
                std::string beside = folder_of(s->p->name);
                report("\n%s: the previous file is kept as %s", s->p->name.c_str(),
                       (beside.empty() ? s->aside : name_in(beside, s->aside)).c_str());
            }
        } else if (s->placed) {
            remove_in_folder(*s->p, s->p->target_base);
        }
    }
}

// Writes a copy for a descriptor into it. Returns 0, or 1 after the message.
int copy_into_descriptor(const pending_output &p)
{
    if (write_to_descriptor(p.copy_to.c_str(), p.temp.c_str()) == 0)
        return 0;
    report("\nCannot write %s", p.copy_to.c_str());
    return 1;
}

// Every output takes its name, or none does. Returns 0, or 1 after the
// message.
int replace_all()
{
    // What is written in place comes first: once written it cannot be
    // taken back, so no name has changed if it fails.
    for (const pending_output &p : outputs.pending)
        if (!p.copy_to.empty() && copy_into_descriptor(p) != 0)
            return 1;
    std::vector<commit_step> steps;
    for (const pending_output &p : outputs.pending) {
        if (!p.copy_to.empty())
            continue;
        commit_step step{&p, {}};
        if (exists_at(*p.place, p.target_base)) {
            step.aside = aside_name(p);
            if (step.aside.empty() || rename_at(*p.place, p.target_base, step.aside) != 0) {
                if (!step.aside.empty())
                    remove_in_folder(p, step.aside);
                report("\nCannot write %s", p.target.c_str());
                undo_steps(steps);
                return 1;
            }
        }
        steps.push_back(step);
    }
    for (commit_step &step : steps) {
        if (rename_at(*step.p->place, step.p->temp_base, step.p->target_base) != 0) {
            report("\nCannot write %s", step.p->target.c_str());
            undo_steps(steps);
            return 1;
        }
        step.placed = true;
    }
    record_committed();
    // The old outputs go; one that cannot is said, and its journal stays,
    // so that a later run removes it.
    for (const commit_step &step : steps) {
        if (step.aside.empty())
            continue;
        if (int err = remove_file_at(*step.p->place, step.aside)) {
            report("\nCannot remove %s, the previous %s: %s",
                   name_in(step.p->place->folder_path, step.aside).c_str(), step.p->name.c_str(),
                   error_text(err));
            keep_journal_of(*step.p->place);
        }
    }
    return 0;
}

} // namespace

int commit_outputs(int keep)
{
    int failed = 0;
    if (keep && !outputs.pending.empty()) {
        // A signal now would leave some outputs new and some old: it waits
        // until the names have changed, or have all been put back. Once
        // they have changed the run has gone well, and ends so: the signal
        // stays held to the end of the process, and never comes.
        hold_signals();
        failed = replace_all();
        if (failed)
            release_signals();
    }
    for (const pending_output &p : outputs.pending) {
        if (!keep || failed || !p.copy_to.empty())
            remove_in_folder(p, p.temp_base);
        untrack_temporary(p.temp);
    }
    outputs.pending.clear();
    // Every temporary of the run is gone or has its name: so go the
    // journals that named them.
    end_journals();
    return failed;
}

void abandon_outputs()
{
    remove_temporaries();
    for (int i = 0; i < outputs.slot_count; i++) {
        if (outputs.slots[i].used)
            close_folder(outputs.slots[i].folder);
        outputs.slots[i].used = 0;
    }
    outputs.pending.clear();
    end_journals();
}
