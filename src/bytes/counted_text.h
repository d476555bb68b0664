// A count as English says it, for the summaries a script or a person
// reads: "1 line", "2 lines", "0 lines".
#pragma once

#include <cstdint>
#include <string>
#include <utility>

inline std::string counted(uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A summary line's counts, those that are not 0, each in its words (one,
// many), after their sum in the words of total: "3 warnings: 1 session
// never closed, 2 lines run together", or "no warnings" when all are 0.
// skip[k] leaves a count out, when skip is given.
inline std::string counts_text(const uint64_t *counts, const std::pair<const char *, const char *> *names,
                               size_t n, std::pair<const char *, const char *> total_words,
                               const bool *skip = nullptr)
{
    uint64_t total = 0;
    std::string by_kind;
    for (size_t k = 0; k < n; k++) {
        if ((skip != nullptr && skip[k]) || counts[k] == 0)
            continue;
        total += counts[k];
        by_kind += (by_kind.empty() ? "" : ", ") + counted(counts[k], names[k].first, names[k].second);
    }
    if (total == 0)
        return std::string("no ") + total_words.second;
    return counted(total, total_words.first, total_words.second) + ": " + by_kind;
}
