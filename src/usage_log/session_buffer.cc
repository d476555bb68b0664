// The session buffer.
#include "usage_log/session_buffer.h"

#include <new>
#include <stdexcept>

int add_sess(sess &p, std::string_view raw)
{
    try {
        p.lines.append(raw);
    } catch (const std::bad_alloc &) {
        return 1;
    } catch (const std::length_error &) {
        return 1;
    }
    return 0;
}

void free_sess(sess &p)
{
    // Keeps the capacity: the next session reuses it instead of growing anew.
    p.lines.clear();
}
