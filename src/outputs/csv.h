// The connections as CSV (RFC 4180), for spreadsheets and scripts: a header
// row, then one row per evaluated connection in the listing's order, every
// row ended by CR LF, in UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bytes/output_file.h"
#include "bytes/report.h"
#include "usage_log/call_output.h"

// The CSV as an output that writes on s.
std::unique_ptr<call_output> csv_output(std::unique_ptr<out_stream> s);

// Appends one field: the log's bytes (code page 437) as UTF-8, in double
// quotes when it holds a comma, a double quote, a CR or an LF, a double
// quote inside doubled. Example: 'say "hi", 1' gives '"say ""hi"", 1"'.
void append_csv_field(std::string &out, std::string_view bytes);
