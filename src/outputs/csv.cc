// The CSV of the connections.
#include "outputs/csv.h"

#include "bytes/cp437.h"
#include "outputs/export_fields.h"
#include "outputs/open_output.h"
#include "settings/settings.h"

namespace {

constexpr std::string_view header =
    "date,iso_date,time,phone,prefix,system,online,seconds,price,tariff_line,downloads,"
    "uploads,settings\r\n";

class csv : public call_reader {
public:
    explicit csv(std::unique_ptr<out_stream> s) : out_(std::move(s)) {}

    void begin(const run_facts &) override { out_bytes(out_.get(), header); }

    void format(const call_record &r, std::string &text) const override
    {
        for_shared_fields(r, [&text](const export_field &f) {
            if (f.kind == export_field::text)
                append_csv_field(text, f.value);
            else
                text += f.value;
            text += ',';
        });
        text += std::to_string(r.downloads);
        text += ',';
        text += std::to_string(r.uploads);
        text += ',';
        append_csv_field(text, r.c.bbs_settings);
        text += "\r\n";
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
    if (bytes.find_first_of(",\"\r\n") == std::string_view::npos) {
        append_cp437_as_utf8(out, bytes);
        return;
    }
    out += '"';
    for (size_t from = 0; from <= bytes.size();) {
        size_t quote = bytes.find('"', from);
        std::string_view part = bytes.substr(from, quote == std::string_view::npos ? quote : quote - from);
        append_cp437_as_utf8(out, part);
        if (quote == std::string_view::npos)
            break;
        out += "\"\"";
        from = quote + 1;
    }
    out += '"';
}

std::unique_ptr<call_reader> open_csv(run_facts &facts)
{
    return open_output(facts, "csv", ncsv, "KORVEN.CSV", csv_reader);
}

std::unique_ptr<call_reader> csv_reader(std::unique_ptr<out_stream> s)
{
    return std::make_unique<csv>(std::move(s));
}
