// The check of the tariff file (/V): directives that could not be read,
// lines that can never price a call, and the times of the week a prefix is
// priced on some days but not on others, each a warning naming its line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tariff/tariff_file.h"

// The kinds of finding, in the order the count names them.
enum class tariff_finding : uint8_t {
    directive_not_read, // a directive that changed nothing
    never_prices,       // a line that no call can reach
    unpriced_times,     // times of the week a prefix is left without a price
    unread_field,       // a number or a band that does not read as written
    incomplete_line,    // a line too short to be one, ignored
};
constexpr size_t tariff_finding_kinds = 5;

struct tariff_warning {
    int line; // in the tariff file, from 1
    tariff_finding kind;
    std::string text;
};

// The findings on a table, in the order of the lines they name. A line
// never prices when every day and minute it holds is held by lines before
// it of its prefix (any case), or it holds none: a call whose date reads as
// no day is one that only lines for every day price. The times without a
// price are those of the days some line of the file is valid on, per
// prefix, minute by minute as the band rule holds them, grouped by the days
// of the week and the dates they fall on. A table too large to be checked
// in reasonable time is checked for its directives only, and too_large set.
std::vector<tariff_warning> check_tariff(const std::vector<telecom_pay> &p,
                                         const tariff_holidays &holidays,
                                         const std::vector<tariff_directive_error> &errors,
                                         bool &too_large,
                                         const std::vector<tariff_line_issue> &issues = {});

// The run's tariff check: its findings on the error stream as
// "FILE:LINE: warning: ...", then the count by kind; nothing when no
// tariff file was read. Returns the counts by kind, for the JSON document.
std::array<uint64_t, tariff_finding_kinds> report_tariff_check(const tariff_table &t);

// The name of a kind in the JSON document.
const char *tariff_finding_key(tariff_finding f);
