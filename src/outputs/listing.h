// The call-cost listing: a heading, then one line per evaluated connection
// with its date, start, number, name, duration and price, in the columns of
// an 80-column screen.
#pragma once

#include <memory>
#include <string>

#include "bytes/output_file.h"
#include "usage_log/call_output.h"

// The listing as an output that writes on s.
std::unique_ptr<call_output> listing_output(std::unique_ptr<out_stream> s);

// Appends the listing's line for r to out: a newline, then date, time,
// phone, name, duration and price in their columns, as
// "\n%8.8s %8.8s %17.17s %-17.17s %8s %6.2f" writes them.
void append_listing_line(std::string &out, const call_record &r);

// Writes the listing's heading on a freshly opened listing.
void write_listing_heading(out_stream *s);
