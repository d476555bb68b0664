// The helper routines every part of korven uses, gathered in one header:
// the message helper, heap copies of strings, opening an input with a
// fallback to its default name, and output files that end their lines the
// way the usage log does and replace their names only when the run went well.
#pragma once

#include "bytes/heap_copy.h"
#include "bytes/input_file.h"
#include "bytes/output_file.h"
#include "bytes/report.h"
