// The CSV of the connections.
#include "outputs/csv.h"

#include "bytes/byte_words.h"
#include "bytes/cp437.h"
#include "bytes/text_appender.h"
#include "outputs/export_fields.h"
#include "outputs/open_output.h"

namespace {

// What a field asks: quotes around it (it holds a comma, a double quote, a
// CR or an LF), its double quotes doubled, or conversion to UTF-8 (a byte
// of 0x80 or above). Tested eight bytes at a time, each ask in a bit of
// its own in each byte.
constexpr unsigned quoted = 1, doubled = 2, converted = 4;
[[gnu::always_inline]] inline unsigned csv_asks(std::string_view bytes)
{
    using namespace byte_words;
    uint64_t found = any_word(bytes, 'a', [](uint64_t w) {
        uint64_t quote = equal(w, '"');
        return (equal(w, ',') | quote | equal(w, '\r') | equal(w, '\n')) >> 7 | quote >> 6 |
               high(w);
    });
    return ((found & ones) != 0 ? quoted : 0) | ((found & ones << 1) != 0 ? doubled : 0) |
           ((found & highs) != 0 ? converted : 0);
}

void add_csv_field(text_appender &out, std::string_view bytes)
{
    unsigned asks = csv_asks(bytes);
    if (asks == 0) {
        out.add(bytes);
        return;
    }
    // Each byte gives at most a character of code page 437, or two quotes.
    char *p = out.room(cp437_utf8_most * bytes.size() + 2);
    // Most fields that are quoted hold a comma (the settings, 14400,N,8,1)
    // and nothing else to change: copied as they are.
    if (asks == quoted) {
        *p++ = '"';
        p = text_appender::copy(p, bytes);
        *p++ = '"';
        out.done(p);
        return;
    }
    if (asks & quoted)
        *p++ = '"';
    for (char b : bytes) {
        auto u = static_cast<unsigned char>(b);
        if (u >= 0x80) {
            p = put_cp437_char(p, u);
        } else {
            if (b == '"')
                *p++ = '"';
            *p++ = b;
        }
    }
    if (asks & quoted)
        *p++ = '"';
    out.done(p);
}

// The digits of n, then a comma.
void add_count(text_appender &out, unsigned long n)
{
    char digits[24];
    out.add(number_text(digits, static_cast<long long>(n)));
    out.add(',');
}

constexpr std::string_view header =
    "date,iso_date,time,phone,prefix,system,online,seconds,price,tariff_line,downloads,"
    "uploads,settings\r\n";

class csv : public call_output {
public:
    explicit csv(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    void begin(const run_facts &) override { out_bytes(out_.get(), header); }

    bool reads_export_facts() const override { return true; }

    void format(const call_record &r, std::string &text) const override
    {
        text_appender out(text, 256);
        for_shared_fields(r, [&out](const export_field &f) {
            if (f.kind == export_field::text)
                add_csv_field(out, f.value);
            else
                out.add(f.value);
            out.add(',');
        });
        add_count(out, r.downloads);
        add_count(out, r.uploads);
        add_csv_field(out, r.c.bbs_settings);
        out.add("\r\n");
    }

    // Rows end in CR LF whatever the log's line ends: written as bytes.
    void take_text(std::string_view text) override { out_bytes(out_.get(), text); }

    int finish() override { return close_out(out_); }

private:
    std::unique_ptr<out_stream> out_;
};

} // namespace

void append_csv_field(std::string &out, std::string_view bytes)
{
    text_appender to(out, bytes.size() + 2);
    add_csv_field(to, bytes);
}

std::unique_ptr<call_output> open_csv(run_facts &facts, const char *name)
{
    return open_output(facts, "csv", name, "KORVEN.CSV", csv_output);
}

std::unique_ptr<call_output> csv_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<csv>(std::move(s));
}
