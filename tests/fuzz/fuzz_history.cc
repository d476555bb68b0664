// Fuzzes the first pass over several logs with arbitrary bytes: a log cut a
// block at a time, on workers or not and in blocks of any size, must give
// the sessions, sizes and hashes of the cut piece by piece; and the log
// read after an earlier copy of its first part (with LF line ends) must
// have each session left out just when the earlier copy holds it, as a
// table of the copy's digests says.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/piece_reader.h"
#include "bytes/session_hash.h"
#include "log_copies.h"
#include "usage_log/log_history.h"
#include "usage_log/session_cut.h"

namespace {

FILE *file_of(std::string_view bytes)
{
    FILE *f = tmpfile();
    if (f == nullptr)
        abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fflush(f);
    rewind(f);
    return f;
}

log_cut cut_of(std::string_view bytes, unsigned workers, size_t block)
{
    FILE *f = file_of(bytes);
    log_cut cut;
    if (!cut_sessions(f, cut, workers, block))
        abort();
    fclose(f);
    return cut;
}

log_cut piecewise_cut_of(std::string_view bytes)
{
    FILE *f = file_of(bytes);
    piece_reader reader(f);
    log_cut cut;
    if (!cut_sessions(reader, cut))
        abort();
    fclose(f);
    return cut;
}

void same_or_abort(const log_cut &a, const log_cut &b)
{
    if (a.size != b.size || a.crlf != b.crlf || a.sessions.size() != b.sessions.size())
        abort();
    for (size_t k = 0; k < a.sessions.size(); k++) {
        const session_mark &x = a.sessions[k], &y = b.sessions[k];
        if (x.from != y.from || x.to != y.to || x.first_line != y.first_line ||
            x.line_ends != y.line_ends || x.digest.size != y.digest.size ||
            x.first_line_hash != y.first_line_hash || x.last_line_hash != y.last_line_hash ||
            x.raw_hash != y.raw_hash || x.closed != y.closed || x.ends_line != y.ends_line)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the block size; the rest is the log.
    const size_t block = 16 + data[0] % 200;
    const std::string_view log(reinterpret_cast<const char *>(data) + 1, size - 1);
    const log_cut piecewise = piecewise_cut_of(log);
    same_or_abort(piecewise, cut_of(log, 0, block));
    same_or_abort(piecewise, cut_of(log, 2, block));

    // An earlier copy of the log's first part, up to a line end, with LF
    // line ends; then the log.
    const size_t half = log.rfind('\n', log.size() / 2);
    const std::string copy = without_cr(log.substr(0, half == std::string_view::npos ? 0 : half + 1));
    const std::vector<std::string> logs = {copy, std::string(log)};
    std::vector<log_plan> plans(2);
    for (size_t i = 0; i < 2; i++)
        plans[i].cut = cut_of(logs[i], 0, block);
    if (!decide_in_memory(plans, logs, 2))
        abort();
    // The table: the closed sessions of the copy, as reduced (a closing line
    // given the line end it lacks, a last ^Z left out).
    auto reduced = [&](size_t l, const session_mark &m, bool file_end) {
        session_hasher h;
        h.add(std::string_view(logs[l]).substr(m.from, m.to - m.from));
        session_digest d = h.finish(m.closed, file_end);
        return std::to_string(d.size) + " " + std::to_string(d.a) + " " + std::to_string(d.b);
    };
    std::map<std::string, bool> held;
    for (size_t k = 0; k < plans[0].cut.sessions.size(); k++)
        if (plans[0].cut.sessions[k].closed)
            held[reduced(0, plans[0].cut.sessions[k], k + 1 == plans[0].cut.sessions.size())] = true;
    for (size_t k = 0; k < plans[1].cut.sessions.size(); k++) {
        const session_mark &m = plans[1].cut.sessions[k];
        if (!m.closed)
            continue;
        const bool holds = held.count(reduced(1, m, k + 1 == plans[1].cut.sessions.size())) != 0;
        if (holds != (plans[1].fates[k] == session_fate::repeats))
            abort();
    }
    return 0;
}
