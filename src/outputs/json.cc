// The JSON document of the connections.
#include "outputs/json.h"

#include <array>
#include <cstring>

#include "bytes/block_copy.h"
#include "bytes/byte_words.h"
#include "bytes/cp437.h"
#include "bytes/text_appender.h"
#include "clock/day.h"
#include "outputs/export_fields.h"
#include "bytes/output_file.h"
#include "mylib.h"
#include "outputs/summary.h"

namespace {

// What a byte asks of a JSON string: an escape (a control character, '"'
// or '\\'), or conversion from code page 437 (0x80 and above).
constexpr unsigned char escaped = 1, converted = 2;
constexpr unsigned char json_byte(unsigned char u)
{
    return u < 0x20 || u == '"' || u == '\\' ? escaped : u >= 0x80 ? converted : 0;
}
constexpr std::array<unsigned char, 256> json_bytes = [] {
    std::array<unsigned char, 256> t{};
    for (size_t b = 0; b < t.size(); b++)
        t[b] = json_byte(static_cast<unsigned char>(b));
    return t;
}();

// The most a string of n bytes takes, quotes included: a control byte takes
// six (\u00XX).
constexpr size_t json_string_most(size_t n) { return 6 * n + 2; }

// What a word of bytes asks of a JSON string, as the high bit of each byte
// that asks an escape or (when cp437) a conversion. Exact for the first
// byte that asks anything; those after it may be marked wrongly.
[[gnu::always_inline]] inline uint64_t json_word_asks(uint64_t w, bool cp437)
{
    using namespace byte_words;
    uint64_t m = below(w, 0x20) | equal(w, '"') | equal(w, '\\');
    return cp437 ? m | high(w) : m;
}

// Writes the one byte b of a JSON string at p, escaped or converted as it
// asks, and returns where it ends.
char *put_json_byte(char *p, unsigned char b, bool cp437)
{
    unsigned char a = json_bytes[b];
    if (a == 0 || (a == converted && !cp437)) {
        *p++ = static_cast<char>(b);
        return p;
    }
    if (a == converted)
        return put_cp437_char(p, b);
    *p++ = '\\';
    switch (b) {
    case '"':
    case '\\':
        *p++ = static_cast<char>(b);
        break;
    case '\n':
        *p++ = 'n';
        break;
    case '\r':
        *p++ = 'r';
        break;
    case '\t':
        *p++ = 't';
        break;
    default:
        static constexpr char hex[] = "0123456789abcdef";
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[b >> 4];
        *p++ = hex[b & 15];
    }
    return p;
}

// The bytes a JSON string cannot hold as they stand: control bytes, '"'
// and '\\', and (when cp437, the log's code page) those of 0x80 and above.
template <bool cp437>
struct json_marks {
#if defined(__SSE2__)
    static unsigned block(__m128i b)
    {
        // Compared as signed bytes, those of 0x80 and above are below 0x20
        // too; compared unsigned, only the control bytes are.
        __m128i control = cp437 ? _mm_cmplt_epi8(b, _mm_set1_epi8(0x20))
                                : _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1f)), b);
        __m128i m = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))));
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
#endif
    static uint64_t word(uint64_t w) { return json_word_asks(w, cp437); }
    static bool byte(unsigned char c)
    {
        return json_bytes[c] == escaped || (cp437 && json_bytes[c] == converted);
    }
};

// Writes bytes at p as a JSON string's characters, escaped and converted
// as they ask, and returns where they end: p has room for
// json_string_most(bytes.size()) and fifteen bytes more.
template <bool cp437>
char *put_json_chars(char *p, std::string_view bytes)
{
    const char *readable = bytes.data() + bytes.size();
    for (;;) {
        size_t k = copy_unmarked<json_marks<cp437>>(p, bytes, readable);
        p += k;
        if (k == bytes.size())
            return p;
        p = put_json_byte(p, static_cast<unsigned char>(bytes[k]), cp437);
        bytes.remove_prefix(k + 1);
    }
}

void add_json_string(text_appender &out, std::string_view bytes, bool cp437 = true)
{
    char *p = out.room(json_string_most(bytes.size()) + 15);
    *p++ = '"';
    p = cp437 ? put_json_chars<true>(p, bytes) : put_json_chars<false>(p, bytes);
    *p++ = '"';
    out.done(p);
}

