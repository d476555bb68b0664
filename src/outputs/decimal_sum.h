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

    // Adds a price in cents (of at most 17 digits).
    void add_cents(int64_t cents);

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
    // Cents gathered cheaply until they might overflow, then moved into the
    // limbs; the true sum is limbs (sign and magnitude) plus small_.
    void settle() const;
    mutable int64_t small_ = 0;
    mutable bool negative_ = false;
    mutable std::vector<uint32_t> limbs_; // magnitude in cents, base 10^9, lowest first
};
