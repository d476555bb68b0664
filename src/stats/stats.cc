// The statistics tree and file.
#include "stats/stats.h"

#include <new>

#include "clock/clock.h"
#include "usage_log/connect.h"

bbs_tree bbs;

void add_bbs(bbs_tree &q, const std::string &name)
{
    try {
        auto [it, made] = q.try_emplace(name);
        bbs_node &node = it->second;
        if (made) {
            node.bbs_phone = con.bbs_phone;
            node.online = con.online;
        } else if (!has_clock(node.online)) {
            if (has_clock(con.online))
                node.online = con.online;
        } else if (has_clock(con.online)) {
            node.online = time_sum(node.online, con.online);
        }
        node.downloads += how_many_download(con.down);
        node.uploads += how_many_upload(con.up);
    } catch (const std::bad_alloc &) {
        printf("\nNot enough memory");
    }
}

void disp_bbs(out_stream *s)
{
    for (const auto &[name, node] : bbs)
        out_printf(s, "\n%-25.25s %15.15s %3lu %3lu %9s", name.c_str(), node.bbs_phone.c_str(),
                   node.downloads, node.uploads, node.online.c_str());
}
