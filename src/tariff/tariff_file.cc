// Reading the tariff file.
#include "tariff/tariff_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bytes/piece_reader.h"
#include "bytes/tokenizer.h"
#include "bytes/report.h"
#include "mylib.h"
#include "clock/clock.h"
#include "clock/day.h"

namespace {

constexpr delim_set blanks(" \t\n");
// The dash is a delimiter here alone, so that "08:00-18:00" gives "08:00" as the first end of the
// band and the next read, with blanks, gives "18:00". A prefix is read with blanks and may hold a
// dash.
constexpr delim_set band_begin_delims(" -\t\n");

// The heading, the ruler and comment lines hold one of these.
constexpr std::string_view skip_markers[] = {"First", "minutes", "----------", "//"};

// A number field as atof reads it; one a float cannot hold counts as 0, like
// a field that is not a number.
float pay_number(std::string_view token)
{
    // atof needs a terminated string, which a view into the line does not give.
    std::string text(token);
    double v = atof(text.c_str());
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38)
        return 0;
    return static_cast<float>(v);
}

// The four numbers of a tariff line, as the README's tariff section names
// them, and whether the name is plural (for the verb that follows).
constexpr std::pair<const char *, bool> number_fields[4] = {
    {"first minutes", true}, {"first price", false}, {"step minutes", true}, {"step price", false}};

// What the check says of a number field that is not wholly a number
// without a sign; empty when it is.
std::string unread_number(std::string_view token, int field)
{
    std::string text(token);
    char *end = nullptr;
    double v = strtod(text.c_str(), &end);
    // The field is wholly a number when strtod stops at its very end. For "1,5" it stops at the
    // comma, so the field is reported even though pay_number takes 1 from it.
    bool whole = !text.empty() && end == text.c_str() + text.size() && std::isfinite(v);
    bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
    if (whole && !signed_)
        return {};
    char read[64];
    // The value shown comes from pay_number, so the message names what calls are priced with,
    // including the 0 put in place of a number too large.
    snprintf(read, sizeof read, "%g", static_cast<double>(pay_number(token)));
    auto [name, plural] = number_fields[field];
    std::string said = std::string(name) + " \"" + text + "\" " + (plural ? "read" : "reads") +
                       " as " + read;
    // A decimal comma, as much of Europe writes it.
    size_t comma = text.find(',');
    // The hint is given for digits around one inner comma: "1,5" gets "write 1.5", while ",5",
    // "1," and "1,000,5" get none.
    if (comma != std::string::npos && comma > 0 && comma + 1 < text.size() &&
        text.find_first_not_of("0123456789,") == std::string::npos &&
        text.find(',', comma + 1) == std::string::npos)
        said += " (write " + text.substr(0, comma) + "." + text.substr(comma + 1) + ")";
    return said;
}

// True when an end of a band is written HH:MM, hours 00 to 24 and minutes
// 00 to 59.
bool is_band_end(std::string_view t)
{
    auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    // The size is tested first, since the digit tests index the text without a check of their own.
    return t.size() == 5 && digit(0) && digit(1) && t[2] == ':' && digit(3) && digit(4) &&
           (t[0] - '0') * 10 + (t[1] - '0') <= 24 && t[3] <= '5';
}

bool is_blank_line(std::string_view text)
{
    return text.find_first_not_of(" \t\n") == std::string_view::npos;
}

// This begins with "//", which is also a skip marker, so a directive has to be recognised before
// the markers are looked for.
constexpr std::string_view directive_mark = "//@";
// The place of a name is its bit in a line's weekdays and the number priced_weekday returns: 0 for
// Monday, 6 for Sunday. All three have to change together.
constexpr std::string_view weekday_names[7] = {"mo", "tu", "we", "th", "fr", "sa", "su"};

int64_t day_number(const std::chrono::year_month_day &d)
{
    return std::chrono::sys_days(d).time_since_epoch().count();
}

// A weekday's two letters, in any case: 0 for Monday, -1 for none.
int weekday_of(std::string_view name)
{
    if (name.size() != 2)
        return -1;
    for (int d = 0; d < 7; d++) {
        bool same = true;
        // Setting bit 0x20 makes a capital letter small. The names are compared in small letters,
        // so the table above has to stay in them.
        for (int i = 0; i < 2; i++)
            same = same && (name[i] | 0x20) == weekday_names[d][i];
        if (same)
            return d;
    }
    return -1;
}

