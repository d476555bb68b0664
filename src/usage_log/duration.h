// The duration of a connection as its record gets it, from what the log
// said of it. A pure function of the connection's fields.
#pragma once

#include <string>

#include "clock/clock.h"
#include "usage_log/connect.h"

// Which line of the log a derived duration ends at.
enum class duration_end { log, hangup, exit, none };

// c's time online when the log gave one; else the time from its start to
// its hang-up, or lacking one to its exit. When the connection's date and
// the date of the line that gave that clock both name calendar days, the
// time runs from date and clock to date and clock, and is "error" when that
// end comes before the start (a clock set back). Otherwise the clocks alone
// count, 24 hours more when the end's clock is earlier than the start's
// (the call ran over midnight). "error" when nothing gives a time, with why
// in why; end tells which line the duration was taken to.
std::string completed_online(const connect &c, std::string &why, duration_end &end);

// The same as a view of text, or of c.online when the log gave it, with no
// string made: the completion derives one for many connections.
std::string_view completed_online(const connect &c, char (&text)[clock_text_room],
                                  std::string &why, duration_end &end);
