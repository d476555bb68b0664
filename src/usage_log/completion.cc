// Connection completion and the call-cost listing.
#include "usage_log/completion.h"

#include <cmath>
#include <cstdio>

#include "clock/clock.h"
#include "frame/command_line.h"
#include "frame/tokenizer.h"
#include "stats/stats.h"
#include "tariff/pricing.h"
#include "tariff/tariff_file.h"
#include "usage_log/connect.h"
#include "usage_log/scanner.h"

namespace {

constexpr delim_set prefix_delims(" -");

constexpr long long seconds_per_day = 24 * 3600;

// Appends text as "%W.Ws" (cut is true) or "%Ws" does: right-aligned in width
// columns, cut to width characters when cut.
void append_right(std::string &out, std::string_view text, size_t width, bool cut)
{
    if (cut && text.size() > width)
        text = text.substr(0, width);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out.append(text);
}

// Appends text as "%-W.Ws" does.
void append_left(std::string &out, std::string_view text, size_t width)
{
    text = text.substr(0, width);
    out.append(text);
    out.append(width - text.size(), ' ');
}

// Duration from the start clock to a later clock of the same connection.
std::string duration_until(const connect &c, std::string_view end)
{
    long long secs = read_seconds(end) - read_seconds(c.time);
    if (secs < 0)
        secs += seconds_per_day;
    if (secs < 0)
        return "error";
    return convert_int(secs);
}

} // namespace

std::string price_text(float price)
{
    double value = price;
    if (!(std::fabs(value) < 1e15)) {
        char text[64];
        snprintf(text, sizeof text, "%6.2f", value);
        return text;
    }
    // A float times 100 is exact in a double, so rounding it to a whole
    // number of cents, ties to even, is what printf's "%.2f" does.
    auto cents = static_cast<long long>(std::fabs(std::nearbyint(value * 100.0)));
    char digits[24];
    char *p = digits + sizeof digits;
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10 % 10);
    *--p = '.';
    long long whole = cents / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (std::signbit(value))
        *--p = '-';
    std::string s;
    append_right(s, std::string_view(p, static_cast<size_t>(digits + sizeof digits - p)), 6,
                 false);
    return s;
}

void append_listing_line(std::string &out, const connect &c)
{
    out.push_back('\n');
    append_right(out, c.date, 8, true);
    out += ' ';
    append_right(out, c.time, 8, true);
    out += ' ';
    append_right(out, c.bbs_phone, 17, true);
    out += ' ';
    append_left(out, c.bbs_name, 17);
    out += ' ';
    append_right(out, c.online, 8, false);
    out += ' ';
    out += price_text(c.price);
}

void listing_line(std::string &out)
{
    out.clear();
    append_listing_line(out, con);
}

void write_listing_heading(out_stream *s)
{
    out_printf(s, "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s", "Date", "Time", "Phone", "Name",
               "Online", "~~$");
}

std::string dialling_prefix(std::string_view phone)
{
    tokenizer t(phone);
    std::string_view first = t.next(prefix_delims);
    if (first.empty())
        return {};
    return std::string(first) + "-";
}

void test_errors(connect &c)
{
    if (!has_clock(c.online)) {
        if (has_clock(c.hangup))
            c.online = duration_until(c, c.hangup);
        else if (has_clock(c.exit))
            c.online = duration_until(c, c.exit);
        else
            c.online = "error";
    }
    std::string prefix = dialling_prefix(c.bbs_phone);
    c.price = prefix.empty() ? 0 : telecom_price(pay, prefix, c.time, c.online);
}

void test_errors()
{
    test_errors(con);
}

void do_stat()
{
    add_bbs(bbs, con.bbs_name);
}

per_thread ended_batch *deferred_completion = nullptr;

void complete_batch(ended_batch &b)
{
    b.listing.clear();
    for (size_t i = 0; i < b.count; i++) {
        test_errors(b.items[i].c);
        b.items[i].online_seconds = read_seconds(b.items[i].c.online);
        if (do_telecom && telecom)
            append_listing_line(b.listing, b.items[i].c);
    }
}

void record_batch(ended_batch &b)
{
    if (do_statistics) {
        for (size_t i = 0; i < b.count; i++) {
            const ended_connect &e = b.items[i];
            add_to_bbs(bbs, e.c.bbs_name, e.c.bbs_phone, e.c.online, e.online_seconds,
                       e.downloads, e.uploads);
        }
    }
    if (do_telecom && telecom)
        out_text(telecom.get(), b.listing);
    b.count = 0;
    b.listing.clear();
}

namespace {

// Copies what the completion of con needs into the next item of b; the
// items' strings are reused, so this costs no allocation once b has grown.
void keep_ended(ended_batch &b)
{
    if (b.count == b.items.size())
        b.items.emplace_back();
    ended_connect &e = b.items[b.count++];
    e.c.bbs_name = con.bbs_name;
    e.c.bbs_phone = con.bbs_phone;
    e.c.date = con.date;
    e.c.time = con.time;
    e.c.online = con.online;
    e.c.hangup = con.hangup;
    e.c.exit = con.exit;
    e.downloads = how_many_download(con.down);
    e.uploads = how_many_upload(con.up);
}

} // namespace

void interpret_one_connect()
{
    if (connect_to_interpret != 0)
        return;
    if (deferred_completion != nullptr) {
        if (do_statistics || do_telecom)
            keep_ended(*deferred_completion);
        connect_to_interpret = 1;
        return;
    }
    // A second test_errors would give the same duration and price again.
    if (do_statistics || do_telecom)
        test_errors();
    if (do_statistics)
        do_stat();
    if (do_telecom && telecom) {
        static std::string line; // kept, so a line costs no allocation
        listing_line(line);
        out_text(telecom.get(), line);
    }
    connect_to_interpret = 1;
}