// The rest of a string from the first byte that asks something, and its
// closing quote, through the appender, from p; then room for most bytes
// more, where the next write begins.
[[gnu::noinline]] char *add_json_rest(text_appender &out, char *p, std::string_view rest,
                                      size_t most)
{
    out.done(p);
    p = put_json_chars<true>(out.room(json_string_most(rest.size()) + 15), rest);
    *p++ = '"';
    out.done(p);
    return out.room(most);
}

// Writes a string at p, in the room the record made (most bytes: twice
// the text, its quotes and fifteen more, so that a '"' or '\\' escaped
// takes no other room: a file's name has a backslash or two), and returns
// where it ends.
[[gnu::always_inline]] inline char *put_json_text(text_appender &out, char *p,
                                                  std::string_view text, const char *readable,
                                                  size_t most)
{
    *p++ = '"';
    for (;;) {
        size_t k = copy_unmarked<json_marks<true>>(p, text, readable);
        p += k;
        if (k == text.size())
            break;
        char b = text[k];
        if (b != '"' && b != '\\')
            return add_json_rest(out, p, text.substr(k), most);
        *p++ = '\\';
        *p++ = b;
        text.remove_prefix(k + 1);
    }
    *p++ = '"';
    return p;
}

// Writes a literal of the format: a key with its colon, "null".
template <size_t n>
[[gnu::always_inline]] inline char *put_literal(char *p, const char (&key)[n])
{
    std::memcpy(p, key, n - 1);
    return p + n - 1;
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

// A text field, or null when it is empty.
void add_text_or_null(text_appender &out, std::string_view text)
{
    if (text.empty())
        out.add("null");
    else
        add_json_string(out, text);
}

void append_text_or_null(std::string &out, std::string_view text)
{
    text_appender to(out, json_string_most(text.size()));
    add_text_or_null(to, text);
}

// The transfers of a list as an array, in the room the record made.
template <class T>
char *put_transfers(text_appender &out, char *p, const transfer_list<T> &list, size_t most)
{
    *p++ = '[';
    for (size_t i = 0; i < list.size(); i++) {
        const T &t = list[i];
        p = i == 0 ? put_literal(p, "{\"file\":") : put_literal(p, ",{\"file\":");
        p = put_json_text(out, p, t.file, t.file.readable_end(), most);
        p = put_literal(p, ",\"protocol\":");
        p = put_json_text(out, p, t.protocol, t.protocol.readable_end(), most);
        p = put_literal(p, ",\"cps\":");
        char digits[digits_room];
        p = text_appender::copy(p, number_text(digits, t.cps));
        *p++ = '}';
    }
    *p++ = ']';
    return p;
}

// The most a connection takes when no string asks an escape but of '"' or
// '\\': twice its texts, the keys, quotes and digits of every field and
// transfer, and the fifteen bytes a block copy may write past the last
// string.
template <class T>
size_t transfers_most(const transfer_list<T> &list)
{
    size_t n = 2;
    for (size_t i = 0; i < list.size(); i++)
        n += 2 * (list[i].file.size() + list[i].protocol.size()) + 64;
    return n;
}

// The keys of the fields the JSON writes of its own, after the shared ones.
constexpr std::string_view own_keys[] = {"settings", "hangup", "exit", "downloads", "uploads"};

// What the keys and the punctuation of a connection take: for each field
// its key, two quotes, a colon, a separator, and two quotes or "null"
// around its value; then the line end and the braces.
constexpr size_t keys_most = [] {
    size_t n = 4;
    for (size_t i = 0; i < shared_columns; i++)
        n += export_columns[i].key.size() + 8;
    for (std::string_view key : own_keys)
        n += key.size() + 8;
    return n;
}();

// What a connection no tariff line priced says of it, beside its price of
// 0.00, which stored files expect.
constexpr std::string_view unpriced_mark = ",\"priced\":false";

size_t plain_connection_most(const call_record &r)
{
    const connect &c = r.c;
    size_t texts = c.date.size() + iso_day_size + c.time.size() + c.bbs_phone.size() +
                   r.prefix.size() + c.bbs_name.size() + c.online.size() + r.price_text.size() +
                   c.bbs_settings.size() + c.hangup.size() + c.exit.size();
    return 2 * texts + keys_most + 3 * digits_room + transfers_most(c.down) +
           transfers_most(c.up) + 16 + unpriced_mark.size();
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
void append_summary(std::string &out, const summary &s, const run_facts &facts)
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
    for (const month_row &m : months_in_order(s, summary_first(s, facts), summary_last(s, facts))) {
        out += next;
        next = ",\n";
        out += "{\"month\":\"" + m.month + "\"";
        append_call_totals(out, *m.totals);
        out += '}';
    }
    out += *next == ',' ? "\n],\n \"years\": [" : "],\n \"years\": [";
    next = "\n";
    for (const year_row &y :
         years_of(months_in_order(s, summary_first(s, facts), summary_last(s, facts)))) {
        out += next;
        next = ",\n";
        out += "{\"year\":" + std::to_string(std::stoi(y.year));
        append_call_totals(out, y.totals);
        out += '}';
    }
    out += *next == ',' ? "\n],\n \"days\": [" : "],\n \"days\": [";
    next = "\n";
    for (const auto &[key, t] : s.days) {
        out += next;
        next = ",\n";
        out += "{\"day\":\"" +
               iso_day(std::chrono::year_month_day(std::chrono::sys_days(std::chrono::days(key)))) +
               "\",\"calls\":" + std::to_string(t.calls) + ",\"seconds\":" + seconds_text(t.seconds) +
               ",\"cents\":";
        int64_t cents;
        out += t.cost.cents(cents) ? std::to_string(cents) : "null";
        out += '}';
    }
    out += *next == ',' ? "\n],\n \"unpriced\": [" : "],\n \"unpriced\": [";
    next = "\n";
    if (!facts.tariff.empty()) {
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
    // When the calls were made: 7 rows of 24 hours, Monday first.
    out += ",\n \"calls_by_weekday_hour\": [";
    for (int day = 0; day < 7; day++) {
        out += day == 0 ? "\n[" : ",\n[";
        for (int hour = 0; hour < 24; hour++) {
            if (hour > 0)
                out += ',';
            out += std::to_string(s.weekday_hours[day][hour].calls);
        }
        out += ']';
    }
    out += "\n],\n \"calls_without_weekday_hour\": " + std::to_string(s.without_weekday_hour);
    // Where they went.
    out += ",\n \"prefixes\": [";
    next = "\n";
    for (const auto &[prefix, t] : prefixes_in_order(s)) {
        out += next;
        next = ",\n";
        out += "{\"prefix\":";
        append_text_or_null(out, *prefix);
        out += ",\"calls\":" + std::to_string(t->calls);
        out += ",\"seconds\":" + seconds_text(t->seconds);
        append_cost(out, t->cost);
        out += ",\"unknown_duration\":" + std::to_string(t->calls - t->known) + "}";
    }
    out += *next == ',' ? "\n]" : "]";
}

// The counts of a check's findings, each under its key, then the total of
// the warnings and, for a check that has a kind of note, the number of
// those: "key":n,...,"total":n[,"notes":n].
void append_counts(std::string &out, const std::vector<check_count> &counts)
{
    uint64_t total = 0, notes = 0;
    bool gives_notes = false;
    for (const check_count &c : counts) {
        out += '"';
        out += c.key;
        out += "\":" + std::to_string(c.count) + ",";
        if (!c.lines_only)
            (c.note ? notes : total) += c.count;
        gives_notes = gives_notes || c.note;
    }
    out += "\"total\":" + std::to_string(total);
    if (gives_notes)
        out += ",\"notes\":" + std::to_string(notes);
}

class json : public summing_output {
public:
    explicit json(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    size_t wants_transfers() const override { return keep_every_transfer; }

    void begin(const run_facts &facts) override
    {
        facts_ = facts;
        std::string head = "{\"program\": {\"name\": \"korven\", \"version\": \"" KORVEN_VERSION "\"},\n"
                           " \"log\": ";
        append_name_or_null(head, facts.log);
        if (!facts.logs.empty()) {
            head += ",\n \"logs\": [";
            for (size_t i = 0; i < facts.logs.size(); i++) {
                const log_fact &l = facts.logs[i];
                head += i == 0 ? "{\"name\": " : ",\n  {\"name\": ";
                append_name_or_null(head, l.name);
                head += ", \"bytes\": " + std::to_string(l.bytes) +
                        ", \"sessions\": " + std::to_string(l.sessions) +
                        ", \"sessions_left_out\": " + std::to_string(l.sessions_left_out) + "}";
            }
            head += "]";
        }
        head += ",\n \"tariff\": ";
        append_name_or_null(head, facts.tariff);
        head += ",\n \"currency\": ";
        append_text_or_null(head, facts.currency);
        head += ",\n \"first_day\": ";
        append_day_or_null(head, facts.first_day);
        head += ",\n \"last_day\": ";
        append_day_or_null(head, facts.last_day);
        head += ",\n \"connections\": [";
        out_bytes(out_.get(), head);
    }

    // Each connection is one line, as compact as JSON allows (the document
    // is as long as the log), and begins with the comma that parts it from
    // the one before: take_text drops the very first.
    // The room for the whole connection is made at once, and each string
    // copied a block at a time; one that asks an escape is finished
    // through the appender, and the room made again after it.
    void format(const call_record &r, std::string &text) const override
    {
        const connect &c = r.c;
        const size_t most = plain_connection_most(r);
        text_appender out(text, most);
        char *p = out.room(most);
        *p++ = ',';
        *p++ = '\n';
        char before = '{';
        // In line, so that p stays in a register.
        auto field = [&out, &p, &before, most](const export_field &f)
                         __attribute__((always_inline)) {
            *p++ = before;
            *p++ = '"';
            p = text_appender::copy(p, f.key);
            *p++ = '"';
            *p++ = ':';
            before = ',';
            if (f.kind == export_field::text)
                p = put_json_text(out, p, f.value, f.readable, most);
            else if (f.kind == export_field::number)
                p = text_appender::copy(p, f.value);
            else
                p = put_literal(p, "null");
        };
        for_shared_fields(r, field);
        p = put_literal(p, ",\"settings\":");
        p = put_json_text(out, p, c.bbs_settings, c.bbs_settings.readable_end(), most);
        p = put_literal(p, ",\"hangup\":");
        p = c.hangup.empty() ? put_literal(p, "null")
                             : put_json_text(out, p, c.hangup, c.hangup.readable_end(), most);
        p = put_literal(p, ",\"exit\":");
        p = c.exit.empty() ? put_literal(p, "null")
                           : put_json_text(out, p, c.exit, c.exit.readable_end(), most);
        p = put_literal(p, ",\"downloads\":");
        p = put_transfers(out, p, c.down, most);
        p = put_literal(p, ",\"uploads\":");
        p = put_transfers(out, p, c.up, most);
        if (r.tariff_line == 0)
            p = text_appender::copy(p, unpriced_mark);
        *p++ = '}';
        out.done(p);
    }

    void take_text(std::string_view text) override
    {
        if (!any_) {
            text.remove_prefix(1);
            any_ = true;
        }
        out_bytes(out_.get(), text);
    }


    void end(const log_end &end) override
    {
        std::string tail = any_ ? "\n],\n" : "],\n";
        append_summary(tail, summary_, facts_);
        // The calls that stand out, each as in the connections.
        for (auto [key, list] : {std::pair{"longest_calls", &summary_.standing.longest},
                                 std::pair{"costliest_calls", &summary_.standing.costliest}}) {
            tail += ",\n \"";
            tail += key;
            tail += "\": [";
            for (size_t i = 0; i < list->size(); i++) {
                std::string text;
                format((*list)[i].second, text);
                tail += i == 0 ? text.substr(1) : text;
            }
            tail += list->empty() ? "]" : "\n]";
        }
        if (end.checked) {
            tail += ",\n \"check\": {";
            append_counts(tail, end.log_check);
            tail += ",\"tariff\":{";
            append_counts(tail, end.tariff_check);
            tail += "}}";
        }
        tail += "\n}\n";
        out_bytes(out_.get(), tail);
    }

    int finish() override { return close_out(out_); }

private:
    std::unique_ptr<out_stream> out_;
    bool any_ = false; // a connection was written
    run_facts facts_;
};

} // namespace

void append_json_string(std::string &out, std::string_view bytes, bool cp437)
{
    text_appender to(out, json_string_most(bytes.size()));
    add_json_string(to, bytes, cp437);
}

std::unique_ptr<call_output> json_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<json>(std::move(s));
}
