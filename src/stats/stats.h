// The statistics per system called: total time online and files down and up,
// kept by name in byte-wise order and written at the end of the log. A pure
// table of names and totals: it knows nothing of the log.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "bytes/output_file.h"

struct bbs_node {
    std::string bbs_phone;      // number of the first connection to this name
    std::string online;         // total time online; "error" while none was known
    long long seconds = 0;      // read_seconds(online), kept so a sum need not read it again
    unsigned long downloads = 0; // files received
    unsigned long uploads = 0;   // files sent
};

// One node per system name (leading blank included), in strcmp order.
using bbs_tree = std::map<std::string, bbs_node, std::less<>>;

// add_bbs: adds a connection to the node of name, making it when new: its phone, its
// duration text and that text's read_seconds, and its transfer counts. A
// duration with no time ("error") adds nothing to a node that has a time,
// and replaces the total of a node that has none. When memory runs out,
// says "\nNot enough memory" on standard output and adds nothing.
void add_bbs(bbs_tree &q, std::string_view name, std::string_view phone,
             std::string_view online, long long online_seconds, unsigned long downloads,
             unsigned long uploads);

// disp_bbs: writes every node of bbs, in name order, on s: a newline, then name (25,
// left), phone (15, right), downloads, uploads and the total online.
void disp_bbs(const bbs_tree &bbs, out_stream *s);
