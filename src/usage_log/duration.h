// The duration of a connection as its record gets it, from what the log
// said of it. A pure function of the connection's fields.
#pragma once

#include <string>

#include "usage_log/connect.h"

// c's time online when the log gave one; else the time from its start to
// its hang-up, or lacking one to its exit, 24 hours more when that clock is
// earlier than the start (the call ran over midnight); "error" when none
// of them gives a time or the result is still negative, with why in why.
std::string completed_online(const connect &c, std::string &why);
