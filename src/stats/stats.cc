// The statistics tree.
#include "stats/stats.h"

#include <new>

#include "bytes/report.h"
#include "bytes/text_hash.h"
#include "clock/clock.h"


namespace {

// The largest number of hours read_seconds reads as they stand.
constexpr long long hours_read_whole = 1'000'000'000'000LL;

} // namespace

void add_bbs(bbs_tree &q, std::string_view name, std::string_view phone,
             std::string_view online, long long online_seconds, unsigned long downloads,
             unsigned long uploads, bbs_recent *recent)
{
    try {
        // Found without making a string of the name, as nearly every name
        // was seen before: in the slot of its hash when it was seen lately.
        bbs_recent::slot *slot = nullptr;
        size_t hash = 0;
        if (recent != nullptr) {
            hash = static_cast<size_t>(text_hash(name));
            slot = &recent->slot_of[hash % bbs_recent::slots];
        }
        bbs_tree::iterator it;
        bool made = false;
        if (slot != nullptr && slot->used && slot->hash == hash && slot->node->first == name) {
            it = slot->node;
        } else {
            it = q.find(name);
            made = it == q.end();
            if (made)
                it = q.emplace_hint(it, std::string(name), bbs_node());
            if (slot != nullptr)
                *slot = {hash, it, true};
        }
        bbs_node &node = it->second;
        if (made || (!has_clock(node.online) && has_clock(online))) {
            if (made)
                node.bbs_phone = phone;
            node.online = online;
            node.seconds = online_seconds;
        } else if (has_clock(node.online) && has_clock(online)) {
            // time_sum(node.online, online), with the first reading kept.
            long long sum = node.seconds + online_seconds;
            char text[clock_text_room];
            node.online = clock_text(text, sum);
            // The text of a sum reads back as the sum unless it is negative
            // ("-01:30:00" reads as -1 hour and +30 minutes) or has more
            // hours than read_seconds reads whole.
            node.seconds = sum >= 0 && sum / 3600 <= hours_read_whole ? sum
                                                                     : read_seconds(node.online);
        }
        node.downloads += downloads;
        node.uploads += uploads;
    } catch (const std::bad_alloc &) {
        report_as_own_text("\nNot enough memory");
    }
}
