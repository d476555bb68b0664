// Fuzzes the clock and duration texts: any text reads into seconds, and the
// text written for a number of seconds reads back as that number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clock/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t cut = text.find('\n');
    std::string a = text.substr(0, cut);
    std::string b = cut == std::string::npos ? "" : text.substr(cut + 1);

    long long sa = read_seconds(a);
    (void)difference(a, b);
    (void)time_sum(a, b);
    (void)has_clock(a);
    // Far below the point where a part is held to twelve digits.
    if (sa >= 0 && sa < 1'000'000'000'000LL) {
        std::string written = convert_int(sa);
        if (read_seconds(written) != sa) {
            fprintf(stderr, "\n%lld written as %s reads back differently\n", sa, written.c_str());
            abort();
        }
    }
    return 0;
}
