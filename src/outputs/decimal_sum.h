// An exact sum of prices written with two decimals ("12.34", "-0.50", or the
// 39 digits a float's largest price prints): no float, no overflow, no cent
// lost, however many prices and however large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class decimal_sum {
public:
    // Adds a price as the listing prints it: blanks, an optional '-', digits,
    // '.', two digits. False, adding nothing, for any other text.
    bool add(std::string_view price);

    // Adds a price in cents (of at most 17 digits). Inline: it is added
    // for every connection, several times.
    void add_cents(int64_t cents)
    {
        if (cents < small_price_limit && cents > -small_price_limit) {
            small_ += cents;
            if (small_ > small_sum_limit || small_ < -small_sum_limit)
                settle();
        } else {
            add_large(cents);
        }
    }

    // Adds another sum.
    void add(const decimal_sum &other);

    // The sum with two decimals, '-' before a negative one: "0.00", "-3.10".
    std::string text() const;

    // The sum in cents when it lies within 2^53 of 0, where every reader of
    // a JSON number holds it exactly.
    bool cents(int64_t &out) const;

    // Below 0, 0 or above 0 as this sum is less than, equal to or greater
    // than other.
    int compare(const decimal_sum &other) const;

private:
    // A price of fewer than 18 digits is gathered in the 64-bit count, which
    // is settled into the limbs before it could reach its limit.
    static constexpr int64_t small_price_limit = 100'000'000'000'000'000LL; // 10^17 cents
    static constexpr int64_t small_sum_limit = 9'000'000'000'000'000'000LL - small_price_limit;
    void add_large(int64_t cents);

    // Cents gathered cheaply until they might overflow, then moved into the
    // limbs; the true sum is limbs (sign and magnitude) plus small_.
    void settle() const;
    mutable int64_t small_ = 0;
    mutable bool negative_ = false;
    mutable std::vector<uint32_t> limbs_; // magnitude in cents, base 10^9, lowest first
};
