// The JSON document of the connections.
#include "outputs/json.h"

#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes/cp437.h"
#include "clock/day.h"
#include "outputs/export_fields.h"
#include "outputs/open_output.h"
#include "outputs/summary.h"
#include "settings/settings.h"
#include "tariff/tariff_check.h"
#include "usage_log/log_check.h"

namespace {

// A text field, or null when it is empty.
void append_text_or_null(std::string &out, std::string_view text)
{
    if (text.empty())
        out += "null";
    else
        append_json_string(out, text);
}

// A name as the system gave it: UTF-8 when it is, else code page 437.
void append_name_or_null(std::string &out, std::string_view name)
{
    if (name.empty())
        out += "null";
    else
        append_json_string(out, name, !is_utf8(name));
}

void append_day_or_null(std::string &out, const std::optional<std::chrono::year_month_day> &day)
{
    if (day) {
        out += '"';
        out += iso_day(*day);
        out += '"';
    } else
        out += "null";
}

template <class T>
void append_transfers(std::string &out, const transfer_list<T> &list)
{
    out += '[';
    for (size_t i = 0; i < list.size(); i++) {
        out += i == 0 ? "{\"file\":" : ",{\"file\":";
        append_json_string(out, list[i].file);
        out += ",\"protocol\":";
        append_json_string(out, list[i].protocol);
        out += ",\"cps\":";
        out += std::to_string(list[i].cps);
        out += '}';
    }
    out += ']';
}

// "cost": the exact sum with two decimals, "cents": the same as an integer,
// or null beyond 2^53 cents.
void append_cost(std::string &out, const decimal_sum &cost)
{
    out += ",\"cost\":";
    out += cost.text();
    out += ",\"cents\":";
    int64_t cents;
    out += cost.cents(cents) ? std::to_string(cents) : "null";
}

// The counts of calls, seconds, cost and files that every row of the
// summary has.
void append_call_totals(std::string &out, const call_totals &t)
{
    out += ",\"calls\":" + std::to_string(t.calls);
    out += ",\"seconds\":" + seconds_text(t.seconds);
    append_cost(out, t.cost);
    out += ",\"downloads\":" + std::to_string(t.downloads);
    out += ",\"uploads\":" + std::to_string(t.uploads);
}

// The summary's keys, after the connections: totals, systems, months and
// the numbers the tariff does not price, each array one element a line.
void append_summary(std::string &out, const summary &s, bool tariff_read)
{
    const call_totals &all = s.all;
    out += " \"totals\": {\"connections\":" + std::to_string(all.calls);
    out += ",\"systems\":" + std::to_string(s.systems.size());
    out += ",\"unknown_duration\":" + std::to_string(all.calls - all.known);
    out += ",\"not_priced\":" + std::to_string(s.not_priced);
    out += ",\"seconds\":" + seconds_text(all.seconds);
    append_cost(out, all.cost);
    out += ",\"downloads\":" + std::to_string(all.downloads);
    out += ",\"uploads\":" + std::to_string(all.uploads);
    out += ",\"first_day\":";
    append_day_or_null(out, s.first_day);
    out += ",\"last_day\":";
    append_day_or_null(out, s.last_day);
    out += "},\n \"systems\": [";
    const char *next = "\n";
    for (const auto &[name, t] : systems_in_order(s)) {
        out += next;
        next = ",\n";
        out += "{\"system\":";
        append_json_string(out, *name);
        out += ",\"phone\":";
        append_json_string(out, t->phone);
        out += ",\"calls\":" + std::to_string(t->calls);
        out += ",\"seconds\":" + seconds_text(t->seconds);
        out += ",\"average_seconds\":";
        out += t->known > 0 ? seconds_text(average_seconds(t->seconds, t->known)) : "null";
        append_cost(out, t->cost);
        out += ",\"downloads\":" + std::to_string(t->downloads);
        out += ",\"uploads\":" + std::to_string(t->uploads);
        out += ",\"last_day\":";
        append_day_or_null(out, t->last_day);
        out += '}';
    }
    out += *next == ',' ? "\n],\n \"months\": [" : "],\n \"months\": [";
    next = "\n";
    for (const month_row &m : months_in_order(s, summary_first(s), summary_last(s))) {
        out += next;
        next = ",\n";
        out += "{\"month\":\"" + m.month + "\"";
        append_call_totals(out, *m.totals);
        out += '}';
    }
    out += *next == ',' ? "\n],\n \"unpriced\": [" : "],\n \"unpriced\": [";
    next = "\n";
    if (tariff_read) {
        for (const auto &[phone, n] : s.unpriced) {
            out += next;
            next = ",\n";
            out += "{\"phone\":";
            append_json_string(out, phone);
            out += ",\"prefix\":";
            append_text_or_null(out, n.prefix);
            out += ",\"calls\":" + std::to_string(n.calls);
            out += ",\"seconds\":" + seconds_text(n.seconds) + "}";
        }
    }
    out += *next == ',' ? "\n]" : "]";
}

class json : public summing_reader {
public:
    explicit json(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    bool wants_transfers() const override { return true; }

    void begin(const run_facts &facts) override
    {
        tariff_read_ = !facts.tariff.empty();
        std::string head = "{\"program\": {\"name\": \"korven\", \"version\": \"" KORVEN_VERSION "\"},\n"
                           " \"log\": ";
        append_name_or_null(head, facts.log);
        head += ",\n \"tariff\": ";
        append_name_or_null(head, facts.tariff);
        head += ",\n \"first_day\": ";
        append_day_or_null(head, first_day);
        head += ",\n \"last_day\": ";
        append_day_or_null(head, last_day);
        head += ",\n \"connections\": [";
        out_bytes(out_.get(), head);
    }

    // Each connection is one line, as compact as JSON allows (the document
    // is as long as the log), and begins with the comma that parts it from
    // the one before: take_text drops the very first.
    void format(const call_record &r, std::string &text) const override
    {
        const connect &c = r.c;
        char before = '{';
        text += ",\n";
        for_shared_fields(r, [&text, &before](const export_field &f) {
            text += before;
            before = ',';
            text += '"';
            text += f.key;
            text += "\":";
            if (f.kind == export_field::text)
                append_json_string(text, f.value);
            else if (f.kind == export_field::number)
                text += f.value;
            else
                text += "null";
        });
        text += ",\"settings\":";
        append_json_string(text, c.bbs_settings);
        text += ",\"hangup\":";
        append_text_or_null(text, c.hangup);
        text += ",\"exit\":";
        append_text_or_null(text, c.exit);
        text += ",\"downloads\":";
        append_transfers(text, c.down);
        text += ",\"uploads\":";
        append_transfers(text, c.up);
        text += '}';
    }

    void take_text(std::string_view text) override
    {
        if (!any_) {
            text.remove_prefix(1);
            any_ = true;
        }
        out_bytes(out_.get(), text);
    }


    void end(const log_end &) override
    {
        std::string tail = any_ ? "\n],\n" : "],\n";
        append_summary(tail, summary_, tariff_read_);
        if (do_check) {
            tail += ",\n \"check\": {";
            const uint64_t *counts = check_counts();
            uint64_t total = 0;
            for (size_t k = 0; k < finding_kinds; k++) {
                tail += '"';
                tail += finding_key(static_cast<finding>(k));
                tail += "\":" + std::to_string(counts[k]) + ",";
                total += counts[k];
            }
            tail += "\"total\":" + std::to_string(total) + ",\"tariff\":{";
            const uint64_t *tariff = tariff_check_counts();
            total = 0;
            for (size_t k = 0; k < tariff_finding_kinds; k++) {
                tail += '"';
                tail += tariff_finding_key(static_cast<tariff_finding>(k));
                tail += "\":" + std::to_string(tariff[k]) + ",";
                total += tariff[k];
            }
            tail += "\"total\":" + std::to_string(total) + "}}";
        }
        tail += "\n}\n";
        out_bytes(out_.get(), tail);
    }

    int finish() override { return close_out(out_); }

private:
    std::unique_ptr<out_stream> out_;
    bool any_ = false; // a connection was written
    bool tariff_read_ = false;
};

} // namespace

namespace {

// Where the run of bytes from from on that needs no escape ends: at a
// control byte, a '"' or a '\\', and with cp437 at a byte of 0x80 or more,
// which is converted. Sixteen bytes at a time, as most texts need nothing.
size_t plain_json_run(std::string_view bytes, size_t from, bool cp437)
{
    const char *p = bytes.data();
    size_t i = from, n = bytes.size();
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
        __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
        __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
        __m128i special = _mm_or_si128(control, _mm_or_si128(quote, backslash));
        if (cp437)
            special = _mm_or_si128(special, _mm_cmplt_epi8(v, _mm_setzero_si128()));
        if (auto m = static_cast<unsigned>(_mm_movemask_epi8(special)); m != 0)
            return i + static_cast<size_t>(__builtin_ctz(m));
    }
#endif
    for (; i < n; i++) {
        auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x20 || b == '"' || b == '\\' || (cp437 && b >= 0x80))
            return i;
    }
    return n;
}

} // namespace

void append_json_string(std::string &out, std::string_view bytes, bool cp437)
{
    out += '"';
    for (size_t i = 0; i < bytes.size();) {
        size_t j = plain_json_run(bytes, i, cp437);
        out.append(bytes.data() + i, j - i);
        if (j == bytes.size())
            break;
        auto b = static_cast<unsigned char>(bytes[j]);
        i = j + 1;
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b >= 0x80) {
                append_cp437_as_utf8(out, bytes.substr(j, 1));
            } else {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", b);
                out += esc;
            }
        }
    }
    out += '"';
}

std::unique_ptr<call_reader> open_json(run_facts &facts)
{
    return open_output(facts, "json", njson, "KORVEN.JSON", json_reader);
}

std::unique_ptr<call_reader> json_reader(std::unique_ptr<out_stream> s)
{
    return std::make_unique<json>(std::move(s));
}