// Reads weekdays and ranges of them into a mask, bit 0 for Monday. On failure mask may hold part
// of the words, so the caller reads into a variable of its own first. "all" counts when it stands
// alone, in small letters.
bool read_weekdays(std::vector<std::string_view> words, uint8_t &mask)
{
    if (words.size() == 1 && words[0] == "all") {
        mask = telecom_pay::every_weekday;
        return true;
    }
    mask = 0;
    for (std::string_view w : words) {
        size_t dash = w.find('-');
        // Without a dash, substr takes the whole word and the range is that one day. With a
        // missing end, as in "mo-", the empty half is no weekday and the directive fails.
        int first = weekday_of(w.substr(0, dash));
        int last = dash == std::string_view::npos ? first : weekday_of(w.substr(dash + 1));
        if (first < 0 || last < 0)
            return false;
        // A range may run over the week's end: Fr-Mo.
        for (int d = first;; d = (d + 1) % 7) {
            // The bit is set before the end is tested, so a single day works and the loop ends
            // after at most seven steps. Fr-Mo runs over 4, 5, 6 and 0, which gives the mask 0x71.
            mask |= static_cast<uint8_t>(1 << d);
            if (d == last)
                break;
        }
    }
    return !words.empty();
}

// One date means from that day on, without an end; two dates are the first and last day, both
// included. Dates in the wrong order fail. As from and to may be written before that failure, the
// caller passes variables of its own.
bool read_validity(std::vector<std::string_view> words, int64_t &from, int64_t &to)
{
    if (words.size() == 1 && words[0] == "all") {
        from = std::numeric_limits<int64_t>::min();
        to = std::numeric_limits<int64_t>::max();
        return true;
    }
    if (words.empty() || words.size() > 2)
        return false;
    std::chrono::year_month_day a, b;
    if (!read_day(words[0], a) || (words.size() == 2 && !read_day(words[1], b)))
        return false;
    from = day_number(a);
    to = words.size() == 2 ? day_number(b) : std::numeric_limits<int64_t>::max();
    return from <= to;
}

bool read_holidays(std::vector<std::string_view> words, tariff_holidays &h)
{
    // The days are gathered apart and added to h at the end, so a bad word anywhere leaves the
    // holidays as they were.
    tariff_holidays more;
    for (std::string_view w : words) {
        std::chrono::year_month_day d;
        if (read_day(w, d)) {
            more.days.insert(day_number(d));
            continue;
        }
        // MM-DD, any year: read in a leap year, so that 02-29 is a day.
        if (w.size() != 5 || !read_day("2000-" + std::string(w), d))
            return false;
        more.every_year.insert({static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())});
    }
    if (words.empty())
        return false;
    // Holidays add to those of earlier directives and belong to the whole table, so they also
    // count for tariff lines that stand before the directive.
    h.every_year.insert(more.every_year.begin(), more.every_year.end());
    h.days.insert(more.days.begin(), more.days.end());
    return true;
}

} // namespace

// A directive that cannot be read: said now, or kept for the log check.
void tariff_reader::directive_not_read(std::string_view text, int line_number, bool too_long)
{
    std::string line = std::string(directive_mark) + std::string(text);
    // check_tariff turns the kept errors into warnings, in order of line with its other findings.
    if (checking_)
        t_->pay_directive_errors.push_back({line_number, line, too_long});
    else
        report("\nTariff directive ignored : %s", line.c_str());
}

void tariff_reader::take_directive(std::string_view body, int line_number)
{
    if (!read_pay_directive(body))
        directive_not_read(body, line_number, false);
}

void add_telecom_pay(std::vector<telecom_pay> &p, std::string_view prefix,
                     std::string_view begin_plage, std::string_view end_plage,
                     float first_period, float first_pay, float increment, float inc_pay,
                     int line_number)
{
    // The values follow the order of telecom_pay's fields. Weekdays and validity keep their
    // defaults here; read_pay_line sets them afterwards.
    telecom_pay line{std::string(prefix), std::string(begin_plage.substr(0, plage_size)),
                     std::string(end_plage.substr(0, plage_size)), first_period, first_pay,
                     increment, inc_pay};
    // The times are read once, from the shortened texts, as hours * 100 + minutes, so pricing a
    // call compares plain numbers.
    line.begin = time_of_day(line.begin_plage);
    line.end = time_of_day(line.end_plage);
    line.line = line_number;
    p.push_back(std::move(line));
}

