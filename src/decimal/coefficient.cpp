// Schoolbook arithmetic on natural numbers in base 10^9.
#include "decimal/coefficient.h"

#include <algorithm>
#include <array>

namespace kiv {
namespace {

// The widths below depend on this: two units and a carry must fit in 32 bits, and the product of
// two units plus two more units in 64.
constexpr int unit_digits = 9;
constexpr std::array<std::uint32_t, unit_digits + 1> powers_of_ten = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
constexpr std::uint32_t base = powers_of_ten[unit_digits];

} // namespace

dec_coefficient::dec_coefficient(std::uint64_t number)
{
    // Zero makes no pass and leaves the vector empty, which is the one form of zero that is_zero()
    // and the comparisons know.
    for (; number != 0; number /= base)
        units_.push_back(static_cast<std::uint32_t>(number % base));
}

// Text runs from the most significant digit and units from the least, so the position counts down
// to pick the unit. Of "1234567890", the 1 has position 9 and goes to unit 1; the rest build unit
// 0, 234567890. Leading zeros are trimmed away, and an empty text gives zero. The caller must pass
// decimal digits only.
dec_coefficient dec_coefficient::from_digits(std::string_view digits)
{
    dec_coefficient result;
    result.units_.resize((digits.size() + unit_digits - 1) / unit_digits);
    std::size_t position = digits.size();
    for (const char digit : digits) {
        std::uint32_t& unit = result.units_[--position / unit_digits];
        unit = unit * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    result.trim();
    return result;
}

dec_coefficient dec_coefficient::power_of_ten(std::int64_t exponent)
{
    dec_coefficient result(1);
    result.append_zeros(exponent);
    return result;
}

dec_coefficient dec_coefficient::all_nines(std::int64_t count)
{
    // A count of 0 gives 1 - 1, which is zero.
    return power_of_ten(count) -= dec_coefficient(1);
}

std::int64_t dec_coefficient::digits() const
{
    if (is_zero())
        return 1;
    // Relies on a nonzero top unit. The index of the first power above that unit is its digit
    // count: for 10 it is 100, at index 2.
    return (std::ssize(units_) - 1) * unit_digits +
           (std::ranges::upper_bound(powers_of_ten, units_.back()) - powers_of_ten.begin());
}

unsigned dec_coefficient::digit(std::int64_t position) const
{
    const auto unit = static_cast<std::size_t>(position / unit_digits);
    // Positions beyond the top unit read as 0, so callers may walk a row wider than the number.
    return unit < units_.size() ? units_[unit] / powers_of_ten[position % unit_digits] % 10 : 0;
}

std::int64_t dec_coefficient::trailing_zeros() const
{
    std::int64_t count = 0;
    // Without the test for zero the loop would never end, since every digit of zero is 0.
    while (!is_zero() && digit(count) == 0)
        ++count;
    return count;
}

std::uint64_t dec_coefficient::to_integer() const
{
    return is_zero() ? 0 : units_[0] + (units_.size() > 1 ? std::uint64_t{units_[1]} * base : 0);
}

std::string dec_coefficient::to_digits() const
{
    std::string text;
    for (std::int64_t position = digits(); position-- > 0;)
        text += static_cast<char>('0' + digit(position));
    return text;
}

void dec_coefficient::append_zeros(std::int64_t count)
{
    // Inserting units into an empty vector would leave a zero on top and break the class's
    // invariant.
    if (is_zero())
        return;
    // Twenty zeros become a multiplication by 100 and two empty units put in at the bottom.
    multiply_by_unit(powers_of_ten[count % unit_digits]);
    units_.insert(units_.begin(), static_cast<std::size_t>(count / unit_digits), 0);
}

void dec_coefficient::drop_low_digits(std::int64_t count)
{
    // Whole units go first, then the rest by division: dropping 11 digits of 123456789012 erases
    // the unit 456789012 and divides 123 by 100, leaving 1. The minimum lets the count exceed the
    // length, which gives zero.
    units_.erase(units_.begin(), units_.begin() + std::min<std::int64_t>(count / unit_digits, std::ssize(units_)));
    divide_by_unit(powers_of_ten[count % unit_digits]);
}

void dec_coefficient::keep_low_digits(std::int64_t count)
{
    if (count >= digits())
        return;
    // The count is below digits() here, so this never adds units to a nonzero number. When the
    // count is a multiple of nine, the modulus is 1, which clears the top unit for trim() to
    // remove.
    units_.resize(static_cast<std::size_t>(count / unit_digits + 1));
    units_.back() %= powers_of_ten[count % unit_digits];
    trim();
}

dec_coefficient& dec_coefficient::operator+=(const dec_coefficient& other)
{
    units_.resize(std::max(units_.size(), other.units_.size()) + 1);
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < units_.size(); ++i) {
        // At most 1'999'999'999, so 32 bits hold it and the carry is 0 or 1.
        const std::uint32_t sum = units_[i] + (i < other.units_.size() ? other.units_[i] : 0) + carry;
        carry = sum >= base;
        units_[i] = sum - carry * base;
    }
    trim();
    return *this;
}

dec_coefficient& dec_coefficient::operator-=(const dec_coefficient& other)
{
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < units_.size(); ++i) {
        const std::uint32_t taken = (i < other.units_.size() ? other.units_[i] : 0) + borrow;
        borrow = units_[i] < taken;
        // The unsigned arithmetic may wrap on the right, but the sum comes out in range: 5 less 7
        // borrows and gives 5 + 1'000'000'000 - 7 = 999'999'998.
        units_[i] += borrow * base - taken;
    }
    trim();
    return *this;
}

