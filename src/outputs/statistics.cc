// The statistics file.
#include "outputs/statistics.h"

#include "mylib.h"
#include "settings/settings.h"
#include "stats/stats.h"

namespace {

class statistics : public call_reader {
public:
    explicit statistics(std::unique_ptr<out_stream> s) : stat_file_(std::move(s)) {}

    void take(const call_record &r) override
    {
        add_bbs(bbs, r.c.bbs_name, r.c.bbs_phone, r.c.online, r.seconds, r.downloads, r.uploads);
    }

    void end(const log_end &) override { disp_bbs(stat_file_.get()); }

    int finish() override { return close_out(stat_file_); }

private:
    std::unique_ptr<out_stream> stat_file_;
};

} // namespace

std::unique_ptr<call_reader> open_statistics(run_facts &facts)
{
    std::unique_ptr<out_stream> s = my_openw_file(nstat_file, "KORVEN.STT");
    if (!s)
        return nullptr;
    facts.outputs.push_back({"statistics", s->name});
    return statistics_reader(std::move(s));
}

std::unique_ptr<call_reader> statistics_reader(std::unique_ptr<out_stream> s)
{
    return std::make_unique<statistics>(std::move(s));
}
