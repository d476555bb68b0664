// Reading the tariff file.
#include "tariff/tariff_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "bytes/piece_reader.h"
#include "bytes/tokenizer.h"
#include "mylib.h"
#include "clock/clock.h"

std::vector<telecom_pay> pay;
std::string pay_file_name;

namespace {

constexpr delim_set blanks(" \t\n");
constexpr delim_set band_begin_delims(" -\t\n");

// The heading, the ruler and comment lines hold one of these.
constexpr std::string_view skip_markers[] = {"First", "minutes", "----------", "//"};

// A number field as atof reads it; one a float cannot hold counts as 0, like
// a field that is not a number.
float pay_number(std::string_view token)
{
    std::string text(token);
    double v = atof(text.c_str());
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38)
        return 0;
    return static_cast<float>(v);
}

bool is_blank_line(std::string_view text)
{
    return text.find_first_not_of(" \t\n") == std::string_view::npos;
}

} // namespace

void add_telecom_pay(std::vector<telecom_pay> &p, std::string_view prefix,
                     std::string_view begin_plage, std::string_view end_plage,
                     float first_period, float first_pay, float increment, float inc_pay,
                     int line_number)
{
    telecom_pay line{std::string(prefix), std::string(begin_plage.substr(0, plage_size)),
                     std::string(end_plage.substr(0, plage_size)), first_period, first_pay,
                     increment, inc_pay};
    line.begin = time_of_day(line.begin_plage);
    line.end = time_of_day(line.end_plage);
    line.line = line_number;
    p.push_back(std::move(line));
}

void read_pay_line(std::string_view text, int line_number)
{
    text = text.substr(0, text.find('\0'));
    for (std::string_view marker : skip_markers)
        if (text.find(marker) != std::string_view::npos)
            return;
    tokenizer t(text);
    std::string_view prefix = t.next(blanks);
    std::string_view begin_plage = t.next(band_begin_delims);
    std::string_view end_plage = t.next(blanks);
    std::string_view fields[4];
    for (std::string_view &f : fields)
        f = t.next(blanks);
    if (fields[3].empty()) {
        if (!is_blank_line(text)) {
            std::string_view line = text.substr(0, text.find('\n'));
            report("\nIncomplete tariff line ignored : %.*s", static_cast<int>(line.size()),
                   line.data());
        }
        return;
    }
    add_telecom_pay(pay, prefix, begin_plage, end_plage, pay_number(fields[0]),
                    pay_number(fields[1]), pay_number(fields[2]), pay_number(fields[3]),
                    line_number);
}

int open_pay_file(const char *payfile)
{
    const char *opened = nullptr;
    FILE *pay_file = my_open_file(payfile, "KORVEN.PAY", &opened);
    if (pay_file == nullptr) {
        report("\nNever mind, prices calculated will be all zero");
        report("\nThink of using the example KORVEN.PAY or read documentation");
        report("\n         which shows you how to build one !\n");
        return 0;
    }
    pay_file_name = opened;
    piece_reader reader(pay_file);
    piece p;
    int line_number = 1;
    while (reader.next(p)) {
        read_pay_line(p.text, line_number);
        if (p.text.back() == '\n')
            line_number++;
    }
    fclose(pay_file);
    return 0;
}

void tariff_reset()
{
    pay.clear();
    pay_file_name.clear();
}
