// The fields the CSV and the JSON write for a connection beyond the
// record's own texts: the system's name as a user reads it, the duration in
// seconds, the price as a number and the day in ISO form.
#pragma once

#include <charconv>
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

// Hands each(field) the fields both exports write, in their order: date,
// iso_date, time, phone, prefix, system, online, seconds, price and
// tariff_line. An empty iso_date, prefix or tariff line, and seconds that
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
    each(export_field{"date", export_field::text, c.date, c.date.readable_end()});
    each(export_field{"iso_date", text_or_none(iso_text), iso_text, iso + digits_room});
    each(export_field{"time", export_field::text, c.time, c.time.readable_end()});
    each(export_field{"phone", export_field::text, c.bbs_phone, c.bbs_phone.readable_end()});
    each(export_field{"prefix", text_or_none(r.prefix), r.prefix, r.prefix.readable_end()});
    each(export_field{"system", export_field::text, system_of(c), c.bbs_name.readable_end()});
    each(export_field{"online", export_field::text, c.online, c.online.readable_end()});
    each(export_field{"seconds", number_or_none(seconds_text), seconds_text,
                      seconds_digits + digits_room});
    each(export_field{"price", export_field::number, price_of(r), r.price_text.readable_end()});
    each(export_field{"tariff_line", number_or_none(line_text), line_text,
                      line_digits + digits_room});
}
