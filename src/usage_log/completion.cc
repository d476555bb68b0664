// Connection completion.
#include "usage_log/completion.h"

#include <utility>

#include "bytes/tokenizer.h"
#include "clock/clock.h"
#include "settings/settings.h"
#include "tariff/pricing.h"
#include "tariff/tariff_file.h"
#include "usage_log/call_reader.h"
#include "usage_log/duration.h"
#include "usage_log/log_check.h"
#include "usage_log/scanner_state.h"

per_thread ended_batch *deferred_completion = nullptr;

namespace {

constexpr delim_set prefix_delims(" -");

// Copies scan.con into the next item of b, its transfers only when a reader
// wants them (they are then moved: connect_init empties con right after).
// The items' strings are reused, so this costs no allocation once b has
// grown.
void keep_ended(ended_batch &b)
{
    if (b.count == b.items.size())
        b.items.emplace_back();
    call_record &r = b.items[b.count++];
    connect &con = scan.con;
    r.c.bbs_name = con.bbs_name;
    r.c.bbs_phone = con.bbs_phone;
    r.c.bbs_settings = con.bbs_settings;
    r.c.date = con.date;
    r.c.time = con.time;
    r.c.online = con.online;
    r.c.hangup = con.hangup;
    r.c.exit = con.exit;
    r.c.hangup_date = con.hangup_date;
    r.c.exit_date = con.exit_date;
    r.downloads = how_many_download(con.down);
    r.uploads = how_many_upload(con.up);
    if (con.down.keep() > 0 || con.up.keep() > 0) {
        std::swap(r.c.down, con.down);
        std::swap(r.c.up, con.up);
    } else {
        free_download(r.c.down);
        free_upload(r.c.up);
    }
}

} // namespace

std::string dialling_prefix(std::string_view phone)
{
    tokenizer t(phone);
    std::string_view first = t.next(prefix_delims);
    if (first.empty())
        return {};
    return std::string(first) + "-";
}

void test_errors(call_record &r)
{
    connect &c = r.c;
    if (!has_clock(c.online)) {
        std::string why;
        c.online = completed_online(c, why);
    }
    r.prefix = dialling_prefix(c.bbs_phone);
    const telecom_pay *line = r.prefix.empty() ? nullptr : pricing_line(pay, r.prefix, c.time, c.date);
    c.price = line != nullptr ? line_price(*line, c.online) : 0;
    r.tariff_line = line != nullptr ? line->line : 0;
    r.seconds = read_seconds(c.online);
    r.seconds_known = has_clock(c.online);
    r.price_text = price_text(c.price);
    r.cents_known = price_cents(c.price, r.cents);
}

void complete_batch(ended_batch &b)
{
    b.texts.resize(call_readers.size());
    for (std::string &t : b.texts)
        t.clear();
    for (size_t i = 0; i < b.count; i++) {
        test_errors(b.items[i]);
        for (size_t k = 0; k < call_readers.size(); k++)
            call_readers[k]->format(b.items[i], b.texts[k]);
    }
}

void record_batch_for(ended_batch &b, size_t first, size_t last)
{
    for (size_t k = first; k < last && k < call_readers.size(); k++) {
        for (size_t i = 0; i < b.count; i++)
            call_readers[k]->take(b.items[i]);
        if (k < b.texts.size() && !b.texts[k].empty()) {
            call_readers[k]->take_text(b.texts[k]);
            // A large text is let go: the chunks in flight would otherwise
            // each hold one per reader, and memory would grow with them.
            if (b.texts[k].capacity() > (64 << 10))
                std::string().swap(b.texts[k]);
            else
                b.texts[k].clear();
        }
    }
}

void record_batch(ended_batch &b)
{
    record_batch_for(b, 0, call_readers.size());
    b.count = 0;
}

void interpret_one_connect()
{
    if (scan.connect_to_interpret != 0)
        return;
    scan.connect_to_interpret = 1;
    // The check takes every connection, whatever the range of days.
    if (do_check && check_at.stretch != nullptr)
        note_connection_end(scan.con, scan.con_line, scan.hangup_line, scan.con_named);
    scan.con_line = 0;
    scan.con_named = false;
    // Outside the range of days asked for, no output takes it.
    if (call_readers.empty() || !in_day_range(scan.con.date))
        return;
    if (deferred_completion != nullptr) {
        keep_ended(*deferred_completion);
        return;
    }
    // Kept, so that a connection costs no allocation.
    static per_thread ended_batch one;
    keep_ended(one);
    complete_batch(one);
    record_batch(one);
}
