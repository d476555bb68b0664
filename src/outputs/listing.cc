// The call-cost listing.
#include "outputs/listing.h"

#include <string_view>

#include "outputs/open_output.h"

namespace {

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
    out += r.price_text;
}

void write_listing_heading(out_stream *s)
{
    out_printf(s, "\n%8.8s:%8.8s %17.17s %17.17s %8.8s  %s", "Date", "Time", "Phone", "Name",
               "Online", "~~$");
}

std::unique_ptr<call_output> open_listing(run_facts &facts, const char *name)
{
    return open_output(facts, "listing", name, "KORVEN.TLC", listing_output);
}

std::unique_ptr<call_output> listing_output(std::unique_ptr<out_stream> s)
{
    return std::make_unique<listing>(std::move(s));
}
