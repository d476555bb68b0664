// The fields the CSV and the JSON write for a connection beyond the
// record's own texts: the system's name as a user reads it, the duration in
// seconds, the price as a number and the day in ISO form.
#pragma once

#include <string>
#include <string_view>

#include "usage_log/call_record.h"

// The system's name without the one blank that follows "Connected with :",
// when it is there.
std::string_view system_of(const connect &c);

// The duration in whole seconds when online is H:MM:SS with an optional
// minus ("-01:30:00" is -5400); false for any other text, "error" included.
bool seconds_of(std::string_view online, long long &seconds);

// The price as the listing prints it, without its padding ("2.10").
std::string_view price_of(const call_record &r);

// The connection's day as YYYY-MM-DD, or "" when its date reads as no day.
std::string iso_date_of(std::string_view date);
