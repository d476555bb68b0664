// The open readers of evaluated connections.
#include "usage_log/call_reader.h"

#include <algorithm>

std::vector<call_reader *> call_readers;

size_t readers_want_transfers()
{
    size_t most = 0;
    for (const call_reader *r : call_readers)
        most = std::max(most, r->wants_transfers());
    return most;
}
