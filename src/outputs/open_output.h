// Opening an output's file: the name the switch gave, or the
// default name, with the fallbacks every output has, noted in the run's
// facts as what it is.
#pragma once

#include <memory>

#include "bytes/output_file.h"
#include "mylib.h"
#include "usage_log/call_output.h"

// Opens name (or default_name when name is null) as my_openw_file does,
// notes it in facts as what, and hands the stream to make. Null when no name
// can be used (the messages are given).
std::unique_ptr<call_output> open_output(run_facts &facts, const char *what, const char *name,
                                         const char *default_name,
                                         std::unique_ptr<call_output> (*make)(std::unique_ptr<out_stream>));
