// The pure pieces of the summary: the exact sum of printed prices, the
// totals of seconds written as durations, averages, and the order of the
// systems and the months.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outputs/decimal_sum.h"
#include "outputs/summary.h"
#include "tariff/pricing.h"

// Feeds printed prices, seconds and call records to the summary code and compares the results as
// exact text or integers, so that a rounding slip of one cent fails. The sums are tried first at
// sizes where doubles and 64-bit counts give out, then the durations and averages. The last tests
// push whole calls through take() and read back the ordered systems and months. The tests share no
// objects, so their order does not matter.
TEST(DecimalSum, AddsPrintedPricesExactly)
{
    // An empty list must still give "0.00". One price at the top of the float range, counted in
    // cents, is already more than 128 bits hold, so these cases pass only if add() carries digits
    // beyond any built-in integer.
    const struct {
        std::vector<const char *> prices;
        const char *sum;
    } cases[] = {
        {{}, "0.00"},
        {{"  2.10", "  4.10", " 14.40", "  1.50"}, "22.10"},
        {{"0.10", "0.20"}, "0.30"},           // a double gives 0.30000000000000004
        {{" -1.50", "  1.00"}, "-0.50"},
        {{"-1.50", "1.50"}, "0.00"},          // no "-0.00"
        {{"9999999999999.99", "0.01"}, "10000000000000.00"},
        // The largest price a float prints, twice: 40 digits before the point.
        {{"340282346638528859811704183484516925440.00", "340282346638528859811704183484516925440.00"},
         "680564693277057719623408366969033850880.00"},
        {{"340282346638528859811704183484516925440.00", "-340282346638528859811704183484516925439.99"},
         "0.01"},
        {{"1.00", "-340282346638528859811704183484516925440.00"},
         "-340282346638528859811704183484516925439.00"},
    };
    for (const auto &c : cases) {
        decimal_sum s;
        for (const char *p : c.prices)
            EXPECT_TRUE(s.add(p)) << p;
        EXPECT_EQ(s.text(), c.sum);
    }
}

TEST(DecimalSum, RefusesWhatIsNoPrice)
{
    // One sum takes all the refused texts, so the final "0.00" shows that a refused text leaves no
    // part of itself behind. A price needs a digit before the point and exactly two after it.
    decimal_sum s;
    for (const char *bad : {"", "1", "1.5", "1.500", "a.bc", "1,50", "--1.00", "inf", "nan", " .50"})
        EXPECT_FALSE(s.add(bad)) << bad;
    EXPECT_EQ(s.text(), "0.00");
}

TEST(DecimalSum, ManySmallPricesSettleIntoTheExactSum)
{
    decimal_sum s;
    // Each price is just under 10^17 cents, so a 64-bit count has room for 92 of them and the loop
    // must go past it many times over.
    for (int i = 0; i < 100000; i++)
        s.add("999999999999999.99"); // the most digits the cheap count takes
    EXPECT_EQ(s.text(), "99999999999999999000.00");
    decimal_sum cents;
    for (int i = 0; i < 100000; i++)
        cents.add_cents(-99999999999999999);
    EXPECT_EQ(cents.text(), "-99999999999999999000.00");
}

// A sum added to a sum, as the sums of a batch are added to a whole run's:
// small or past the cheap count, of either sign, the result is exact, and
// the sum added is left as it was.
TEST(DecimalSum, SumsAddToSumsExactly)
{
    // A hundred times 999999999999999.99 is about 10^19 cents, past a 64-bit count, while three
    // times still fits. The last price is past it on its own, so the pairs mix both kinds of sum
    // on either side.
    const char *prices[] = {"0.05", "-3.10", "999999999999999.99", "-999999999999999.99",
                            "123456789012345678901234567890.12"};
    for (const char *a : prices)
        for (const char *b : prices)
            for (int times : {1, 3, 100}) {
                decimal_sum whole, part, each;
                whole.add(a);
                each.add(a);
                for (int i = 0; i < times; i++) {
                    part.add(b);
                    each.add(b);
                }
                // The text is read from a copy, so that part goes into the addition without text()
                // ever having been called on it.
                decimal_sum copy = part;
                std::string part_text = copy.text();
                whole.add(part);
                EXPECT_EQ(whole.text(), each.text()) << a << " " << b << " " << times;
                EXPECT_EQ(part.text(), part_text);
            }
}

TEST(DecimalSum, CentsUpTo2To53)
{
    decimal_sum s;
    s.add("90071992547409.92"); // 2^53 cents
    int64_t cents = 0;
    ASSERT_TRUE(s.cents(cents));
    EXPECT_EQ(cents, int64_t{1} << 53);
    // One cent more makes 2^53 + 1, the first whole number a double cannot hold, and cents() must
    // refuse it.
    s.add("0.01");
    EXPECT_FALSE(s.cents(cents));
    decimal_sum negative;
    negative.add("-12.34");
    ASSERT_TRUE(negative.cents(cents));
    EXPECT_EQ(cents, -1234);
}

