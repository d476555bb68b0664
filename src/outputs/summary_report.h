// The summary report: for a person, what the connections taken cost and how
// long they lasted, in all, by system, by month, and which numbers the
// tariff does not price. Plain text of 80 columns in the log's bytes.
#pragma once

#include <memory>
#include <string>

#include "bytes/output_file.h"
#include "bytes/report.h"
#include "outputs/summary.h"
#include "usage_log/call_output.h"

// The report as an output that writes on s.
std::unique_ptr<call_output> summary_report_output(std::unique_ptr<out_stream> s);

// The report's text for the summary s of a run with facts that ended as end;
// every line ends in '\n'.
std::string summary_report_text(const summary &s, const run_facts &facts, const log_end &end);
