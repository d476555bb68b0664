// The statistics file.
#include "outputs/statistics.h"

#include "bytes/output_file.h"
#include "mylib.h"
#include "stats/stats.h"

namespace {

// disp_bbs: writes every node of bbs, in name order, on s: a newline, then
// name (25, left), phone (15, right), downloads, uploads and the total
// online. ("bbs" is the system called: the name comes from the program's
// first author, as the file's format does.)
void disp_bbs(const bbs_tree &bbs, out_stream *s)
{
    for (const auto &[name, node] : bbs)
        out_printf(s, "\n%-25.25s %15.15s %3lu %3lu %9s", name.c_str(), node.bbs_phone.c_str(),
                   node.downloads, node.uploads, node.online.c_str());
}

// Adds each connection as it is taken to a tree of systems held in memory, and writes nothing
// until end, which puts out the whole tree on the stream. finish then closes the stream and
// returns the result of that, so it has to come after end, and take before both.
class statistics : public call_output {
public:
    explicit statistics(std::unique_ptr<out_stream> s) : stat_file_(std::move(s)) {}

    void take(const call_record &r) override
    {
        add_bbs(bbs_, r.c.bbs_name, r.c.bbs_phone, r.c.online, r.seconds, r.downloads, r.uploads,
                recent_.get());
    }

    void end(const log_end &) override { disp_bbs(bbs_, stat_file_.get()); }

    int finish() override { return close_out(stat_file_); }

private:
    std::unique_ptr<out_stream> stat_file_;
    bbs_tree bbs_; // one node per system called
    std::unique_ptr<bbs_recent> recent_ = std::make_unique<bbs_recent>();
};

} // namespace

std::unique_ptr<call_output> statistics_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<statistics>(std::move(s));
}
