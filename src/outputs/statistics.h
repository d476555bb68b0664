// The statistics file as an output of evaluated connections: each connection
// is added to the per-system table, which is written in name order once the
// log has ended.
#pragma once

#include <memory>

#include "mylib.h"
#include "usage_log/call_output.h"

// The statistics as an output that writes on s.
std::unique_ptr<call_output> statistics_output(std::unique_ptr<out_stream> s);
