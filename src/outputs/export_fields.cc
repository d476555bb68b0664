// The fields of the exports.
#include "outputs/export_fields.h"

// Gives views of a record's texts without leading blanks: at most one is dropped from the name,
// all from the price.
std::string_view system_of(const connect &c)
{
    std::string_view name = c.bbs_name;
    if (!name.empty() && name[0] == ' ')
        name.remove_prefix(1);
    return name;
}

std::string_view price_of(const call_record &r)
{
    std::string_view p = r.price_text;
    while (!p.empty() && p[0] == ' ')
        p.remove_prefix(1);
    return p;
}
