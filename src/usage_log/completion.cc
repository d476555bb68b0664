// Connection completion.
#include "usage_log/completion.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bytes/cache_lines.h"
#include "bytes/tokenizer.h"
#include "clock/clock.h"
#include "tariff/pricing.h"
#include "usage_log/duration.h"

namespace {

// Turns ended connections into finished records and hands them to the outputs. complete_batch runs
// test_errors on each record, adds export facts if an output reads them, then lets each output
// format its text and, where asked, sum the batch. record_batch_for then passes on those sums or
// the single records, followed by the text, so it must run after complete_batch on the same batch.
// The outside_days methods stand apart and keep a first and last day in two atomics.
constexpr delim_set prefix_delims(" -");

} // namespace

namespace {

// The first word of phone, cut at blanks and minus signs: empty when none.
std::string_view prefix_word(std::string_view phone)
{
    tokenizer t(phone);
    return t.next(prefix_delims);
}

} // namespace

std::string dialling_prefix(std::string_view phone)
{
    std::string_view first = prefix_word(phone);
    if (first.empty())
        return {};
    return std::string(first) + "-";
}

void test_errors(call_record &r, const tariff_table &t)
{
    connect &c = r.c;
    if (!has_clock(c.online)) {
        std::string why;
        duration_end end;
        char text[clock_text_room];
        // The view returned may point into text, so text has to live until the assignment is done.
        c.online = completed_online(c, text, why, end);
    }
    // The word and its '-' fit: the word is part of a stored phone.
    static_assert(decltype(r.prefix)::capacity >= bbs_phone_size + 1);
    if (std::string_view first = prefix_word(c.bbs_phone); first.empty()) {
        r.prefix.clear();
    } else {
        char prefix[bbs_phone_size + 1];
        std::memcpy(prefix, first.data(), first.size());
        prefix[first.size()] = '-';
        r.prefix = std::string_view(prefix, first.size() + 1);
    }
    // Without a prefix no tariff line is looked up, and a null line leaves both the price and the
    // tariff line number at 0.
    const telecom_pay *line = r.prefix.empty() ? nullptr : pricing_line(t, r.prefix, c.time, c.date);
    r.seconds = read_seconds(c.online);
    c.price = line != nullptr ? line_price_of(*line, r.seconds) : 0;
    r.tariff_line = line != nullptr ? line->line : 0;
    // False when the duration came out as "error", so r.seconds is to be trusted only with this
    // flag set.
    r.seconds_known = has_clock(c.online);
    char price[price_text_room];
    r.price_text = price_text(price, c.price);
    r.cents_known = price_cents(c.price, r.cents);
}

size_t completion_context::transfers_wanted() const
{
    // The largest wish wins: outputs wanting 0, 10 and 3 transfers give 10, and
    // keep_every_transfer (SIZE_MAX) outdoes any number.
    size_t most = 0;
    for (const call_output *o : outputs)
        most = std::max(most, o->wants_transfers());
    return most;
}

bool completion_context::export_facts_wanted() const
{
    for (const call_output *o : outputs)
        if (o->reads_export_facts())
            return true;
    return false;
}

void read_export_facts(call_record &r)
{
    r.facts = read_facts(r.c);
}

void complete_batch(ended_batch &b, const completion_context &c)
{
    const std::vector<call_output *> &outputs = c.outputs;
    // The strings stay in the batch between uses and are only cleared, so their memory can serve
    // the next round.
    b.texts.resize(outputs.size());
    for (std::string &t : b.texts)
        t.clear();
    const tariff_table &pay = *c.pay;
    bool facts = c.export_facts_wanted();
    for (size_t i = 0; i < b.count; i++) {
        // Must come first: the facts and the formatting read the duration and price it fills in.
        test_errors(b.items[i], pay);
        if (facts)
            read_export_facts(b.items[i]);
        for (size_t k = 0; k < outputs.size(); k++)
            outputs[k]->format(b.items[i], b.texts[k]);
    }
    b.summed = false;
    if (b.sum_apart && b.count > 0) {
        // Once for each kind of sums, by the first output of that kind.
        b.sums.resize(outputs.size());
        b.sums_of.assign(outputs.size(), ended_batch::no_sums);
        for (size_t k = 0; k < outputs.size(); k++) {
            const void *kind = outputs[k]->sums_kind();
            if (kind == nullptr)
                continue;
            size_t first = 0;
            // Ends at k at the latest, since outputs[k] has this kind itself.
            while (outputs[first]->sums_kind() != kind)
                first++;
            if (first != k) {
                // first is below k, so its entry is already decided. Kinds A, B, A give 0, 1, 0;
                // no_sums is copied too when the first output of the kind got no sums object.
                b.sums_of[k] = b.sums_of[first];
                continue;
            }
            // The object made for an earlier batch is used again, so sum_batch may be given one
            // that has been filled before.
            if (!b.sums[k])
                b.sums[k] = outputs[k]->new_sums();
            if (!b.sums[k])
                continue;
            outputs[k]->sum_batch(b.items.data(), b.count, *b.sums[k]);
            b.sums_of[k] = k;
        }
        b.summed = true;
    }
}

void record_batch_for(ended_batch &b, const completion_context &c, size_t first, size_t last,
                      bool formatted_elsewhere)
{
    const std::vector<call_output *> &outputs = c.outputs;
    for (size_t k = first; k < last && k < outputs.size(); k++) {
        size_t sums = b.summed && k < b.sums_of.size() ? b.sums_of[k] : ended_batch::no_sums;
        if (sums != ended_batch::no_sums) {
            // Outputs of one kind are all handed the same sums object.
            outputs[k]->take_sums(*b.sums[sums]);
        } else {
            for (size_t i = 0; i < b.count; i++)
                outputs[k]->take(b.items[i]);
        }
        if (k < b.texts.size() && !b.texts[k].empty()) {
            outputs[k]->take_text(b.texts[k]);
            if (formatted_elsewhere)
                out_of_caches(b.texts[k].data(), b.texts[k].size());
            // A large text is let go: the chunks in flight would otherwise
            // each hold one per reader, and memory would grow with them.
            if (b.texts[k].capacity() > (64 << 10))
                std::string().swap(b.texts[k]);
            else
                b.texts[k].clear();
        }
    }
}

void record_batch(ended_batch &b, const completion_context &c)
{
    record_batch_for(b, c, 0, c.outputs.size());
    // Only after every output has had its turn, as each loops over count; the records stay in
    // items for reuse.
    b.count = 0;
    b.summed = false;
}

void outside_days::note(std::string_view date)
{
    std::chrono::year_month_day day;
    if (!read_day(date, day))
        return;
    int64_t n = std::chrono::sys_days(day).time_since_epoch().count();
    // A failed exchange reloads seen, so the test is made afresh. With first_ at 100 and n at 90,
    // another thread storing 85 ends the loop and 85 stays.
    for (int64_t seen = first_.load(); n < seen && !first_.compare_exchange_weak(seen, n);) {
    }
    for (int64_t seen = last_.load(); n > seen && !last_.compare_exchange_weak(seen, n);) {
    }
}

std::optional<std::chrono::year_month_day> outside_days::first() const
{
    int64_t n = first_.load();
    // INT64_MAX is the starting value, so it means that no day has been noted.
    if (n == INT64_MAX)
        return std::nullopt;
    return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(n)));
}

std::optional<std::chrono::year_month_day> outside_days::last() const
{
    int64_t n = last_.load();
    if (n == INT64_MIN)
        return std::nullopt;
    return std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(n)));
}
