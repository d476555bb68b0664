// The fields the CSV and the JSON write for a connection beyond the
// record's own texts: the system's name as a user reads it, the duration in
// seconds, the price as a number and the day in ISO form.
#pragma once

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "clock/day.h"
#include "usage_log/call_record.h"

// The system's name without the one blank that follows "Connected with :",
// when it is there.
std::string_view system_of(const connect &c);

// The price as the listing prints it, without its padding ("2.10").
std::string_view price_of(const call_record &r);

// The room of a number's digits: any long long's, in whole blocks.
constexpr size_t digits_room = 32;

// The decimal digits of n, written in digits (room for any long long).
inline std::string_view number_text(char (&digits)[digits_room], long long n)
{
    const char *end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string_view(digits, static_cast<size_t>(end - digits));
}

// The columns of a connection in the CSV and on the page, in their order:
// the key (the CSV's heading, and the JSON's key for the fields the JSON
// shares), the page's heading, and whether it holds a number. The CSV's
// header, the page's headings, its cells' labels and the width of a row
// of transfers all come from here; the writers of a row write the columns
// in this order, and a row's room counts them (csv.cc, json.cc).
struct export_column {
    std::string_view key;
    std::string_view heading;
    bool numeric;
};

enum class column : size_t {
    date, iso_date, time, phone, prefix, system, online, seconds, price, tariff_line,
    downloads, uploads, settings,
};

inline constexpr export_column export_columns[] = {
    {"date", "Date", false},     {"iso_date", "Day", false},      {"time", "Time", false},
    {"phone", "Phone", false},   {"prefix", "Prefix", false},     {"system", "System", false},
    {"online", "Online", false}, {"seconds", "Seconds", true},    {"price", "Price", true},
    {"tariff_line", "Tariff line", true}, {"downloads", "Down", true}, {"uploads", "Up", true},
    {"settings", "Settings", false},
};
static_assert(std::size(export_columns) == static_cast<size_t>(column::settings) + 1);

constexpr const export_column &column_of(column c)
{
    return export_columns[static_cast<size_t>(c)];
}

// The columns the CSV and the JSON share, which for_shared_fields hands on:
// those before the counts of transfers.
inline constexpr size_t shared_columns = static_cast<size_t>(column::downloads);

// How many of the columns hold a number.
constexpr size_t numeric_columns()
{
    size_t n = 0;
    for (const export_column &c : export_columns)
        n += c.numeric ? 1 : 0;
    return n;
}

// One field that both exports write: its key, and its value as the log's
// text, as the digits of a number, or none (the CSV leaves it empty, the
// JSON writes null). The bytes up to readable, past the value, may be read
// (copy_unmarked): the record's texts and the buffers of the numbers are
// whole blocks.
struct export_field {
    enum kind_of_value { text, number, none };
    std::string_view key;
    kind_of_value kind;
    std::string_view value;
    const char *readable;
};

// Hands each(field) the fields both exports write, the shared_columns
// first columns of export_columns in their order. An empty iso_date, prefix or tariff line, and seconds that
// are not known, are none. The numbers are written in buffers of their own,
// as every exported connection has them.
template <class Each>
[[gnu::always_inline]] inline void for_shared_fields(const call_record &r, Each each)
{
    const connect &c = r.c;
    export_facts facts = facts_of(r);
    char iso[digits_room];
    static_assert(iso_day_size <= digits_room);
    std::string_view iso_text;
    if (facts.dated)
        iso_text = std::string_view(iso, put_iso_day(iso, facts.day));
    char seconds_digits[digits_room];
    std::string_view seconds_text;
    if (facts.timed)
        seconds_text = number_text(seconds_digits, facts.seconds);
    char line_digits[digits_room];
    std::string_view line_text;
    if (r.tariff_line != 0)
        line_text = number_text(line_digits, r.tariff_line);
    auto text_or_none = [](std::string_view v) {
        return v.empty() ? export_field::none : export_field::text;
    };
    auto number_or_none = [](std::string_view v) {
        return v.empty() ? export_field::none : export_field::number;
    };
    auto key = [](column c) { return column_of(c).key; };
    each(export_field{key(column::date), export_field::text, c.date, c.date.readable_end()});
    each(export_field{key(column::iso_date), text_or_none(iso_text), iso_text,
                      iso + digits_room});
    each(export_field{key(column::time), export_field::text, c.time, c.time.readable_end()});
    each(export_field{key(column::phone), export_field::text, c.bbs_phone,
                      c.bbs_phone.readable_end()});
    each(export_field{key(column::prefix), text_or_none(r.prefix), r.prefix,
                      r.prefix.readable_end()});
    each(export_field{key(column::system), export_field::text, system_of(c),
                      c.bbs_name.readable_end()});
    each(export_field{key(column::online), export_field::text, c.online,
                      c.online.readable_end()});
    each(export_field{key(column::seconds), number_or_none(seconds_text), seconds_text,
                      seconds_digits + digits_room});
    each(export_field{key(column::price), export_field::number, price_of(r),
                      r.price_text.readable_end()});
    each(export_field{key(column::tariff_line), number_or_none(line_text), line_text,
                      line_digits + digits_room});
}
