// The call-cost listing's line, written by hand for speed, must be what
// printf writes for the same format.
#include "outputs/listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "tariff/pricing.h"

namespace {

std::string printf_price(float price)
{
    // The longest case, -3e38f, prints 39 digits before the point, so with sign, point and two
    // decimals it takes 43 characters.
    char text[80];
    snprintf(text, sizeof text, "%6.2f", static_cast<double>(price));
    return text;
}

TEST(Listing, PriceIsWhatPrintfWrites)
{
    // 0.125 and 0.375 are exact in binary and lie halfway between two cents, so the rounding of
    // ties shows; 0.005 and 2.675 are not exact and fall to one side. -0.001 must keep its sign,
    // as -0.00.
    const float cases[] = {0.0f,    -0.0f,   0.005f, 0.015f,  0.125f,  0.375f,   -0.001f,
                           1.5f,    4.5f,    0.425f, 999.99f, 1000.0f, 123456.7f, -3.25f,
                           1e14f,   1e15f,   3e38f,  -3e38f,  0.1f,    2.675f,   1e-30f};
    for (float c : cases)
        EXPECT_EQ(price_text(c), printf_price(c)) << c;
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; i++) {
        float c = std::ldexp(static_cast<float>(rng() % 100000) / 1000.0f, static_cast<int>(rng() % 30) - 10);
        if (rng() % 4 == 0)
            c = -c;
        ASSERT_EQ(price_text(c), printf_price(c)) << c;
    }
}

TEST(Listing, LineIsWhatPrintfWrites)
{
    const struct {
        const char *date, *time, *phone, *name, *online;
        float price;
    } cases[] = {
        {"93-11-02", "21:05:02", "555-0142", " Night Owl BBS", "00:14:53", 2.1f},
        {"", "", "", "", "", 0},
        {"123456789", "1234567890", "123456789012345678", " A Very Long Board Name", "123:04:05",
         1486.0f},
        {"D1", "T1", "--", " x", "error", -0.5f},
    };
    for (const auto &c : cases) {
        call_record r;
        r.c.date = c.date;
        r.c.time = c.time;
        r.c.bbs_phone = c.phone;
        r.c.bbs_name = c.name;
        r.c.online = c.online;
        r.price_text = price_text(c.price);
        char expected[256];
        // A precision cuts and a width only pads: the date 123456789 becomes 12345678, but the
        // online time 123:04:05 has no precision and stays whole, pushing the price one column to
        // the right.
        snprintf(expected, sizeof expected, "\n%8.8s %8.8s %17.17s %-17.17s %8s %6.2f", c.date,
                 c.time, c.phone, c.name, c.online, static_cast<double>(c.price));
        std::string line;
        append_listing_line(line, r);
        EXPECT_EQ(line, expected);
    }
}

} // namespace
