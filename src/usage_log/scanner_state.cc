// The scanner's state.
#include "usage_log/scanner_state.h"

per_thread scanner_state scan;

void connect_init()
{
    connect &con = scan.con;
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
    scan.hangup_line = 0;
    free_download(con.down);
    free_upload(con.up);
    scan.do_download = 0;
    scan.do_upload = 0;
}

void scanner_reset()
{
    scan = scanner_state();
}
