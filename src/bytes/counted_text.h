// A count as English says it, for the summaries a script or a person
// reads: "1 line", "2 lines", "0 lines".
#pragma once

#include <cstdint>
#include <string>

inline std::string counted(uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
