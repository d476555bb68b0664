// The exact decimal sum.
#include "outputs/decimal_sum.h"

#include <algorithm>

namespace {

// Keeps an exact sum in cents as a sign and a vector of base 10^9 limbs, lowest first, so that a
// limb prints as nine decimal digits. Prices of up to 17 digits gather in small_, while longer
// ones go straight to the limbs through add_signed. settle moves small_ over before text, cents or
// compare read the limbs. Magnitudes are kept trimmed, with zero as the empty vector, and the
// helpers rely on that.
constexpr uint32_t limb_base = 1'000'000'000;

using magnitude = std::vector<uint32_t>;

// Drops zero limbs at the top, so that a value has one form and compare can go by length first.
void trim(magnitude &m)
{
    while (!m.empty() && m.back() == 0)
        m.pop_back();
}

int compare(const magnitude &a, const magnitude &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

void add_to(magnitude &a, const magnitude &b)
{
    if (a.size() < b.size())
        a.resize(b.size(), 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < a.size(); i++) {
        // Two limbs and a carry stay below 2 * 10^9, so the carry is at most 1.
        uint64_t v = uint64_t{a[i]} + (i < b.size() ? b[i] : 0) + carry;
        a[i] = static_cast<uint32_t>(v % limb_base);
        carry = v / limb_base;
    }
    if (carry != 0)
        a.push_back(static_cast<uint32_t>(carry));
}

// a - b where a >= b.
void subtract_from(magnitude &a, const magnitude &b)
{
    int64_t borrow = 0;
    for (size_t i = 0; i < a.size(); i++) {
        // Taking {1} from {0, 1}: 0 - 1 gives -1, stored as 999999999 with a borrow, then 1 - 0 -
        // 1 gives 0, which trim drops.
        int64_t v = int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
        borrow = v < 0;
        a[i] = static_cast<uint32_t>(v + (borrow ? limb_base : 0));
    }
    trim(a);
}

magnitude magnitude_of(uint64_t v)
{
    magnitude m;
    for (; v > 0; v /= limb_base)
        m.push_back(static_cast<uint32_t>(v % limb_base));
    return m;
}

// Adds the signed value (negative, m) to (neg, sum).
void add_signed(bool &neg, magnitude &sum, bool negative, const magnitude &m)
{
    if (m.empty())
        return;
    // An empty sum may still hold the sign of an earlier value, so it takes the sign of what is
    // added.
    if (sum.empty() || neg == negative) {
        if (sum.empty())
            neg = negative;
        add_to(sum, m);
        return;
    }
    // With opposite signs the smaller magnitude is taken from the larger, whose sign the result
    // keeps; equal ones leave an empty sum and neg as it was.
    if (compare(sum, m) >= 0) {
        subtract_from(sum, m);
    } else {
        magnitude bigger = m;
        subtract_from(bigger, sum);
        sum = std::move(bigger);
        neg = negative;
    }
}

// Digits of a decimal text into a magnitude.
magnitude read_digits(std::string_view digits)
{
    magnitude m;
    // From the lowest digits up, nine at a time.
    for (size_t end = digits.size(); end > 0;) {
        size_t begin = end >= 9 ? end - 9 : 0;
        uint32_t limb = 0;
        for (size_t i = begin; i < end; i++)
            limb = limb * 10 + static_cast<uint32_t>(digits[i] - '0');
        m.push_back(limb);
        end = begin;
    }
    trim(m);
    return m;
}

} // namespace

bool decimal_sum::add(std::string_view price)
{
    while (!price.empty() && price.front() == ' ')
        price.remove_prefix(1);
    bool negative = !price.empty() && price.front() == '-';
    if (negative)
        price.remove_prefix(1);
    size_t n = price.size();
    // At least one digit must stand before the point, so the shortest price is like "1.00".
    if (n < 4 || price[n - 3] != '.')
        return false;
    std::string digits;
    digits.reserve(n - 1);
    for (size_t i = 0; i < n; i++) {
        if (i == n - 3)
            continue;
        if (price[i] < '0' || price[i] > '9')
            return false;
        digits += price[i];
    }
    // Up to 17 digits stay below 10^17, so cents cannot overflow and add_cents takes its small_
    // path.
    if (digits.size() <= 17) {
        int64_t cents = 0;
        for (char d : digits)
            cents = cents * 10 + (d - '0');
        add_cents(negative ? -cents : cents);
        return true;
    }
    add_signed(negative_, limbs_, negative, read_digits(digits));
    return true;
}

void decimal_sum::add_large(int64_t cents)
{
    bool negative = cents < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    add_signed(negative_, limbs_, negative,
               magnitude_of(negative ? 0ULL - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents)));
}

void decimal_sum::add(const decimal_sum &other)
{
    // A sum of no more cents than a price may have is added as a price is,
    // in the 64-bit count: most sums of a batch's calls are.
    if (other.limbs_.empty() && other.small_ < small_price_limit &&
        other.small_ > -small_price_limit) {
        add_cents(other.small_);
        return;
    }
    // Settled in a copy: other may be read by other threads at once (the
    // sums of a batch that several outputs take).
    decimal_sum settled = other;
    // Folds the copy's small_ into its limbs, so that one add_signed carries the whole value.
    settled.settle();
    add_signed(negative_, limbs_, settled.negative_, settled.limbs_);
}

void decimal_sum::settle() const
{
    // A sum already settled is not written to, though the method is const and its members mutable.
    if (small_ == 0)
        return;
    bool negative = small_ < 0;
    uint64_t size = negative ? 0ULL - static_cast<uint64_t>(small_) : static_cast<uint64_t>(small_);
    add_signed(negative_, limbs_, negative, magnitude_of(size));
    small_ = 0;
}

std::string decimal_sum::text() const
{
    settle();
    // The limbs from the highest down, each but the first in nine digits.
    std::string digits;
    for (size_t i = limbs_.size(); i-- > 0;) {
        std::string limb = std::to_string(limbs_[i]);
        if (i + 1 < limbs_.size())
            digits.append(9 - limb.size(), '0');
        digits += limb;
    }
    std::string text;
    // A sum that cancelled to zero may still have negative_ set and must not print as "-0.00".
    if (negative_ && !limbs_.empty())
        text += '-';
    // 5 cents becomes "005", then "0.05"; zero has no digits and becomes "0.00".
    if (digits.size() < 3)
        text.append(3 - digits.size(), '0');
    text += digits;
    text.insert(text.end() - 2, '.');
    return text;
}

bool decimal_sum::cents(int64_t &out) const
{
    settle();
    constexpr uint64_t limit = uint64_t{1} << 53;
    // Three trimmed limbs are at least 10^18, beyond 2^53, while two always fit in v.
    if (limbs_.size() > 2)
        return false;
    uint64_t v = 0;
    for (size_t i = limbs_.size(); i-- > 0;)
        v = v * limb_base + limbs_[i];
    if (v > limit)
        return false;
    out = negative_ ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}

int decimal_sum::compare(const decimal_sum &other) const
{
    settle();
    other.settle();
    bool neg = negative_ && !limbs_.empty();
    bool other_neg = other.negative_ && !other.limbs_.empty();
    if (neg != other_neg)
        return neg ? -1 : 1;
    int by_size = ::compare(limbs_, other.limbs_);
    // When both are negative, the larger magnitude is the lesser sum.
    return neg ? -by_size : by_size;
}
