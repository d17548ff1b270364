// The coefficient of a decimal number: a natural number of any size, held so that its decimal digits are at hand.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class dec_coefficient {
public:
    dec_coefficient() = default;
    explicit dec_coefficient(std::uint64_t number);
    static dec_coefficient from_digits(std::string_view digits);
    static dec_coefficient power_of_ten(std::int64_t exponent);
    static dec_coefficient all_nines(std::int64_t count);

    bool is_zero() const { return units_.empty(); }
    bool is_odd() const { return digit(0) % 2 != 0; }
    std::int64_t digits() const;                 // 1 for zero
    unsigned digit(std::int64_t position) const; // position 0 is the least significant
    std::int64_t trailing_zeros() const;         // 0 for zero
    std::uint64_t to_integer() const;            // of at most 18 digits
    std::string to_digits() const;

    void append_zeros(std::int64_t count);
    void drop_low_digits(std::int64_t count);
    void keep_low_digits(std::int64_t count);

    dec_coefficient& operator+=(const dec_coefficient& other);
    dec_coefficient& operator-=(const dec_coefficient& other); // OTHER must not be the greater
    dec_coefficient operator*(const dec_coefficient& other) const;

    // Leaves the quotient here and returns the remainder. The divisor must not be zero.
    dec_coefficient divide(const dec_coefficient& divisor);

    bool operator==(const dec_coefficient& other) const = default;
    std::strong_ordering operator<=>(const dec_coefficient& other) const;

private:
    void multiply_by_unit(std::uint32_t factor);
    std::uint32_t divide_by_unit(std::uint32_t divisor);
    void trim();

    // Nine digits each, least significant first, the last never zero.
    std::vector<std::uint32_t> units_;
};

} // namespace kiv
