// Connection completion and the call-cost listing.
#include "usage_log/completion.h"

#include "clock/clock.h"
#include "frame/command_line.h"
#include "frame/tokenizer.h"
#include "stats/stats.h"
#include "tariff/pricing.h"
#include "tariff/tariff_file.h"
#include "usage_log/connect.h"
#include "usage_log/scanner.h"

namespace {

constexpr long long seconds_per_day = 24 * 3600;

// Duration from the start clock to a later clock of the same connection.
std::string duration_until(std::string_view end)
{
    long long secs = read_seconds(end) - read_seconds(con.time);
    if (secs < 0)
        secs += seconds_per_day;
    if (secs < 0)
        return "error";
    return convert_int(secs);
}

} // namespace

void write_listing_heading(out_stream *s)
{
    out_printf(s, "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s", "Date", "Time", "Phone", "Name",
               "Online", "~~$");
}

std::string dialling_prefix(std::string_view phone)
{
    tokenizer t(phone);
    std::string_view first = t.next(" -");
    if (first.empty())
        return {};
    return std::string(first) + "-";
}

void test_errors()
{
    if (!has_clock(con.online)) {
        if (has_clock(con.hangup))
            con.online = duration_until(con.hangup);
        else if (has_clock(con.exit))
            con.online = duration_until(con.exit);
        else
            con.online = "error";
    }
    std::string prefix = dialling_prefix(con.bbs_phone);
    if (prefix.empty())
        con.price = 0;
    else
        src_telecom_pay(pay, prefix, con.time, con.online);
}

void do_stat()
{
    add_bbs(bbs, con.bbs_name);
}

void interpret_one_connect()
{
    if (connect_to_interpret != 0)
        return;
    if (do_statistics) {
        test_errors();
        do_stat();
    }
    if (do_telecom) {
        test_errors();
        if (telecom)
            out_printf(telecom.get(), "\n%8.8s %8.8s %17.17s %-17.17s %8s %6.2f",
                       con.date.c_str(), con.time.c_str(), con.bbs_phone.c_str(),
                       con.bbs_name.c_str(), con.online.c_str(), static_cast<double>(con.price));
    }
    connect_to_interpret = 1;
}
