// The connections as one JSON document (RFC 8259), for scripts: the run's
// facts, then every evaluated connection in the listing's order with each
// of its transfers, written as the log is read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bytes/output_file.h"
#include "usage_log/call_output.h"

// The JSON document as an output that writes on s.
std::unique_ptr<call_output> json_output(std::unique_ptr<out_stream> s);

// Appends bytes as a JSON string, quotes included: code page 437 bytes as
// their characters (or, when cp437 is false, bytes that are valid UTF-8 as
// they are), '"' and '\' escaped, and every control character as \n, \t or
// \u00XX. Example: 'a"b' followed by a tab gives "a\"b\t".
void append_json_string(std::string &out, std::string_view bytes, bool cp437 = true);
