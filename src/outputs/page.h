// The page (/W): the summary report as one self-contained HTML5 document,
// with charts of HTML and CSS and the last connections with their
// transfers, for a person to look at in any browser, offline.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bytes/output_file.h"
#include "bytes/report.h"
#include "usage_log/call_output.h"

// The page as an output that writes on s.
std::unique_ptr<call_output> page_output(std::unique_ptr<out_stream> s);

// Appends the log's bytes as HTML text, fit for an attribute too: code page
// 437 as UTF-8, '&', '<', '>', '"' and '\'' as references, and a control
// byte, which no HTML text holds, as U+FFFD. Example: '<b>"x"' gives
// "&lt;b&gt;&quot;x&quot;".
void append_html(std::string &out, std::string_view bytes);

// The most connections, and transfers of one connection, the page shows:
// the page of a year or of twenty stays light to open.
constexpr size_t page_connections = 1000;
constexpr size_t page_transfers = 50;
