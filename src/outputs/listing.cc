// The call-cost listing.
#include "outputs/listing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bytes/text_appender.h"
#include "bytes/output_file.h"
#include "mylib.h"

namespace {

// Writes text at p as "%W.Ws" (cut is true) or "%Ws" does: right-aligned in
// width columns, cut to width characters when cut; returns where it ends.
char *put_right(char *p, std::string_view text, size_t width, bool cut)
{
    if (cut && text.size() > width)
        text = text.substr(0, width);
    if (text.size() < width) {
        std::memset(p, ' ', width - text.size());
        p += width - text.size();
    }
    return text_appender::copy(p, text);
}

// The same as "%-W.Ws" does.
char *put_left(char *p, std::string_view text, size_t width)
{
    text = text.substr(0, width);
    p = text_appender::copy(p, text);
    std::memset(p, ' ', width - text.size());
    return p + (width - text.size());
}

class listing : public call_output {
public:
    explicit listing(std::unique_ptr<out_stream> s) : telecom_(std::move(s)) {}

    void begin(const run_facts &) override { write_listing_heading(telecom_.get()); }

    void format(const call_record &r, std::string &text) const override
    {
        append_listing_line(text, r);
    }

    // A batch of lines goes out in one write.
    void take_text(std::string_view text) override { out_text(telecom_.get(), text); }

    int finish() override { return close_out(telecom_); }

private:
    std::unique_ptr<out_stream> telecom_;
};

} // namespace

void append_listing_line(std::string &out, const call_record &r)
{
    const connect &c = r.c;
    // The widest line: the cut fields at their widths, the duration and
    // the price whole, and the blanks between them.
    size_t most = 1 + 8 + 1 + 8 + 1 + 17 + 1 + 17 + 1 + std::max<size_t>(8, c.online.size()) + 1 +
                  r.price_text.size();
    text_appender to(out, most);
    char *p = to.room(most);
    *p++ = '\n';
    p = put_right(p, c.date, 8, true);
    *p++ = ' ';
    p = put_right(p, c.time, 8, true);
    *p++ = ' ';
    p = put_right(p, c.bbs_phone, 17, true);
    *p++ = ' ';
    p = put_left(p, c.bbs_name, 17);
    *p++ = ' ';
    p = put_right(p, c.online, 8, false);
    *p++ = ' ';
    p = text_appender::copy(p, r.price_text);
    to.done(p);
}

void write_listing_heading(out_stream *s)
{
    out_printf(s, "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s", "Date", "Time", "Phone", "Name",
               "Online", "~~$");
}

std::unique_ptr<call_output> listing_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<listing>(std::move(s));
}