TEST(DecimalSum, ComparesBySignedValue)
{
    auto sum_of = [](const char *p) {
        decimal_sum s;
        s.add(p);
        return s;
    };
    EXPECT_LT(sum_of("-2.00").compare(sum_of("-1.00")), 0);
    EXPECT_GT(sum_of("0.01").compare(sum_of("-5.00")), 0);
    EXPECT_EQ(sum_of("3.10").compare(sum_of("3.10")), 0);
    // Compared as text, "99.99" would come after "3402..."; the count of digits has to decide
    // before the digits do.
    EXPECT_LT(sum_of("99.99").compare(sum_of("340282346638528859811704183484516925440.00")), 0);
}

TEST(DecimalSum, TakesEveryTextThePriceOfTheListingCanBe)
{
    // 1e14 prints fifteen digits before the point, the most the cheap count takes, and 1e16 prints
    // seventeen, so both ways of adding meet real listing texts.
    for (float price : {0.0f, 0.005f, 1.125f, -3.5f, 1e14f, 1e16f, 3.4e38f}) {
        decimal_sum s;
        EXPECT_TRUE(s.add(price_text(price))) << price_text(price);
    }
}

TEST(SummaryTimes, DurationsKeepEveryHourDigitAndAveragesRoundHalfUp)
{
    EXPECT_EQ(duration_text(0), "00:00:00");
    EXPECT_EQ(duration_text(4813), "01:20:13");
    EXPECT_EQ(duration_text(-600), "-00:10:00");
    // The product is about 3.6 * 10^19, too large even for an unsigned 64-bit integer, so
    // total_seconds has to be wider. Its last 800 seconds are the 13:20 of the duration.
    total_seconds huge = total_seconds{3'599'999'999'999'999} * 10000;
    EXPECT_EQ(seconds_text(huge), "35999999999999990000");
    EXPECT_EQ(duration_text(huge), "9999999999999997:13:20");
    EXPECT_EQ(average_seconds(3, 2), 2);   // 1.5 up
    EXPECT_EQ(average_seconds(5, 4), 1);   // 1.25 down
    // A half goes towards the larger number, not away from zero: -1.5 becomes -1, where rounding
    // by size would give -2.
    EXPECT_EQ(average_seconds(-3, 2), -1); // -1.5 up
    EXPECT_EQ(average_seconds(2898, 2), 1449);
}

namespace {

// Every call gets the same phone number, so the calls of a test differ only in what it passes.
call_record call(const char *date, const char *name, const char *online, const char *price,
                 int tariff_line = 1)
{
    call_record r;
    r.c.date = date;
    r.c.bbs_name = name;
    r.c.bbs_phone = "555-0100";
    r.c.online = online;
    r.price_text = price;
    r.tariff_line = tariff_line;
    return r;
}

} // namespace

TEST(Summary, SystemsByCostThenTimeThenName)
{
    summary s;
    s.take(call("93-11-02", " Bravo", "00:10:00", "  1.00"));
    s.take(call("93-11-02", "Alpha", "00:10:00", "  1.00")); // same cost and time as Bravo
    s.take(call("93-11-02", " Charlie", "00:20:00", "  1.00"));
    s.take(call("93-11-02", " Delta", "00:01:00", "  5.00"));
    // A time that cannot be read still counts as a call and adds its cost, but not to known: Bravo
    // ends with 2 calls, 1 known time and 1.00 + 0.50 = 1.50.
    s.take(call("93-11-03", "Bravo", "error", "  0.50")); // the same system as " Bravo"
    std::vector<std::string> order;
    for (const auto &[name, totals] : systems_in_order(s))
        order.push_back(*name);
    // Delta leads with 5.00 and Bravo follows with 1.50. Charlie and Alpha both cost 1.00, and the
    // longer time, twenty minutes against ten, puts Charlie first.
    EXPECT_EQ(order, (std::vector<std::string>{"Delta", "Bravo", "Charlie", "Alpha"}));
    const system_totals &bravo = s.systems.at("Bravo");
    EXPECT_EQ(bravo.calls, 2u);
    EXPECT_EQ(bravo.known, 1u);
    EXPECT_EQ(bravo.cost.text(), "1.50");
}

TEST(Summary, EveryMonthOfTheRangeThenUnknown)
{
    summary s;
    s.take(call("99-12-31", "A", "00:01:00", "1.00"));
    s.take(call("00-03-01", "A", "00:01:00", "1.00"));
    s.take(call("9x-01-01", "A", "00:01:00", "1.00"));
    std::vector<std::string> months;
    // A month without calls still needs totals to point to, since calls is read through the
    // pointer for every row.
    for (const month_row &m : months_in_order(s, s.first_day, s.last_day))
        months.push_back(m.month + ":" + std::to_string(m.totals->calls));
    // The two-digit years 99 and 00 must fall in 1999 and 2000, or the range would run backwards.
    // The date "9x-01-01" does not stretch the range; its call goes to the last row.
    EXPECT_EQ(months, (std::vector<std::string>{"1999-12:1", "2000-01:0", "2000-02:0", "2000-03:1",
                                                "unknown:1"}));
}