// Carries out one directive, given without its mark, and returns false for an unknown or
// unreadable one, which then changes nothing. "days" and "valid" hold for the tariff lines that
// follow, until the next directive of the same kind; "currency" and "holidays" are set on the
// table.
bool tariff_reader::read_pay_directive(std::string_view text)
{
    std::vector<std::string_view> words;
    tokenizer t(text);
    for (std::string_view w = t.next(blanks); !w.empty(); w = t.next(blanks))
        words.push_back(w);
    if (words.empty())
        return false;
    std::string_view kind = words[0];
    words.erase(words.begin());
    if (kind == "days") {
        uint8_t mask;
        if (!read_weekdays(words, mask))
            return false;
        reading_.weekdays = mask;
        return true;
    }
    if (kind == "valid") {
        int64_t from, to;
        if (!read_validity(words, from, to))
            return false;
        reading_.valid_from = from;
        reading_.valid_to = to;
        return true;
    }
    if (kind == "currency") {
        // One word of at most eight bytes names the money; the last counts.
        if (words.size() != 1 || words[0].size() > currency_size)
            return false;
        t_->pay_currency = words[0];
        return true;
    }
    return kind == "holidays" && read_holidays(words, t_->pay_holidays);
}

int priced_weekday(int64_t day, const tariff_holidays &holidays)
{
    std::chrono::sys_days d{std::chrono::days{day}};
    std::chrono::year_month_day ymd(d);
    // A holiday counts as a Sunday, whether listed as a full date or as a month and day of every
    // year.
    if (holidays.days.count(day) != 0 ||
        holidays.every_year.count({static_cast<unsigned>(ymd.month()),
                                       static_cast<unsigned>(ymd.day())}) != 0)
        return 6;
    // iso_encoding runs from 1 for Monday to 7 for Sunday. Day 0, 1970-01-01, was a Thursday: 4,
    // so 3 is returned.
    return static_cast<int>(std::chrono::weekday(d).iso_encoding()) - 1;
}

// Takes one piece of the file, which is a line or part of a long one, and keeps in reading_ what
// the next piece needs to know. The steps are in order: finish a held directive, skip the rest of
// one too long, take a new directive, then read a tariff line.
void tariff_reader::read_pay_line(std::string_view text, int line_number)
{
    bool ends_line = !text.empty() && text.back() == '\n';
    // Saved before it is overwritten: it tells whether the piece before ended its line, and so
    // whether this one begins a line.
    bool line_start = reading_.line_start;
    reading_.line_start = ends_line;
    // A directive of a whole piece: read when its line ends with the next
    // piece, which then holds only the line end.
    if (reading_.holding) {
        std::string held = std::move(reading_.held);
        reading_.held.clear();
        reading_.holding = false;
        if (text == "\n") {
            take_directive(held, reading_.held_line);
            return;
        }
        // A directive that goes on past its piece is refused whole, because its first part could
        // read as something else: "valid" cut after its first date would have no end.
        directive_not_read(held, reading_.held_line, true);
        reading_.skipping = !ends_line;
        return;
    }
    if (reading_.skipping) {
        reading_.skipping = !ends_line;
        return;
    }
    // A mark in a later piece of a long line is no directive; the "//" in it then drops that piece
    // as a comment.
    if (line_start && text.substr(0, directive_mark.size()) == directive_mark) {
        std::string_view body = text.substr(directive_mark.size());
        if (ends_line) {
            body.remove_suffix(1);
            take_directive(body.substr(0, body.find('\0')), line_number);
        } else {
            reading_.held = std::string(body.substr(0, body.find('\0')));
            reading_.holding = true;
            // Kept because end_pay_file may have to take the directive and is given no line
            // number.
            reading_.held_line = line_number;
        }
        return;
    }
    text = text.substr(0, text.find('\0'));
    // A marker anywhere drops the line without a message, so a tariff line cannot carry a "//"
    // remark after its numbers.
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
    // A missing field comes back empty, so testing the last one covers them all. Words after the
    // fourth number are ignored.
    if (fields[3].empty()) {
        if (!is_blank_line(text)) {
            std::string_view line = text.substr(0, text.find('\n'));
            report("\nIncomplete tariff line ignored : %.*s", static_cast<int>(line.size()),
                   line.data());
            if (checking_)
                t_->pay_line_issues.push_back(
                    {line_number, true, false,
                     "incomplete line ignored: it needs a prefix, a band and four numbers"});
        }
        return;
    }
    // The check records findings and refuses nothing: the line is added in any case.
    if (checking_)
        check_pay_line(begin_plage, end_plage, fields, line_number);
    add_telecom_pay(t_->pay, prefix, begin_plage, end_plage, pay_number(fields[0]),
                    pay_number(fields[1]), pay_number(fields[2]), pay_number(fields[3]),
                    line_number);
    telecom_pay &line = t_->pay.back();
    // The line takes the days and dates in force at this point of the file.
    line.weekdays = reading_.weekdays;
    line.valid_from = reading_.valid_from;
    line.valid_to = reading_.valid_to;
    t_->pay_conditional = t_->pay_conditional || line.conditional();
}

