// Output files: a temporary file beside the name, the run's line end, and
// the commit that puts every output in its place at once.
#include "bytes/output_file.h"

#include <csignal>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "bytes/file_system.h"
#include "bytes/interrupt.h"
#include "bytes/opened_files.h"
#include "bytes/report.h"

bool crlf_out = false;

namespace {

// Outputs written to a temporary file, waiting to be put in the place of
// their name once the run has gone well.
struct pending_output {
    std::string temp;
    std::string target;
};
std::vector<pending_output> pending;

// The temporary files, also as plain arrays, so that a signal handler can
// remove them without touching the heap.
constexpr int max_temps = 8;
constexpr size_t max_temp_name = 4096;
char temp_names[max_temps][max_temp_name];
volatile sig_atomic_t temp_used[max_temps];

void remove_temporaries()
{
    for (int i = 0; i < max_temps; i++)
        if (temp_used[i])
            remove_file(temp_names[i]);
}

void untrack_temporary(const std::string &name)
{
    for (int i = 0; i < max_temps; i++)
        if (temp_used[i] && name == temp_names[i])
            temp_used[i] = 0;
}

// A regular file, or a name that does not exist yet, is written to a
// temporary file beside it: the file the user had stays whole until the run
// has gone well. A device or a pipe is written in place.
std::unique_ptr<out_stream> open_for_writing(const char *name)
{
    file_kind kind = kind_of(name);
    if (kind == file_kind::directory)
        return nullptr;
    if (kind == file_kind::special || (kind == file_kind::regular && is_system_name(name))) {
        FILE *fp = fopen(name, "wb");
        if (fp == nullptr)
            return nullptr;
        return std::make_unique<out_stream>(out_stream{fp, name, {}, {}});
    }
    std::string target = full_path(name);
    if (target.empty() || (kind == file_kind::regular && !is_writable(target.c_str())))
        return nullptr;
    int slot = 0;
    while (slot < max_temps && temp_used[slot])
        slot++;
    if (slot == max_temps)
        return nullptr;
    // A short name of its own in the target's folder: a name that the
    // folder takes must not be refused because its temporary file's is
    // longer.
    std::string pattern = (std::filesystem::path(target).parent_path() / ".korven-XXXXXX").string();
    if (pattern.size() >= max_temp_name)
        return nullptr;
    memcpy(temp_names[slot], pattern.c_str(), pattern.size() + 1);
    on_interrupt(remove_temporaries);
    // Marked first: a signal while the file is being made still removes it.
    temp_used[slot] = 1;
    FILE *fp = create_temporary(temp_names[slot], target.c_str());
    if (fp == nullptr) {
        temp_used[slot] = 0;
        return nullptr;
    }
    file_id old;
    if (kind == file_kind::regular && id_of_name(target.c_str(), old))
        remember_file_id(old);
    remember_stream(fp);
    remember_target(target);
    setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    return std::make_unique<out_stream>(out_stream{fp, name, temp_names[slot], target});
}

} // namespace

std::unique_ptr<out_stream> my_openw_file(const char *whatfile, const char *default_file)
{
    if (whatfile != nullptr) {
        if (is_opened_file(whatfile)) {
            report("\nRefusing to overwrite %s", whatfile);
        } else if (auto s = open_for_writing(whatfile)) {
            return s;
        } else {
            report("\nCannot open %s file", whatfile);
        }
        report("\nTrying default %s", default_file);
    }
    if (is_opened_file(default_file)) {
        report("\nRefusing to overwrite default %s", default_file);
        return nullptr;
    }
    if (auto s = open_for_writing(default_file))
        return s;
    report("\nCannot open default %s", default_file);
    return nullptr;
}

void out_bytes(out_stream *s, std::string_view bytes)
{
    fwrite(bytes.data(), 1, bytes.size(), s->fp);
    // A temporary file is pushed to the disk before it takes its name: the
    // disk is asked to start on each new megabyte of it, so that the wait at
    // the end is short.
    constexpr size_t push_every = 1 << 20;
    if (!s->temp.empty() && (s->unpushed += bytes.size()) >= push_every) {
        fflush(s->fp);
        start_writing_out(s->fp, s->pushed, s->unpushed);
        s->pushed += s->unpushed;
        s->unpushed = 0;
    }
}

void out_text(out_stream *s, std::string_view text)
{
    if (!crlf_out) {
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
    bool failed = fflush(s->fp) != 0 || ferror(s->fp) != 0;
    if (!s->temp.empty() && !failed)
        failed = sync_stream(s->fp) != 0;
    failed = fclose(s->fp) != 0 || failed;
    if (failed)
        report("\nCannot write %s", s->name.c_str());
    if (!s->temp.empty()) {
        if (failed) {
            remove_file(s->temp.c_str());
            untrack_temporary(s->temp);
        } else {
            pending.push_back({s->temp, s->target});
        }
    }
    s.reset();
    return failed ? 1 : 0;
}

int commit_outputs(int keep)
{
    int failed = 0;
    for (const pending_output &p : pending) {
        if (keep && !failed && replace_file(p.temp.c_str(), p.target.c_str()) != 0) {
            report("\nCannot write %s", p.target.c_str());
            failed = 1;
        }
        if (!keep || failed)
            remove_file(p.temp.c_str());
        untrack_temporary(p.temp);
    }
    pending.clear();
    return failed;
}