dec_coefficient dec_coefficient::operator*(const dec_coefficient& other) const
{
    dec_coefficient product;
    product.units_.resize(units_.size() + other.units_.size());
    for (std::size_t i = 0; i < units_.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < other.units_.size(); ++j) {
            // The largest value is (base - 1)² + 2(base - 1) = base² - 1, so it fits in 64 bits
            // and the carry stays below the base.
            carry += product.units_[i + j] + std::uint64_t{units_[i]} * other.units_[j];
            product.units_[i + j] = static_cast<std::uint32_t>(carry % base);
            carry /= base;
        }
        // Earlier rows have not reached this unit, so it can be assigned rather than added to.
        product.units_[i + other.units_.size()] = static_cast<std::uint32_t>(carry);
    }
    product.trim();
    return product;
}

// Long division. Scaling both numbers so that the divisor's top unit is at least half the base makes the estimate of
// each quotient unit, from the leading units alone, at most a few too small.
dec_coefficient dec_coefficient::divide(const dec_coefficient& divisor)
{
    if (divisor.units_.size() == 1)
        return dec_coefficient(divide_by_unit(divisor.units_[0]));

    // A top unit of 1 gives a scale of 500'000'000. The divisor keeps its number of units, because
    // its top unit plus one, times the scale, is at most the base.
    const std::uint32_t scale = base / (divisor.units_.back() + 1);
    dec_coefficient scaled = divisor;
    scaled.multiply_by_unit(scale);
    multiply_by_unit(scale);

    const std::size_t top = scaled.units_.size() - 1;
    dec_coefficient remainder;
    dec_coefficient product;
    for (std::size_t i = units_.size(); i-- > 0;) {
        // The remainder was below the scaled divisor, so with the next unit brought down it is
        // below base times that divisor, and the quotient fits in one unit. That unit then
        // overwrites the dividend's, already read.
        remainder.units_.insert(remainder.units_.begin(), units_[i]);
        remainder.trim();
        std::uint64_t leading = 0;
        for (std::size_t j = remainder.units_.size(); j-- > top;)
            leading = leading * base + remainder.units_[j];

        // Adding one to the divisor's top unit keeps the estimate from being too large, which the
        // subtraction below needs, as it cannot go negative. The loop after it makes up the
        // shortfall.
        units_[i] = static_cast<std::uint32_t>(leading / (scaled.units_[top] + 1));
        product = scaled;
        product.multiply_by_unit(units_[i]);
        for (remainder -= product; remainder >= scaled; remainder -= scaled)
            ++units_[i];
    }
    trim();
    // Scaling both numbers left the quotient alone but multiplied the remainder, so this division
    // is exact.
    remainder.divide_by_unit(scale);
    return remainder;
}

std::strong_ordering dec_coefficient::operator<=>(const dec_coefficient& other) const
{
    // More units means a greater number only because neither side has zeros on top.
    if (units_.size() != other.units_.size())
        return units_.size() <=> other.units_.size();
    return std::lexicographical_compare_three_way(units_.rbegin(), units_.rend(), other.units_.rbegin(),
                                                  other.units_.rend());
}

void dec_coefficient::multiply_by_unit(std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& unit : units_) {
        carry += std::uint64_t{unit} * factor;
        unit = static_cast<std::uint32_t>(carry % base);
        carry /= base;
    }
    units_.push_back(static_cast<std::uint32_t>(carry));
    trim();
}

std::uint32_t dec_coefficient::divide_by_unit(std::uint32_t divisor)
{
    std::uint64_t remainder = 0;
    for (std::size_t i = units_.size(); i-- > 0;) {
        // The old remainder is below the divisor, so the new quotient unit is below the base.
        remainder = remainder * base + units_[i];
        units_[i] = static_cast<std::uint32_t>(remainder / divisor);
        remainder %= divisor;
    }
    trim();
    return static_cast<std::uint32_t>(remainder);
}

void dec_coefficient::trim()
{
    while (!units_.empty() && units_.back() == 0)
        units_.pop_back();
}

} // namespace kiv
