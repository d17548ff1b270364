// The operands that need more than a mask and a shift.
#include "disassembler/operands.h"

namespace kiv {

namespace {

using decoded = std::optional<int32_t>;

constexpr uint32_t take(uint32_t word, int low, int width)
{
    // The width must be below 32, or the shift is undefined.
    return word >> low & ((1u << width) - 1);
}

constexpr int32_t take_signed(uint32_t word, int low, int width)
{
    return static_cast<int32_t>(sign_extend(word >> low, width));
}

decoded only_if(bool valid, uint32_t value)
{
    // A negative offset passes through uint32_t and comes back unchanged, as the conversion wraps.
    return valid ? decoded(value) : std::nullopt;
}

// The branch options that say "ignore the condition" and "leave the counter alone".
constexpr uint32_t no_condition = 0x10;
constexpr uint32_t no_counter = 0x4;
constexpr uint32_t branch_always = no_condition | no_counter;

// Of the first architecture, which has one prediction bit and wants the unused bits zero.
bool valid_old_bo(uint32_t options)
{
    // The unused bit depends on the kind of branch: 0x04 is accepted but 0x06 is not, and 0x10 is
    // accepted but 0x18 is not. Of the unconditional ones 0x14 alone passes.
    switch (options & branch_always) {
    case no_counter: return !(options & 0x2);
    case no_condition: return !(options & 0x8);
    case branch_always: return options == branch_always;
    default: return true;
    }
}

bool valid_isa2_bo(uint32_t options)
{
    switch (options & branch_always) {
    // A branch that tests both counter and condition has no hint here, so bit 0 must be clear:
    // 0x02 passes, 0x03 does not.
    case 0: return !(options & 0x1);
    case branch_always: return options == branch_always;
    default: return true;
    }
}

// The old bit reverses the guess that backward branches are taken. The newer pair says "there is a hint" and which.
template <bool Taken>
decoded predicted_target(uint32_t word, ppc_dialect dialect)
{
    const uint32_t options = take(word, 21, 5);
    const int32_t offset = take_signed(word, 2, 14) * 4;
    // The first mask skips the bit that says which condition value is wanted, the second the one
    // that says how the counter is tested. So 0x0f and 0x19 are predicted taken, 0x0e and 0x18 not
    // taken, and 0x0c, without a hint, fits neither.
    if (dialect & ppc_family::isa2)
        return only_if((options & 0x17) == (0x06 | Taken) || (options & 0x1d) == (0x18 | Taken), offset);
    // Backward with the bit clear, or forward with it set, means taken. Under this rule a word
    // fits exactly one of the two predictions.
    return only_if(((options & 1) != (offset < 0)) == Taken, offset);
}

template <uint32_t Shown>
decoded branch_options(uint32_t word, ppc_dialect dialect)
{
    // The check sees all five bits, even those that Shown hides: with 0x1e, options 0x0d are
    // checked as 0x0d and shown as 12.
    return only_if(ppc_valid_bo(take(word, 21, 5), dialect), take(word, 21, 5) & Shown);
}

template <int Low, int OtherLow>
decoded repeated_field(uint32_t word, ppc_dialect)
{
    // The 0 means just "accepted"; the operand is not shown.
    return only_if(take(word, Low, 5) == take(word, OtherLow, 5), 0);
}

template <int Low, int TopBit>
decoded six_bits(uint32_t word, ppc_dialect)
{
    // The lone bit is worth 32: a field of 3 with the bit set is register 35.
    return take(word, Low, 5) | take(word, TopBit, 1) << 5;
}

template <int Low, int TopBit>
constexpr ppc_operand split_field(ppc_operand::kind shown)
{
    // The mask has to claim the lone bit as well, or the table would treat it as opcode and
    // registers from 32 up would not match.
    return {.bits = 0x1fu << Low | 1u << TopBit, .shown = shown, .decode = six_bits<Low, TopBit>};
}

decoded special_register(uint32_t word, ppc_dialect)
{
    return ppc_operands::swap_halves(take(word, 11, 10));
}

// All processors have 272 to 275. Embedded ones have 276 to 279 too, and let 260 to 263 read those.
decoded general_special_register(uint32_t word, ppc_dialect dialect)
{
    const uint32_t number = take(word, 16, 5);
    const bool embedded = dialect & (ppc_family::booke | ppc_family::ppc405 | ppc_family::vle);
    const bool writes = take(word, 8, 1);
    // Bit 8 is the one in which the numbers of mtspr and mfspr differ. 260 to 263 are for reading,
    // so a write to them is refused. The final & 7 maps 276 (field 20) and 260 (field 4) both to
    // 4.
    const bool extra = (number >= 20 && number <= 23) || (number >= 4 && number <= 7 && !writes);
    return only_if((number >= 16 && number <= 19) || (embedded && extra), number & 7);
}

decoded time_base_register(uint32_t word, ppc_dialect dialect)
{
    constexpr int32_t lower_half = 268;
    const decoded number = special_register(word, dialect);
    // 268 becomes 0 so that the optional operand is left out; other numbers stay and are written.
    return number == lower_half ? 0 : number;
}

decoded condition_field_mask(uint32_t word, ppc_dialect)
{
    const uint32_t mask = take(word, 12, 8);
    const bool one_field = take(word, 20, 1);
    const bool reads = take(word, 1, 10) == 19;
    // With bit 20 set the mask must name one field: 0x80 passes, 0xc0 does not. Without it, a read
    // must have mask 0, while a write may have several fields.
    return only_if(one_field ? std::has_single_bit(mask) : !reads || mask == 0, mask);
}

decoded repeated_vector_scalar(uint32_t word, ppc_dialect dialect)
{
    // Six bits are compared, not five: registers 3 and 35 have equal five-bit fields and differ in
    // the lone bit.
    return only_if(six_bits<16, 2>(word, dialect) == six_bits<11, 1>(word, dialect), 0);
}

decoded splat_doubleword(uint32_t word, ppc_dialect)
{
    // Both bits must be alike: 00 gives 0 and 11 gives 1, while 01 and 10 are no splat.
    return only_if(take(word, 8, 1) == take(word, 9, 1), take(word, 8, 1));
}

decoded byte_count(uint32_t word, ppc_dialect)
{
    const uint32_t count = take(word, 11, 5);
    return count == 0 ? 32 : count;
}

// Four bits reach r0 to r7 and r24 to r31; the alternate fields reach the others.
template <int Low>
decoded short_register(uint32_t word, ppc_dialect)
{
    const uint32_t number = take(word, Low, 4);
    // 7 stays r7, 8 becomes r24 and 15 becomes r31.
    return number < 8 ? number : number + 16;
}

template <int Low, int Width, int Base>
decoded offset_field(uint32_t word, ppc_dialect)
{
    return take(word, Low, Width) + Base;
}

// One byte in any place, the other three all zeros or all ones.
decoded scaled_byte(uint32_t word, ppc_dialect)
{
    const uint32_t shift = 8 * take(word, 8, 2);
    // Bit 10 chooses the filler, with a gap where the byte goes: 0x512 has byte 0x12, shift 8 and
    // ones around it, which makes 0xffff12ff.
    const uint32_t fill = take(word, 10, 1) ? ~(0xffu << shift) : 0;
    return take(word, 0, 8) << shift | fill;
}

template <int Low, bool Signed>
decoded split_half(uint32_t word, ppc_dialect)
{
    // Low is where the upper five bits lie; the lower eleven are at the bottom of the word. With
    // all sixteen set, the signed form gives -1 and the other 65535.
    const uint32_t half = take(word, Low, 5) << 11 | take(word, 0, 11);
    return Signed ? take_signed(half, 0, 16) : static_cast<int32_t>(half);
}

decoded split_twenty_bits(uint32_t word, ppc_dialect)
{
    // The pieces are out of order: bits 11 to 14 of the word are the top four of the value, and
    // bits 16 to 20 come below them. The range is -524288 to 524287.
    return take_signed(take(word, 11, 4) << 16 | take(word, 16, 5) << 11 | take(word, 0, 11), 0, 20);
}

} // namespace

bool ppc_valid_bo(uint32_t options, ppc_dialect dialect)
{
    // When every family is allowed, either rule will do. The newer rule alone would refuse options
    // such as 0x01, which the old one defines.
    if ((dialect | ppc_family::any) == ppc_family::every_family)
        return valid_old_bo(options) || valid_isa2_bo(options);
    return dialect & ppc_family::isa2 ? valid_isa2_bo(options) : valid_old_bo(options);
}

std::optional<int32_t> ppc_operand_value(const ppc_operand& operand, uint32_t word, ppc_dialect dialect)
{
    // A decoder does the whole job, so sign and scale of the operand are not applied after it.
    if (operand.decode)
        return operand.decode(word, dialect);
    // Place and width are read off the mask, which must therefore be one unbroken run of ones.
    // Operands in pieces need a decoder.
    const int low = std::countr_zero(operand.bits);
    const int width = std::popcount(operand.bits);
    const int32_t units =
        operand.is_signed ? take_signed(word, low, width) : static_cast<int32_t>(take(word, low, width));
    return units * (1 << operand.scale);
}

namespace ppc_operands {

// The extern declarations in the header give these constants external linkage; constexpr alone
// would keep them to this file. Being constants, they are ready before any code runs.
constexpr ppc_operand XT = split_field<21, 0>(vsr);
constexpr ppc_operand XA = split_field<16, 2>(vsr);
constexpr ppc_operand XB = split_field<11, 1>(vsr);
constexpr ppc_operand XC = split_field<6, 3>(vsr);
constexpr ppc_operand SPR = field(11, 10, number, special_register);
constexpr ppc_operand SPRG = field(16, 5, number, general_special_register);
constexpr ppc_operand TBR = optional(field(11, 10, number, time_base_register));
constexpr ppc_operand FXM = field(12, 8, number, condition_field_mask);

constexpr ppc_operand SH6 = split_field<11, 1>(number);
constexpr ppc_operand MB6 = split_field<6, 5>(number);
constexpr ppc_operand NB = field(11, 5, number, byte_count);
constexpr ppc_operand DM = field(8, 2, number, splat_doubleword);

// Neither with_sign nor a scale is needed, as predicted_target extends the sign and multiplies by
// 4 itself.
constexpr ppc_operand BD_MINUS = field(2, 14, relative, predicted_target<false>);
constexpr ppc_operand BD_PLUS = field(2, 14, relative, predicted_target<true>);
constexpr ppc_operand BDA_MINUS = field(2, 14, absolute, predicted_target<false>);
constexpr ppc_operand BDA_PLUS = field(2, 14, absolute, predicted_target<true>);
constexpr ppc_operand BO = field(21, 5, number, branch_options<0x1f>);
constexpr ppc_operand BOE = field(21, 5, number, branch_options<0x1e>);

// A check still claims its field. Otherwise those bits would count as opcode, and the row would
// fit just words that have zeros there.
constexpr ppc_operand BA_IS_BT = field(16, 5, fake, repeated_field<16, 21>);
constexpr ppc_operand BB_IS_BA = field(11, 5, fake, repeated_field<11, 16>);
constexpr ppc_operand RB_IS_RS = field(11, 5, fake, repeated_field<11, 21>);
constexpr ppc_operand XB_IS_XA = {XB.bits, fake, repeated_vector_scalar};

constexpr ppc_operand RX = field(0, 4, gpr, short_register<0>);
constexpr ppc_operand RY = field(4, 4, gpr, short_register<4>);
constexpr ppc_operand RZ = RY;
constexpr ppc_operand ARX = field(0, 4, gpr, offset_field<0, 4, 8>);
constexpr ppc_operand ARY = field(4, 4, gpr, offset_field<4, 4, 8>);
constexpr ppc_operand OIMM = field(4, 5, number, offset_field<4, 5, 1>);
constexpr ppc_operand SCI8 = field(0, 11, number, scaled_byte);
// Bit 15 is missing from the mask because it belongs to the opcode, which tells e_li from its
// neighbours.
constexpr ppc_operand LI20 = {0x001f7fff, number, split_twenty_bits};
constexpr ppc_operand I16A_SIGNED = {0x03e007ff, number, split_half<21, true>};
constexpr ppc_operand I16A = {0x03e007ff, number, split_half<21, false>};
constexpr ppc_operand I16L = {0x001f07ff, number, split_half<16, false>};

} // namespace ppc_operands

} // namespace kiv
