// The CSV of the connections.
#include "outputs/csv.h"

#include <array>

#include "bytes/block_copy.h"
#include "bytes/byte_words.h"
#include "bytes/cp437.h"
#include "bytes/text_appender.h"
#include "outputs/export_fields.h"
#include "bytes/output_file.h"
#include "mylib.h"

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

// The bytes a field cannot hold as they stand: a comma, a double quote, a
// CR or an LF (the field is then quoted), and those of 0x80 and above.
struct csv_marks {
#if defined(__SSE2__)
    static unsigned block(__m128i b)
    {
        __m128i comma = _mm_cmpeq_epi8(b, _mm_set1_epi8(','));
        __m128i quote = _mm_cmpeq_epi8(b, _mm_set1_epi8('"'));
        __m128i cr = _mm_cmpeq_epi8(b, _mm_set1_epi8('\r'));
        __m128i lf = _mm_cmpeq_epi8(b, _mm_set1_epi8('\n'));
        __m128i m = _mm_or_si128(_mm_or_si128(comma, quote), _mm_or_si128(cr, lf));
        return static_cast<unsigned>(_mm_movemask_epi8(m) | _mm_movemask_epi8(b));
    }
#endif
    static uint64_t word(uint64_t w)
    {
        using namespace byte_words;
        return equal(w, ',') | equal(w, '"') | equal(w, '\r') | equal(w, '\n') | high(w);
    }
    static bool byte(unsigned char c)
    {
        return c == ',' || c == '"' || c == '\r' || c == '\n' || c >= 0x80;
    }
};

// A field whose double quotes are doubled or whose high bytes are
// converted (asks, from csv_asks), quoted when it asks.
[[gnu::noinline]] void add_asking_csv_field(text_appender &out, std::string_view bytes,
                                            unsigned asks)
{
    // Each byte gives at most a character of code page 437, or two quotes.
    char *p = out.room(cp437_utf8_most * bytes.size() + 2);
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

// Writes a field that holds only bytes it may hold as they stand, or that
// asks no more than quotes around it (most fields that are quoted hold a
// comma, as the settings 14400,N,8,1): true when it did.
[[gnu::always_inline]] inline bool put_plain_csv_field(char *&p, std::string_view bytes,
                                                     const char *readable, unsigned &asks)
{
    size_t k = copy_unmarked<csv_marks>(p, bytes, readable);
    if (k == bytes.size()) {
        p += k;
        return true;
    }
    asks = csv_asks(bytes);
    if (asks != quoted)
        return false;
    *p = '"';
    p = text_appender::copy(p + 1, bytes);
    *p++ = '"';
    return true;
}

void add_csv_field(text_appender &out, std::string_view bytes)
{
    char *p = out.room(bytes.size() + 2 + 15);
    unsigned asks = 0;
    if (put_plain_csv_field(p, bytes, bytes.data() + bytes.size(), asks))
        out.done(p);
    else
        add_asking_csv_field(out, bytes, asks);
}

// The most a row takes when no field asks more than quotes: the texts of
// its text columns, two quotes and a separator for each column, twenty
// digits for each number column, the CR LF, and the fifteen bytes a block
// copy may write past the last field.
size_t plain_row_most(const call_record &r)
{
    const connect &c = r.c;
    size_t texts = c.date.size() + iso_day_size + c.time.size() + c.bbs_phone.size() +
                   r.prefix.size() + c.bbs_name.size() + c.online.size() + r.price_text.size() +
                   c.bbs_settings.size();
    constexpr size_t columns = std::size(export_columns);
    return texts + 3 * columns + 20 * numeric_columns() + 2 + 16;
}

// The header: the columns' keys.
constexpr auto header = [] {
    std::array<char, [] {
        size_t n = 2;
        for (const export_column &c : export_columns)
            n += c.key.size() + 1;
        return n - 1;
    }()> text{};
    size_t at = 0;
    for (const export_column &c : export_columns) {
        if (at != 0)
            text[at++] = ',';
        for (char k : c.key)
            text[at++] = k;
    }
    text[at++] = '\r';
    text[at++] = '\n';
    return text;
}();

class csv : public call_output {
public:
    explicit csv(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    void begin(const run_facts &) override
    {
        out_bytes(out_.get(), std::string_view(header.data(), header.size()));
    }

    bool reads_export_facts() const override { return true; }

    // The room for the whole row is made at once, and each field is
    // copied a block at a time; a field that asks more than quotes is
    // written through the appender, and the room made again after it.
    void format(const call_record &r, std::string &text) const override
    {
        const size_t most = plain_row_most(r);
        text_appender out(text, most);
        char *p = out.room(most);
        // Both in line, so that p stays in a register.
        auto text_field = [&out, &p, most](std::string_view bytes, const char *readable)
                              __attribute__((always_inline)) {
            unsigned asks = 0;
            if (!put_plain_csv_field(p, bytes, readable, asks)) {
                out.done(p);
                add_asking_csv_field(out, bytes, asks);
                p = out.room(most);
            }
        };
        auto field = [&p, &text_field](const export_field &f) __attribute__((always_inline)) {
            if (f.kind == export_field::text)
                text_field(f.value, f.readable);
            else
                p = text_appender::copy(p, f.value);
            *p++ = ',';
        };
        for_shared_fields(r, field);
        char digits[digits_room];
        p = text_appender::copy(p, number_text(digits, static_cast<long long>(r.downloads)));
        *p++ = ',';
        p = text_appender::copy(p, number_text(digits, static_cast<long long>(r.uploads)));
        *p++ = ',';
        text_field(r.c.bbs_settings, r.c.bbs_settings.readable_end());
        *p++ = '\r';
        *p++ = '\n';
        out.done(p);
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

std::unique_ptr<call_output> csv_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<csv>(std::move(s));
}
