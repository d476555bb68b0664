// The scanner's state.
#include "usage_log/scanner_state.h"

#include <cstddef>
#include <utility>

namespace {

// The number of members of an aggregate, counted when compiled: the most
// values it can be made from, one a member.
struct any_value {
    template <class T> operator T() const;
};

template <class T, class... Values> constexpr size_t members_of(Values... values)
{
    if constexpr (requires { T{values..., any_value{}}; })
        return members_of<T>(values..., any_value{});
    else
        return sizeof...(Values);
}

} // namespace

// A member of scanner_state added without its rule below stops the build
// here: count it in, and give it its rule.
static_assert(members_of<scanner_state>() == 11,
              "every member of scanner_state needs its rule in merge()");

void merge(scanner_state &before, scanner_state &&after, uint64_t line_offset)
{
    // The connection read last, its transfers named by what came before.
    fill_in_names(after.con.down, before);
    fill_in_names(after.con.up, before);
    before.con = std::move(after.con);
    // What the stretch ended on stands as it ended.
    before.do_download = after.do_download;
    before.do_upload = after.do_upload;
    before.connect_to_interpret = after.connect_to_interpret;
    before.closing_line = after.closing_line;
    before.con_named = after.con_named;
    // Worth keeping once anything of the session was.
    before.a_purger = before.a_purger & after.a_purger;
    // Announced last: the stretch's, or before's when it announced none.
    if (!is_unknown_name(after.a_file))
        before.a_file = std::move(after.a_file);
    if (!is_unknown_name(after.a_protocol))
        before.a_protocol = std::move(after.a_protocol);
    // A connection opened in the stretch, and open still, opened on a line
    // counted from the stretch's first; and a hang-up it read, which a
    // connection may take.
    before.con_line = after.con_line + (before.connect_to_interpret == 0 ? line_offset : 0);
    before.hangup_line = after.hangup_line + (before.con.hangup.empty() ? 0 : line_offset);
}

// Empties only what belongs to one connection: a_purger, closing_line, connect_to_interpret,
// a_protocol, a_file, con_line and con_named keep their values, so a caller must reset those
// itself.
void connect_init(scanner_state &s)
{
    connect &con = s.con;
    con.bbs_name.clear();
    con.bbs_phone.clear();
    con.bbs_settings.clear();
    con.date.clear();
    con.time.clear();
    con.online.clear();
    con.hangup.clear();
    con.exit.clear();
    con.hangup_date.clear();
    con.exit_date.clear();
    s.hangup_line = 0;
    free_download(con.down);
    free_upload(con.up);
    s.do_download = 0;
    s.do_upload = 0;
}
