// The scanner's state.
#include "usage_log/scanner_state.h"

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
