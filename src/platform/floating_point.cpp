// Floating-point instructions. The host's IEEE arithmetic does the rounding; NaNs and the fpscr follow PowerPC's
// rules. Exceptions are recorded but never interrupt the program, and the "fraction rounded" bit is not kept.
#include "platform/floating_point.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace kiv::platform {

namespace {

using std::uint32_t;
using std::uint64_t;

enum fpscr_bit : uint32_t {
    any_exception = 0x80000000,
    enabled_exception = 0x40000000,
    any_invalid = 0x20000000,
    overflow = 0x10000000,
    underflow = 0x08000000,
    zero_divide = 0x04000000,
    inexact = 0x02000000,
    invalid_signalling_nan = 0x01000000,
    invalid_infinity_difference = 0x00800000,
    invalid_infinity_quotient = 0x00400000,
    invalid_zero_quotient = 0x00200000,
    invalid_infinity_times_zero = 0x00100000,
    invalid_compare = 0x00080000,
    fraction_rounded = 0x00040000,
    fraction_inexact = 0x00020000,
    result_class = 0x0001f000,
    invalid_on_request = 0x00000400,
    invalid_square_root = 0x00000200,
    invalid_conversion = 0x00000100,
    invalid_enabled = 0x00000080,
    zero_divide_enabled = 0x00000010,
    rounding_mode = 0x00000003,
};

constexpr uint32_t invalid_bits = invalid_signalling_nan | invalid_infinity_difference | invalid_infinity_quotient |
                                  invalid_zero_quotient | invalid_infinity_times_zero | invalid_compare |
                                  invalid_on_request | invalid_square_root | invalid_conversion;
// The causes alone, without the summary bits, so that signal() can tell a newly raised cause from
// a summary.
constexpr uint32_t exception_bits = invalid_bits | overflow | underflow | zero_divide | inexact;
// For example, zero_divide 0x04000000 shifted down by 22 is 0x10, zero_divide_enabled; any_invalid
// 0x20000000 becomes 0x80, invalid_enabled.
constexpr int enable_bit_distance = 22; // from each summary bit down to its enable bit
// Counted in groups of four bits from the top, this is 0xf000: the lower four of the five bits of
// result_class.
constexpr unsigned condition_code_field = 4;

constexpr uint64_t sign_bit = uint64_t{1} << 63;
constexpr uint64_t quiet_bit = uint64_t{1} << 51;
constexpr uint64_t default_nan = 0x7ff8000000000000;
// The fraction bits that a double has and a single lacks: 52 - 23 = 29.
constexpr uint64_t beyond_single = (uint64_t{1} << 29) - 1;

double as_double(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

bool is_nan(uint64_t bits)
{
    // Infinity is exactly the constant compared with, so only an exponent of all ones with a
    // nonzero fraction is greater.
    return (bits & ~sign_bit) > 0x7ff0000000000000;
}

bool is_signalling(uint64_t bits)
{
    return is_nan(bits) && !(bits & quiet_bit);
}

bool is_single(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    // double_to_single drops bits without rounding, so a value survives the round trip only if it
    // fits a single: 0.5 does, 0.1 does not.
    return single_to_double(double_to_single(bits)) == bits;
}

uint32_t class_of(uint64_t bits, bool single)
{
    // The fifth class bit, above the four condition bits. Shifted by 12 it is 0x10000, the top of
    // result_class.
    constexpr uint32_t special = 0x10;
    const double value = as_double(bits);
    const uint32_t sign = bits & sign_bit ? is_less : is_greater;
    // The same number can be of different classes: 1e-40 is denormal as a single and normal as a
    // double.
    const double least_normal = single ? std::numeric_limits<float>::min() : std::numeric_limits<double>::min();

    // An ordinary number keeps just its sign. The NaN test has to come first, since a NaN fails
    // the comparisons below and would pass for an ordinary number.
    uint32_t code = sign;
    if (is_nan(bits))
        code = special | is_unordered;
    else if (std::isinf(value))
        code = sign | is_unordered;
    else if (value == 0)
        code = (bits & sign_bit ? special : 0) | is_equal;
    else if (std::fabs(value) < least_normal)
        code = special | sign;
    return code << 12;
}

// Puts the host in one of PowerPC's rounding modes, with no exception recorded, for the length of a scope.
class host_arithmetic {
public:
    // The mode is an index into the table, so it must be 0 to 3, as masking with rounding_mode
    // ensures. Mode 0 changes nothing, which relies on the host rounding to nearest outside such
    // scopes; the destructor restores that.
    explicit host_arithmetic(uint32_t mode) : mode_(mode)
    {
        static constexpr int host_modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
        if (mode_ != 0)
            std::fesetround(host_modes[mode_]);
        // Flags left by earlier host arithmetic, such as the comparisons made on operands
        // beforehand, would otherwise be reported as this instruction's.
        if (std::fetestexcept(FE_ALL_EXCEPT))
            std::feclearexcept(FE_ALL_EXCEPT);
    }
    // A copy would put the rounding mode back when it died, while the first object still needs it.
    host_arithmetic(const host_arithmetic&) = delete;
    host_arithmetic& operator=(const host_arithmetic&) = delete;
    ~host_arithmetic()
    {
        if (mode_ != 0)
            std::fesetround(FE_TONEAREST);
    }

    uint32_t exceptions() const
    {
        // The host's invalid flag is not passed on: compute() gets invalid operations from its
        // callers, with their specific cause, before the host calculates.
        const int raised = std::fetestexcept(FE_ALL_EXCEPT);
        return (raised & FE_OVERFLOW ? overflow : 0u) | (raised & FE_UNDERFLOW ? underflow : 0u) |
               (raised & FE_DIVBYZERO ? zero_divide : 0u) | (raised & FE_INEXACT ? inexact : 0u);
    }

private:
    uint32_t mode_;
};

// The execution of one instruction. The operands are volatile so that the compiler computes with them between the
// setting of the host's rounding mode and the reading of its exceptions, and nowhere else.
class floating_point_unit {
public:
    // Operands are copied before anything is written, so the target may be one of their registers.
    // The doubles are made from the bit patterns, which therefore have to be declared before them.
    floating_point_unit(ExceptionContext& registers, instruction op)
        : registers_(registers), op_(op), single_(op.primary() == 59), fpscr_(static_cast<uint32_t>(registers.fpscr)),
          a_bits_(registers.fpr[op.a()]), b_bits_(registers.fpr[op.b()]), c_bits_(registers.fpr[op.c()]),
          a_(as_double(a_bits_)), b_(as_double(b_bits_)), c_(as_double(c_bits_))
    {}

    bool execute()
    {
        // Arithmetic is told by the five-bit opcode, the rest by the longer one, and single
        // precision has only arithmetic. On false the registers are unchanged, because the fpscr
        // is worked on as a copy and stored only after success.
        if (!(op_.short_extended() >= 16 ? execute_arithmetic() : !single_ && execute_other()))
            return false;
        // This runs after each instruction that succeeds, so a summary bit written directly by
        // mtfsf or mtfsb1 is replaced by what the causes say.
        update_summaries();
        registers_.fpscr = fpscr_;
        // Field 1 receives the top four fpscr bits: any_exception, enabled_exception, any_invalid
        // and overflow.
        if (op_.records())
            registers_.cr = with_field(registers_.cr, 1, field_of(fpscr_, 0));
        return true;
    }

private:
    bool execute_arithmetic()
    {
        switch (op_.short_extended()) {
        case 18: divide(); return true;                                      // fdiv
        case 20: add(-1); return true;                                       // fsub
        case 21: add(1); return true;                                        // fadd
        case 22: square_root(false); return true;                            // fsqrt
        case 25: multiply(); return true;                                    // fmul
        case 26: square_root(true); return true;                             // frsqrte
        case 28: multiply_add(-1, false); return true;                       // fmsub
        case 29: multiply_add(1, false); return true;                        // fmadd
        case 30: multiply_add(-1, true); return true;                        // fnmsub
        case 31: multiply_add(1, true); return true;                         // fnmadd
        // The architecture asks only for an estimate; this is the rounded quotient. An operand of
        // zero gives infinity and zero_divide through the host's flag.
        case 24: compute({b_bits_}, 0, [&] { return 1 / b_; }); return true; // fres
        case 23:                                                             // fsel
            // Negative zero counts as >= 0 and selects c; a NaN fails the test and selects b. Bits
            // are copied and the fpscr is not touched.
            if (!single_)
                target() = a_ >= 0 ? c_bits_ : b_bits_;
            return !single_;
        default: return false;
        }
    }

    bool execute_other()
    {
        switch (op_.extended()) {
        case 0: compare(false); return true;                                                      // fcmpu
        case 32: compare(true); return true;                                                      // fcmpo
        case 14: convert_to_integer(false); return true;                                          // fctiw
        case 15: convert_to_integer(true); return true;                                           // fctiwz
        case 72: target() = b_bits_; return true;                                                 // fmr
        case 40: target() = b_bits_ ^ sign_bit; return true;                                      // fneg
        case 264: target() = b_bits_ & ~sign_bit; return true;                                    // fabs
        case 136: target() = b_bits_ | sign_bit; return true;                                     // fnabs
        case 583: target() = fpscr_; return true;                                                 // mffs
        // Goes through signal() so that setting an exception bit also sets any_exception. Bits
        // count from the top: 3 is 0x10000000, overflow.
        case 38: signal(0x80000000u >> op_.d()); return true;                                     // mtfsb1
        case 70: fpscr_ &= ~(0x80000000u >> op_.d()); return true;                                // mtfsb0
        case 134: fpscr_ = with_field(fpscr_, op_.target_field(), op_.bits(16, 19)); return true; // mtfsfi
        case 711: {                                                                               // mtfsf
            const uint32_t mask = mask_of_fields(op_.bits(7, 14));
            fpscr_ = (fpscr_ & ~mask) | (static_cast<uint32_t>(b_bits_) & mask);
            return true;
        }
        case 64: // mcrfs
            // The field is copied before it is cleared. Only exception bits are cleared, so
            // copying the field of the rounding mode leaves the mode as it was.
            registers_.cr = with_field(registers_.cr, op_.target_field(), field_of(fpscr_, op_.source_field()));
            fpscr_ &= ~(with_field(0, op_.source_field(), 0xf) & (exception_bits | any_exception));
            return true;
        case 12: // frsp
            // The opcode is a double-precision one, so this must be set before compute() for the
            // result to be rounded, and classed, as a single.
            single_ = true;
            compute({b_bits_}, 0, [&] { return b_; });
            return true;
        default: return false;
        }
    }

    uint64_t& target() { return registers_.fpr[op_.d()]; }

    void signal(uint32_t bits)
    {
        // Only a cause that was clear raises any_exception. A program that clears any_exception
        // but leaves the cause set does not see it return when the same cause recurs.
        if (bits & exception_bits & ~fpscr_)
            fpscr_ |= any_exception;
        fpscr_ |= bits;
    }

    void update_summaries()
    {
        // any_exception is left out because it is sticky: it is not derived from the causes but
        // stays until cleared.
        fpscr_ &= ~(any_invalid | enabled_exception);
        if (fpscr_ & invalid_bits)
            fpscr_ |= any_invalid;
        // any_invalid must be up to date by now, as it is one of the bits matched with their
        // enables. Overflow 0x10000000, for instance, is matched with 0x40.
        if ((fpscr_ & (any_invalid | overflow | underflow | zero_divide | inexact)) >> enable_bit_distance & fpscr_)
            fpscr_ |= enabled_exception;
    }

    // Records the exceptions. An enabled invalid operation or division by zero leaves the target as it was.
    bool deliver(uint64_t result, uint32_t exceptions)
    {
        fpscr_ &= ~(fraction_rounded | fraction_inexact);
        signal(exceptions | (exceptions & inexact ? fraction_inexact : 0u));
        // The exceptions are already recorded here, even if the target is kept. Enabled overflow,
        // underflow and inexact do not hold the result back.
        if ((exceptions & invalid_bits && fpscr_ & invalid_enabled) ||
            (exceptions & zero_divide && fpscr_ & zero_divide_enabled))
            return false;
        target() = result;
        return true;
    }

    void deliver_number(uint64_t result, uint32_t exceptions)
    {
        // The class describes the number in the target, so it stays as it was when the target did.
        // Integer conversion calls deliver() directly and sets no class.
        if (deliver(result, exceptions))
            fpscr_ = (fpscr_ & ~result_class) | class_of(result, single_);
    }

    // The first NaN among the operands is the result. Failing that, `invalid` tells whether there is a result at all.
    template <typename Operation>
    void compute(std::initializer_list<uint64_t> operands, uint32_t invalid, Operation operation, bool negate = false)
    {
        // The order of the list is the order of precedence, which is why multiply_add() passes a,
        // b, c and not a, c, b.
        const uint64_t* first_nan = nullptr;
        for (const uint64_t& operand : operands) {
            // A signalling NaN is recorded even when an earlier quiet NaN supplies the result.
            if (is_signalling(operand))
                invalid |= invalid_signalling_nan;
            if (is_nan(operand) && !first_nan)
                first_nan = &operand;
        }
        if (first_nan || invalid) {
            // Setting the quiet bit keeps the payload: 0x7ff0000000000001 becomes
            // 0x7ff8000000000001. In single precision the low 29 bits are then cleared. A NaN's
            // sign is not flipped, even for the negated operations.
            const uint64_t nan = first_nan ? *first_nan | quiet_bit : default_nan;
            deliver_number(single_ ? nan & ~beyond_single : nan, invalid);
            return;
        }

        const host_arithmetic host(fpscr_ & rounding_mode);
        // The narrowing to float must also happen within the scope, so that it rounds in the
        // selected mode and its overflow or inexactness is among the exceptions read next.
        volatile double result = operation();
        if (single_)
            result = static_cast<float>(result);
        const uint32_t exceptions = host.exceptions();
        // The sign is flipped after rounding, so rounding upwards applies to the value before
        // negation. A result of zero changes its sign too.
        deliver_number(std::bit_cast<uint64_t>(double{result}) ^ (negate ? sign_bit : 0), exceptions);
    }

    void add(double sign)
    {
        // With sign -1 this finds infinity minus the same infinity, with sign 1 the sum of
        // opposite ones. Comparisons with a NaN are false, so NaNs are left to compute().
        const bool cancels = std::isinf(a_) && a_ == -sign * b_;
        compute({a_bits_, b_bits_}, cancels ? invalid_infinity_difference : 0u, [&] { return a_ + sign * b_; });
    }

    uint32_t invalid_product() const
    {
        return (std::isinf(a_) && c_ == 0) || (a_ == 0 && std::isinf(c_)) ? invalid_infinity_times_zero : 0u;
    }

    void multiply()
    {
        compute({a_bits_, c_bits_}, invalid_product(), [&] { return a_ * c_; });
    }

    void divide()
    {
        // A nonzero finite number divided by zero is not invalid: the host returns infinity and
        // raises its division flag, which becomes zero_divide.
        const uint32_t invalid = std::isinf(a_) && std::isinf(b_) ? invalid_infinity_quotient
                                 : a_ == 0 && b_ == 0             ? invalid_zero_quotient
                                                                  : 0u;
        compute({a_bits_, b_bits_}, invalid, [&] { return a_ / b_; });
    }

    void square_root(bool reciprocal)
    {
        // Negative zero is not below zero, so its root is negative zero, and its reciprocal root
        // is negative infinity with zero_divide.
        compute({b_bits_}, b_ < 0 ? invalid_square_root : 0u,
                [&] { return reciprocal ? 1 / std::sqrt(b_) : std::sqrt(b_); });
    }

    void multiply_add(double sign, bool negate)
    {
        uint32_t invalid = invalid_product();
        // A factor must itself be infinite, since 1e200 * 1e200 overflows to infinity here
        // although the exact product is finite, and adding an infinity to that is valid. Infinity
        // times zero gives a NaN, which equals nothing, so the invalid product found above stands.
        if ((std::isinf(a_) || std::isinf(c_)) && std::isinf(b_) && a_ * c_ == -sign * b_)
            invalid = invalid_infinity_difference;

        // Going through a double would round twice.
        const bool all_single = single_ && is_single(a_) && is_single(b_) && is_single(c_);
        // compute() calls this inside its host scope, so the fused operation rounds in the
        // selected mode. The casts to float lose nothing, as is_single() has vouched for each
        // operand.
        const auto fused = [&]() -> double {
            if (all_single)
                return std::fma(static_cast<float>(a_), static_cast<float>(c_), static_cast<float>(sign * b_));
            return std::fma(a_, c_, sign * b_);
        };
        compute({a_bits_, b_bits_, c_bits_}, invalid, fused, negate);
    }

    void compare(bool ordered)
    {
        const uint32_t outcome = a_ < b_ ? is_less : a_ > b_ ? is_greater : a_ == b_ ? is_equal : is_unordered;
        registers_.cr = with_field(registers_.cr, op_.target_field(), outcome);
        // Only the four condition bits change; the fifth class bit keeps its value from an earlier
        // result.
        fpscr_ = with_field(fpscr_, condition_code_field, outcome);

        const bool signalling = is_signalling(a_bits_) || is_signalling(b_bits_);
        if (signalling)
            signal(invalid_signalling_nan);
        // An ordered comparison objects to quiet NaNs too. After a signalling NaN it adds this
        // cause only if invalid operations are not enabled.
        if (ordered && outcome == is_unordered && !(signalling && fpscr_ & invalid_enabled))
            signal(invalid_compare);
    }

    // The integer is the low word of the target; the architecture leaves the high word open.
    void convert_to_integer(bool truncate)
    {
        using limits = std::numeric_limits<std::int32_t>;
        const host_arithmetic host(fpscr_ & rounding_mode);
        // nearbyint follows the mode: 2.5 becomes 2 when rounding to nearest and 3 when rounding
        // up. trunc ignores it.
        const volatile double rounded = truncate ? std::trunc(b_) : std::nearbyint(b_);
        // The range is tested before the cast, which is undefined for values that do not fit. A
        // NaN fails both tests and, not being above zero, gives the least integer.
        if (rounded >= limits::min() && rounded <= limits::max())
            deliver(static_cast<uint32_t>(static_cast<std::int32_t>(rounded)), rounded != b_ ? inexact : 0u);
        else
            deliver(static_cast<uint32_t>(rounded > 0 ? limits::max() : limits::min()),
                    invalid_conversion | (is_signalling(b_bits_) ? invalid_signalling_nan : 0u));
    }

    ExceptionContext& registers_;
    const instruction op_;
    bool single_;
    uint32_t fpscr_;
    const uint64_t a_bits_, b_bits_, c_bits_;
    const volatile double a_, b_, c_;
};

} // namespace

bool execute_floating_point(ExceptionContext& registers, instruction op)
{
    return floating_point_unit(registers, op).execute();
}

uint64_t single_to_double(uint32_t single)
{
    constexpr uint32_t exponent_bits = 0x7f800000;
    // Finite numbers, denormals included, fit a double exactly, so the host may convert them. It
    // would make a signalling NaN quiet, so NaNs and infinities are widened by hand.
    if ((single & exponent_bits) != exponent_bits)
        return std::bit_cast<uint64_t>(double{std::bit_cast<float>(single)});
    // The first term sets the whole exponent and keeps the sign, the second moves the fraction up:
    // 0x7f800001 becomes 0x7ff0000020000000, still signalling.
    return uint64_t{single | 0x7ff00000} >> 20 << 52 | uint64_t{single & 0x007fffff} << 29;
}

uint32_t double_to_single(uint64_t bits)
{
    // The exponent field of 2^-126, the least normal single: 1023 - 126.
    constexpr unsigned least_normal_exponent = 897;
    const auto exponent = static_cast<unsigned>(bits >> 52 & 0x7ff);
    const auto high = static_cast<uint32_t>(bits >> 32);
    // Bits are picked out, not rounded: 1.0, 0x3ff0000000000000, gives 0x3f800000. An exponent too
    // large for a single is not turned into infinity.
    if (exponent >= least_normal_exponent)
        return (high & 0xc0000000) | (static_cast<uint32_t>(bits >> 29) & 0x3fffffff);

    // A denormal single has no implied leading one, so it is made explicit and shifted into the
    // fraction. For 2^-127 the exponent is 896 and the shift 30, which gives 0x00400000.
    const unsigned shift = least_normal_exponent - exponent + 29;
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    // Shifting by 64 or more is undefined, hence the test. Zero has exponent 0 and a shift of 926,
    // so it comes out as zero with its sign.
    return (high & 0x80000000) | (shift < 64 ? static_cast<uint32_t>(significand >> shift) : 0);
}

} // namespace kiv::platform