void tariff_reader::check_pay_line(std::string_view begin_plage, std::string_view end_plage,
                                   const std::string_view (&fields)[4], int line_number)
{
    if (!is_band_end(begin_plage) || !is_band_end(end_plage)) {
        // The band as written, from its first byte to its last.
        std::string_view band(begin_plage.data(),
                              static_cast<size_t>(end_plage.data() + end_plage.size() -
                                                  begin_plage.data()));
        // Cut to plage_size as add_telecom_pay does, so the check judges the times that calls are
        // compared with.
        long long begin = time_of_day(begin_plage.substr(0, plage_size));
        long long end = time_of_day(end_plage.substr(0, plage_size));
        // A band with equal ends holds no time by in_band's rule. With this flag set, check_tariff
        // drops its own finding that the line never prices.
        bool never = begin == end;
        char read[64];
        snprintf(read, sizeof read, "read as %02lld:%02lld-%02lld:%02lld", begin / 100 % 100,
                 begin % 100, end / 100 % 100, end % 100);
        t_->pay_line_issues.push_back(
            {line_number, false, never,
             "band \"" + std::string(band) + "\" is not HH:MM-HH:MM: " +
                 (never ? std::string("this line never prices") : std::string(read))});
    }
    for (int k = 0; k < 4; k++) {
        std::string said = unread_number(fields[k], k);
        if (!said.empty())
            t_->pay_line_issues.push_back({line_number, false, false, said});
    }
}

// Returns 1 when the run has to stop and 0 when it can go on, which includes finding no tariff
// file: the table then gets no lines from here.
int open_pay_file(const char *payfile, bool checking, tariff_table &t, opened_files &files,
                  bool strict)
{
    const char *opened = nullptr;
    bool broken = false;
    FILE *pay_file = nullptr;
    if (strict && payfile != nullptr) {
        // A tariff named by --tariff is that file, or the run fails: no
        // run with every price 0.
        opened = payfile;
        pay_file = my_open_named(payfile, files);
        broken = pay_file == nullptr;
    } else {
        pay_file = my_open_file(payfile, "KORVEN.PAY", files, &opened, &broken);
    }
    if (broken)
        return 1;
    if (pay_file == nullptr) {
        report("\nNever mind, prices calculated will be all zero");
        report("\nThink of using the example KORVEN.PAY or read documentation");
        report("\n         which shows you how to build one !\n");
        return 0;
    }
    t.pay_file_name = opened;
    tariff_reader tariff(t, checking);
    piece_reader reader(pay_file);
    piece p;
    int line_number = 1;
    while (reader.next(p)) {
        tariff.read_pay_line(p.text, line_number);
        // The number moves on at a line end, so all pieces of a long line share one number.
        if (p.text.back() == '\n')
            line_number++;
    }
    // Needed before the table is used: it takes a directive still held and builds the index of
    // prefixes.
    tariff.end_pay_file();
    // A tariff cut short by a read error would price calls wrongly without
    // a word: the run stops before anything is replaced.
    bool failed = reader.failed();
    fclose(pay_file);
    if (failed) {
        report("\nCannot read %s", opened);
        return 1;
    }
    return 0;
}

void tariff_reader::end_pay_file()
{
    // A directive of a whole piece that ends the file is whole.
    if (reading_.holding)
        take_directive(reading_.held, reading_.held_line);
    reading_ = reading_state();
    // The index is built anew from all lines, so the old rows go first; otherwise a second file
    // would list the earlier lines twice.
    t_->pay_prefixes.clear();
    t_->pay_prefix_slots.clear();
    for (size_t i = 0; i < t_->pay.size(); i++) {
        const std::string &prefix = t_->pay[i].prefix;
        std::string key(prefix.size(), '\0');
        small_prefix(prefix, key.data(), key.size());
        // Finds the row of this prefix or makes it. Line numbers are added in rising order, which
        // keeps the rule that the first matching line of the file prices the call.
        row_of(t_->pay_prefixes, t_->pay_prefix_slots, key, tariff_table::prefix_of,
               [&key] { return tariff_table::prefix_lines{key, {}}; })
            .lines.push_back(static_cast<uint32_t>(i));
    }
    // pricing_line trusts the index while this equals the number of lines. A line added later
    // makes them differ, and it goes through all lines instead.
    t_->pay_indexed = t_->pay.size();
}

// Writes the prefix in small ASCII letters, with no terminator, and returns false when it does not
// fit. It has to fold as same_prefix does in pricing.cc, or the index and the search through all
// lines would price differently.
bool small_prefix(std::string_view prefix, char *out, size_t size)
{
    if (prefix.size() > size)
        return false;
    for (char c : prefix)
        *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    return true;
}
