// The statistics per system called: total time online and files down and up,
// kept by name in byte-wise order and written at the end of the log. A pure
// table of names and totals: it knows nothing of the log.
#pragma once

#include <map>
#include <string>
#include <string_view>


struct bbs_node {
    std::string bbs_phone;      // number of the first connection to this name
    std::string online;         // total time online; "error" while none was known
    long long seconds = 0;      // read_seconds(online), kept so a sum need not read it again
    unsigned long downloads = 0; // files received
    unsigned long uploads = 0;   // files sent
};

// One node per system name (leading blank included), in strcmp order.
using bbs_tree = std::map<std::string, bbs_node, std::less<>>;

// The nodes found last, by a hash of their name, in a fixed number of
// slots: a connection to a system called recently finds its node with one
// hash and one comparison, not one comparison a level of the tree. It holds
// the same few kilobytes however many systems there are.
struct bbs_recent {
    struct slot {
        size_t hash = 0;
        bbs_tree::iterator node{};
        bool used = false;
    };
    static constexpr size_t slots = 256;
    slot slot_of[slots];
};

// add_bbs: adds a connection to the node of name, making it when new: its phone, its
// duration text and that text's read_seconds, and its transfer counts. A
// duration with no time ("error") adds nothing to a node that has a time,
// and replaces the total of a node that has none. When memory runs out,
// says "\nNot enough memory" on standard output and adds nothing.
// With recent given, the node is looked for there first, and kept there.
void add_bbs(bbs_tree &q, std::string_view name, std::string_view phone,
             std::string_view online, long long online_seconds, unsigned long downloads,
             unsigned long uploads, bbs_recent *recent = nullptr);
