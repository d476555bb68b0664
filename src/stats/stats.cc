// The statistics tree and file.
#include "stats/stats.h"

#include <new>

#include "clock/clock.h"
#include "usage_log/connect.h"

bbs_tree bbs;

void add_to_bbs(bbs_tree &q, const std::string &name, const std::string &phone,
                const std::string &online, unsigned long downloads, unsigned long uploads)
{
    try {
        auto [it, made] = q.try_emplace(name);
        bbs_node &node = it->second;
        if (made) {
            node.bbs_phone = phone;
            node.online = online;
        } else if (!has_clock(node.online)) {
            if (has_clock(online))
                node.online = online;
        } else if (has_clock(online)) {
            node.online = time_sum(node.online, online);
        }
        node.downloads += downloads;
        node.uploads += uploads;
    } catch (const std::bad_alloc &) {
        printf("\nNot enough memory");
    }
}

void add_bbs(bbs_tree &q, const std::string &name)
{
    add_to_bbs(q, name, con.bbs_phone, con.online, how_many_download(con.down),
               how_many_upload(con.up));
}

void disp_bbs(out_stream *s)
{
    for (const auto &[name, node] : bbs)
        out_printf(s, "\n%-25.25s %15.15s %3lu %3lu %9s", name.c_str(), node.bbs_phone.c_str(),
                   node.downloads, node.uploads, node.online.c_str());
}
