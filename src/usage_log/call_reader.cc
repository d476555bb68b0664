// The open readers of evaluated connections.
#include "usage_log/call_reader.h"

std::vector<call_reader *> call_readers;

bool readers_want_transfers()
{
    for (const call_reader *r : call_readers)
        if (r->wants_transfers())
            return true;
    return false;
}
