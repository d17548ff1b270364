// The processor's main loop, and its integer, branch and storage instructions.
#include "platform/processor.h"

#include "platform/floating_point.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace kiv::platform {

namespace {

using std::int32_t;
using std::int64_t;
using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// The summary bit is the sticky one: set_overflow sets it along with the overflow bit but never
// clears it, and compare copies it into each condition field that it writes.
constexpr uint32_t xer_summary_overflow = 0x80000000;
constexpr uint32_t xer_overflow = 0x40000000;
constexpr uint32_t xer_carry = 0x20000000;
constexpr uint32_t xer_byte_count = 0x7f;

// check_access puts these together: either unmapped or protected, with the store bit added when
// the access was a write. A store to a page without write permission gives 0x0a000000.
constexpr uint32_t dsisr_unmapped = 0x40000000;
constexpr uint32_t dsisr_protected = 0x08000000;
constexpr uint32_t dsisr_store = 0x02000000;

constexpr uint32_t cache_block_size = 32;

enum special_register : unsigned { spr_xer = 1, spr_lr = 8, spr_ctr = 9, spr_time_low = 268, spr_time_high = 269 };
// Decides how an unsupported register number fails: with this bit set the access is a privileged
// operation, without it an illegal instruction. Writing number 268, which is 0x10c, is therefore
// illegal, while 284, which is 0x11c, is privileged.
constexpr unsigned spr_supervisor_only = 0x10;

template <typename Word>
constexpr Word reversed(Word value)
{
    if constexpr (sizeof(Word) == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof(Word) == 4)
        return __builtin_bswap32(value);
    else if constexpr (sizeof(Word) == 8)
        return __builtin_bswap64(value);
    else
        return value;
}

// Converts between the host's order and the target's, in either direction.
template <typename Word>
constexpr Word big_endian(Word value)
{
    return std::endian::native == std::endian::big ? value : reversed(value);
}

template <typename Word>
Word read_word(const byte* bytes)
{
    // Copying the bytes, rather than casting the pointer, lets the guest address have any
    // alignment, and keeps within the host's aliasing rules.
    Word value;
    std::memcpy(&value, bytes, sizeof value);
    return big_endian(value);
}

template <typename Word>
void write_word(byte* bytes, Word value)
{
    value = big_endian(value);
    std::memcpy(bytes, &value, sizeof value);
}

// A word fits when its last byte is still in the page of its first. A four-byte word may start at
// most four bytes before the page's end; a single byte fits anywhere.
template <typename Word>
constexpr bool fits_in_page(uint32_t address)
{
    return address % memory::page_size <= memory::page_size - sizeof(Word);
}

constexpr int32_t as_signed(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// Looks at the low half alone, so that whatever the upper half holds does not matter: 0x12348000
// becomes 0xffff8000.
constexpr uint32_t sign_extend_half(uint32_t value)
{
    return static_cast<uint32_t>(static_cast<std::int16_t>(value));
}

// For loads whose value goes to the register as it is; a narrower value is widened with zeros by
// the assignment in load_register.
constexpr auto unchanged = [](auto value) { return value; };

// Ones from bit `first` to bit `last`, wrapping round.
constexpr uint32_t rotate_mask(instruction op)
{
    // Bits are numbered from the left, 0 being the highest. From 24 to 31 the two masks are
    // 0x000000ff and 0xffffffff, whose intersection is 0x000000ff. From 30 to 1 they are
    // 0x00000003 and 0xc0000000, and since first is past last their union, 0xc0000003, is the mask
    // that wraps round.
    const unsigned first = op.c();
    const unsigned last = op.short_extended();
    const uint32_t from_first = ~0u >> first;
    const uint32_t to_last = ~0u << (31 - last);
    return first <= last ? from_first & to_last : from_first | to_last;
}

constexpr uint32_t rotated(uint32_t value, uint32_t count)
{
    // The count may come from a whole register, as for rlwnm, and only its low five bits matter.
    return std::rotl(value, static_cast<int>(count & 31));
}

} // namespace

// Always answers false, the sign for "not completed", so that an instruction can end with `return
// raise(...)`. The false travels up through execute to run, which then leaves the ip at the
// instruction that trapped.
[[gnu::cold, gnu::noinline]] bool processor::raise(TrapType trap, uint32_t reason)
{
    registers.trap_type = trap;
    reason_ = reason;
    return false;
}

// ---- The condition and exception registers

template <typename Integer>
void processor::compare(unsigned field, Integer left, Integer right)
{
    // The type of the operands chooses between signed and unsigned order: 0xffffffff is less than
    // 0 as int32_t, but greater than 0 as uint32_t. The field's lowest bit takes the summary
    // overflow from the top of the xer, so an instruction that both detects overflow and records
    // has to update the xer first.
    const uint32_t outcome = left < right ? is_less : left > right ? is_greater : is_equal;
    registers.cr = with_field(registers.cr, field, outcome | registers.xer >> 31);
}

void processor::record(uint32_t result)
{
    compare(0, as_signed(result), 0);
}

uint32_t processor::carry() const
{
    return (registers.xer & xer_carry) != 0;
}

void processor::set_carry(bool carry)
{
    registers.xer = (registers.xer & ~xer_carry) | (carry ? xer_carry : 0);
}

void processor::set_overflow(bool overflow)
{
    // Clears the overflow bit when there is none, but leaves the summary as it was, so that a
    // program can test once after many operations.
    registers.xer = (registers.xer & ~xer_overflow) | (overflow ? xer_overflow | xer_summary_overflow : 0);
}

// ---- Integer instructions

uint32_t processor::add_carrying(uint32_t left, uint32_t right, uint32_t carry_in)
{
    // The sum is taken in 64 bits so that bit 32 is the carry: 0xffffffff + 0 + 1 gives
    // 0x100000000, which answers 0 and sets the carry.
    const uint64_t sum = uint64_t{left} + right + carry_in;
    set_carry(sum >> 32);
    return static_cast<uint32_t>(sum);
}

// The carry says that a negative value lost some ones, which makes the shift usable for division.
uint32_t processor::shift_right_algebraic(uint32_t value, unsigned count)
{
    // Widening to 64 bits makes counts up to 63 valid on the host; from 32 up, only copies of the
    // sign remain. Shifting -5 right by 1 gives -3 and loses a one, so the carry is set, and
    // adding it gives -2, which is -5 / 2 rounded towards zero.
    const int64_t wide = as_signed(value);
    set_carry(wide < 0 && (static_cast<uint64_t>(wide) & ((uint64_t{1} << count) - 1)));
    return static_cast<uint32_t>(wide >> count);
}

// Logical instructions, shifts and rotations take their source from the register in the d field
// and write the one in the a field, the reverse of the arithmetic ones.
bool processor::finish_logical(instruction op, uint32_t result)
{
    registers.gpr[op.a()] = result;
    if (op.records())
        record(result);
    return true;
}

// The instructions that have a form which detects overflow.
bool processor::execute_arithmetic(instruction op)
{
    // These are copies, and the result is written only at the end, so the target may be the same
    // register as either operand.
    const uint32_t a = registers.gpr[op.a()];
    const uint32_t b = registers.gpr[op.b()];
    uint32_t result = 0;
    bool overflow = false;

    const auto add = [&](uint32_t left, uint32_t right, uint32_t carry_in, bool sets_carry) {
        result = sets_carry ? add_carrying(left, right, carry_in) : left + right + carry_in;
        // An addition overflows when both operands have the same sign and the result has the
        // other. For 0x7fffffff + 1 = 0x80000000 both exclusive ors have their top bit set, so the
        // test is negative.
        overflow = as_signed((left ^ result) & (right ^ result)) < 0;
    };

    // Nine bits are compared, without the tenth bit of the extended opcode, which here asks for
    // overflow detection. Both forms of an instruction thus meet in one case.
    switch (op.bits(22, 30)) {
    case 266: add(a, b, 0, false); break;         // add
    case 10: add(a, b, 0, true); break;           // addc
    case 138: add(a, b, carry(), true); break;    // adde
    case 234: add(a, ~0u, carry(), true); break;  // addme
    case 202: add(a, 0, carry(), true); break;    // addze
    // Subtraction takes a from b as ~a + b + 1: with a = 3 and b = 10, 0xfffffffc + 10 + 1 wraps
    // to 7. In the forms that set the carry, a carry thus means that there was no borrow.
    case 40: add(~a, b, 1, false); break;         // subf
    case 8: add(~a, b, 1, true); break;           // subfc
    case 136: add(~a, b, carry(), true); break;   // subfe
    case 232: add(~a, ~0u, carry(), true); break; // subfme
    case 200: add(~a, 0, carry(), true); break;   // subfze
    case 104: add(~a, 0, 1, false); break;        // neg
    case 235:                                     // mullw
        // The low 32 bits of a product are the same for signed and unsigned operands, so
        // signedness matters only to the overflow, which is found by comparing with the full
        // signed product.
        result = a * b;
        overflow = int64_t{as_signed(a)} * as_signed(b) != as_signed(result);
        break;
    case 491: // divw; the architecture leaves the quotient open where there is none
        // Both cases have to be caught before the division, because they are undefined in C++ and
        // can stop the host itself.
        overflow = b == 0 || (as_signed(a) == std::numeric_limits<int32_t>::min() && as_signed(b) == -1);
        result = overflow ? 0 : static_cast<uint32_t>(as_signed(a) / as_signed(b));
        break;
    case 459: // divwu
        overflow = b == 0;
        result = overflow ? 0 : a / b;
        break;
    // Nothing has been changed yet, so an opcode that is not arithmetic can still be tried as a
    // storage instruction, which is the last stop before it is illegal.
    default: return execute_storage(op);
    }

    registers.gpr[op.d()] = result;
    if (op.detects_overflow())
        set_overflow(overflow);
    if (op.records())
        record(result);
    return true;
}

bool processor::trap_if(unsigned conditions, uint32_t left, uint32_t right)
{
    // The five results are laid out as the instruction's condition bits are, so that one common
    // bit means a trap. For -1 and 1 the signed "less" (16) and the unsigned "greater" (1) hold,
    // giving 17. One of the five always holds, so conditions of 31 trap whatever the operands.
    const unsigned holding = (as_signed(left) < as_signed(right)) << 4 | (as_signed(left) > as_signed(right)) << 3 |
                             (left == right) << 2 | (left < right) << 1 | (left > right);
    return !(conditions & holding) || raise(TRAP_PROGRAM, MSR_TRAP);
}

bool processor::move_from_special(instruction op)
{
    uint32_t& target = registers.gpr[op.d()];
    switch (op.special_register()) {
    case spr_xer: target = registers.xer; return true;
    case spr_lr: target = registers.lr; return true;
    case spr_ctr: target = registers.ctr; return true;
    // The time base is a count of completed instructions, kept by run, not a clock. It is read in
    // two halves, between which the low one can wrap.
    case spr_time_low: target = static_cast<uint32_t>(time_base_); return true;
    case spr_time_high: target = static_cast<uint32_t>(time_base_ >> 32); return true;
    default: return op.special_register() & spr_supervisor_only ? privileged() : illegal();
    }
}

bool processor::move_to_special(instruction op)
{
    const uint32_t source = registers.gpr[op.d()];
    switch (op.special_register()) {
    case spr_xer: registers.xer = source; return true;
    case spr_lr: registers.lr = source; return true;
    case spr_ctr: registers.ctr = source; return true;
    default: return op.special_register() & spr_supervisor_only ? privileged() : illegal();
    }
}

// ---- Loads and stores

[[gnu::noinline]] bool processor::check_access(uint32_t address, std::size_t length, page_rights right)
{
    // The reach is the number of bytes from the address on that allow the access. When two bytes
    // of a four-byte word lie in a good page and the next page is not accessible, the dar gets
    // address + 2, the first byte that failed, not the start of the word.
    const std::size_t reach = memory_.accessible_length(address, length, right);
    if (reach == length)
        return true;
    registers.dar = address + static_cast<uint32_t>(reach);
    registers.dsisr =
        (memory_.rights_at(registers.dar) ? dsisr_protected : dsisr_unmapped) | (right == may_write ? dsisr_store : 0);
    return raise(TRAP_DATA_STORAGE);
}

bool processor::store_bytes(uint32_t address, std::span<const byte> bytes)
{
    // The whole range is checked before a byte is written, so a store that runs into a bad page
    // leaves memory untouched and can be repeated once the page is available.
    if (!check_access(address, bytes.size(), may_write))
        return false;
    memory_.store(address, bytes);
    return true;
}

template <typename Word>
bool processor::load(uint32_t address, Word& value)
{
    // The quick way reads straight from the page that holds the address. A word that crosses into
    // the next page must not use it, since the pointer is good for one page; it goes through the
    // slow way below, as does an address that cannot be read, which there raises the exception.
    if (const byte* bytes = memory_.locate(address, may_read); bytes && fits_in_page<Word>(address)) [[likely]] {
        value = read_word<Word>(bytes);
        return true;
    }
    std::array<byte, sizeof(Word)> bytes;
    if (!check_access(address, bytes.size(), may_read))
        return false;
    memory_.read(address, bytes);
    value = read_word<Word>(bytes.data());
    return true;
}

template <typename Word>
bool processor::store(uint32_t address, Word value)
{
    // As in load, only a word that lies within one page is written through the pointer. The rest
    // is left to store_bytes, which checks, raises or writes.
    if (byte* bytes = memory_.locate_for_store(address); bytes && fits_in_page<Word>(address)) [[likely]] {
        write_word(bytes, value);
        return true;
    }
    std::array<byte, sizeof(Word)> bytes;
    write_word(bytes.data(), value);
    return store_bytes(address, bytes);
}

template <typename Word, typename Register, typename Convert>
bool processor::load_register(uint32_t address, Register& target, Convert convert)
{
    Word value = 0;
    if (!load(address, value))
        return false;
    // Reached only after a successful load, so a faulting instruction leaves its target register
    // as it was.
    target = convert(value);
    return true;
}

// The plain loads and stores. `kind` is the primary opcode of the form with a displacement; an odd one also
// updates the base register.
[[gnu::always_inline]] inline bool processor::load_or_store(unsigned kind, instruction op, uint32_t offset)
{
    // Indexed forms arrive here too, translated by execute_storage: stwx has the extended opcode
    // 151, which is 4 * 32 + 23, and so comes as kind 32 + 4 = 36, that of stw.
    const bool updates = kind & 1;
    // A form that updates uses the register in the a field even when that is r0, as it has to
    // write it back; the others read a field of 0 as the value zero.
    const uint32_t address = (updates ? registers.gpr[op.a()] : base_or_zero(op)) + offset;
    uint32_t& integer = registers.gpr[op.d()];
    uint64_t& floating = registers.fpr[op.d()];

    bool done;
    switch (kind & ~1u) {
    case 32: done = load_register<uint32_t>(address, integer, unchanged); break;         // lwz
    case 34: done = load_register<uint8_t>(address, integer, unchanged); break;          // lbz
    case 36: done = store(address, integer); break;                                      // stw
    // The type of the value sets the width of the store, so the casts here choose one byte or two
    // and drop the register's upper bits.
    case 38: done = store(address, static_cast<uint8_t>(integer)); break;                // stb
    case 40: done = load_register<uint16_t>(address, integer, unchanged); break;         // lhz
    case 42: done = load_register<uint16_t>(address, integer, sign_extend_half); break;  // lha
    case 44: done = store(address, static_cast<uint16_t>(integer)); break;               // sth
    // Floating-point registers hold the bits of a double, so the single forms convert on the way
    // in and out, while lfd and stfd move all 64 bits untouched.
    case 48: done = load_register<uint32_t>(address, floating, single_to_double); break; // lfs
    case 50: done = load_register<uint64_t>(address, floating, unchanged); break;        // lfd
    case 52: done = store(address, double_to_single(floating)); break;                   // stfs
    case 54: done = store(address, floating); break;                                     // stfd
    default: return illegal();
    }
    // The base register changes last and only on success. Were it updated before a fault, running
    // the instruction again would add the offset twice.
    if (done && updates)
        registers.gpr[op.a()] = address;
    return done;
}

// Fills successive registers from the left, wrapping from r31 to r0; the rest of the last one is cleared.
bool processor::load_string(unsigned first, uint32_t address, unsigned length)
{
    // Room for all 32 registers, which lmw from r0 fills; the lengths in the xer go up to 127. The
    // zeros it starts with are what clears the rest of the last register.
    std::array<byte, 128> bytes{};
    if (!check_access(address, length, may_read))
        return false;
    memory_.read(address, std::span(bytes).first(length));
    // With first = 31 and six bytes, r31 takes four and r0 the other two in its upper half. The
    // memory has been read as a whole by now, so overwriting the base register does no harm.
    for (unsigned done = 0; done < length; done += 4)
        registers.gpr[(first + done / 4) % 32] = read_word<uint32_t>(&bytes[done]);
    return true;
}

bool processor::store_string(unsigned first, uint32_t address, unsigned length)
{
    std::array<byte, 128> bytes{};
    // Whole registers are laid out, and the span below cuts off the bytes of the last one that lie
    // beyond the length.
    for (unsigned done = 0; done < length; done += 4)
        write_word(&bytes[done], registers.gpr[(first + done / 4) % 32]);
    return store_bytes(address, std::span(bytes).first(length));
}

// The reservation outlives exceptions, so that an atomic sequence can be single-stepped.
bool processor::store_conditional(instruction op, uint32_t address)
{
    if (address % 4)
        return raise(TRAP_ALIGNMENT);
    const bool stores = reserved_ && reserved_address_ == address;
    // A store that faults returns here with the reservation still held, so that the instruction
    // can succeed when it is repeated.
    if (stores && !store(address, registers.gpr[op.d()]))
        return false;
    // The reservation is used up whether or not the store took place. The equal bit then tells the
    // program which it was, and a loop around lwarx and stwcx. tries again when it is clear.
    reserved_ = false;
    registers.cr = with_field(registers.cr, 0, (stores ? is_equal : 0u) | registers.xer >> 31);
    return true;
}

// The storage instructions under primary opcode 31.
bool processor::execute_storage(instruction op)
{
    uint32_t& data = registers.gpr[op.d()];
    const uint32_t address = base_or_zero(op) + registers.gpr[op.b()];
    // The b field is a byte count in the immediate string forms, where 0 stands for 32.
    const unsigned immediate_length = op.b() ? op.b() : 32;

    // The indexed loads and stores come in the order of those with a displacement.
    if (op.short_extended() == 23 && op.c() < 24)
        return load_or_store(32 + op.c(), op, registers.gpr[op.b()]);

    switch (op.extended()) {
    // load has already brought the value into the host's order as a big-endian one, so one more
    // reversal gives the little-endian reading on any host.
    case 534: return load_register<uint32_t>(address, data, reversed<uint32_t>);    // lwbrx
    case 790: return load_register<uint16_t>(address, data, reversed<uint16_t>);    // lhbrx
    case 662: return store(address, reversed(data));                                // stwbrx
    case 918: return store(address, reversed(static_cast<uint16_t>(data)));         // sthbrx
    // Stores the low 32 bits of the register as they are, without the conversion that stfs makes.
    case 983: return store(address, static_cast<uint32_t>(registers.fpr[op.d()]));  // stfiwx
    case 597: return load_string(op.d(), base_or_zero(op), immediate_length);       // lswi
    case 533: return load_string(op.d(), address, registers.xer & xer_byte_count);  // lswx
    case 725: return store_string(op.d(), base_or_zero(op), immediate_length);      // stswi
    case 661: return store_string(op.d(), address, registers.xer & xer_byte_count); // stswx
    case 150: return store_conditional(op, address);                                // stwcx.
    case 20:                                                                        // lwarx
        if (address % 4)
            return raise(TRAP_ALIGNMENT);
        reserved_address_ = address;
        // The reservation depends on the load: if it faults, none is held, even if an earlier
        // lwarx had made one.
        return reserved_ = load(address, data);
    case 1014: // dcbz
        // The address is rounded down to its block, so dcbz at 0x1234 clears 0x1220 to 0x123f.
        return store_bytes(address - address % cache_block_size, std::array<byte, cache_block_size>{});
    // No cache is modelled, so these complete without looking at their address. Even icbi needs no
    // work, as run fetches each instruction from memory anew.
    case 54:  // dcbst
    case 86:  // dcbf
    case 246: // dcbtst
    case 278: // dcbt
    case 598: // sync
    case 758: // dcba
    case 854: // eieio
    case 982: // icbi
        return true;
    // Named one by one so that a program using them gets the privileged exception rather than the
    // illegal one.
    case 83:  // mfmsr
    case 146: // mtmsr
    case 210: // mtsr
    case 242: // mtsrin
    case 306: // tlbie
    case 370: // tlbia
    case 470: // dcbi
    case 566: // tlbsync
    case 595: // mfsr
    case 659: // mfsrin
        return privileged();
    default: return illegal();
    }
}

// ---- Branches

bool processor::branch_condition_holds(instruction op)
{
    const bool ignores_condition = op.d() & 0x10;
    const bool wants_set = op.d() & 0x08;
    const bool ignores_counter = op.d() & 0x04;
    const bool wants_zero = op.d() & 0x02;
    // Counts down as a side effect, so this function may be called only once for an instruction.
    // The counter is handled before the condition is tested, and so goes down even when the
    // condition fails. A counter of 0 wraps to 0xffffffff and is then not zero.
    const bool counter_agrees = ignores_counter || (--registers.ctr == 0) == wants_zero;
    return counter_agrees && (ignores_condition || condition_bit(op.a()) == wants_set);
}

void processor::branch(instruction op, bool taken, uint32_t target)
{
    // The link register is set even when the branch is not taken. It needs the address of the
    // following instruction, so it must be written before next_ip_ is replaced; the target came by
    // value, so a branch through lr still goes to the old one.
    if (op.links())
        registers.lr = next_ip_;
    if (taken)
        next_ip_ = target & ~3u;
}

// Primary opcode 19.
bool processor::execute_branch_unit(instruction op)
{
    switch (op.extended()) {
    case 16: branch(op, branch_condition_holds(op), registers.lr); return true; // bclr
    case 528: {                                                                 // bcctr
        // Read beforehand because testing the condition may decrement the ctr, and C++ does not
        // fix the order in which the arguments of a call are evaluated.
        const uint32_t target = registers.ctr;
        branch(op, branch_condition_holds(op), target);
        return true;
    }
    case 0: // mcrf
        registers.cr = with_field(registers.cr, op.target_field(), field_of(registers.cr, op.source_field()));
        return true;
    // crxor is 193 = 6 * 32 + 1, so op.c() is 6, binary 0110. The two source bits, read as a
    // number from 0 to 3, pick a bit of it: 01 and 10 pick a one, 00 and 11 a zero.
    case 33:    // crnor
    case 129:   // crandc
    case 193:   // crxor
    case 225:   // crnand
    case 257:   // crand
    case 289:   // creqv
    case 417:   // crorc
    case 449: { // cror
        // The upper bits of these opcodes are the operation's truth table.
        const uint32_t result = op.c() >> (condition_bit(op.a()) * 2 + condition_bit(op.b())) & 1;
        // Condition bits count from the left, so bit 2 of the register is shifted by 29.
        const unsigned shift = 31 - op.d();
        registers.cr = (registers.cr & ~(1u << shift)) | result << shift;
        return true;
    }
    case 150: return true;        // isync
    case 50: return privileged(); // rfi
    default: return illegal();
    }
}

// ---- Decoding

// Primary opcode 31.
bool processor::execute_extended(instruction op)
{
    uint32_t& d = registers.gpr[op.d()];
    const uint32_t a = registers.gpr[op.a()];
    const uint32_t b = registers.gpr[op.b()];
    // The low half of the product is dropped, since mullw supplies it. The operands must be
    // widened before they are multiplied, with or without sign, which is all that tells mulhw from
    // mulhwu.
    const auto finish_product = [&](uint64_t product) {
        d = static_cast<uint32_t>(product >> 32);
        if (op.records())
            record(d);
        return true;
    };

    switch (op.extended()) {
    case 28: return finish_logical(op, d & b);                                                   // and
    case 60: return finish_logical(op, d & ~b);                                                  // andc
    case 444: return finish_logical(op, d | b);                                                  // or
    case 412: return finish_logical(op, d | ~b);                                                 // orc
    case 316: return finish_logical(op, d ^ b);                                                  // xor
    case 476: return finish_logical(op, ~(d & b));                                               // nand
    case 124: return finish_logical(op, ~(d | b));                                               // nor
    case 284: return finish_logical(op, ~(d ^ b));                                               // eqv
    case 954: return finish_logical(op, static_cast<uint32_t>(static_cast<std::int8_t>(d)));     // extsb
    case 922: return finish_logical(op, sign_extend_half(d));                                    // extsh
    case 26: return finish_logical(op, static_cast<uint32_t>(std::countl_zero(d)));              // cntlzw
    // Six bits of the count matter, not five: from 32 to 63 the result is zero, which the 64-bit
    // shift gives without the undefined behaviour of shifting a 32-bit value that far.
    case 24: return finish_logical(op, static_cast<uint32_t>(uint64_t{d} << (b & 63)));          // slw
    case 536: return finish_logical(op, static_cast<uint32_t>(uint64_t{d} >> (b & 63)));         // srw
    case 792: return finish_logical(op, shift_right_algebraic(d, b & 63));                       // sraw
    case 824: return finish_logical(op, shift_right_algebraic(d, op.b()));                       // srawi
    case 75: return finish_product(static_cast<uint64_t>(int64_t{as_signed(a)} * as_signed(b))); // mulhw
    case 11: return finish_product(uint64_t{a} * b);                                             // mulhwu
    case 0: compare(op.target_field(), as_signed(a), as_signed(b)); return true;                 // cmp
    case 32: compare(op.target_field(), a, b); return true;                                      // cmpl
    case 4: return trap_if(op.d(), a, b);                                                        // tw
    case 339:                                                                                    // mfspr
    case 371: return move_from_special(op);                                                      // mftb
    case 467: return move_to_special(op);                                                        // mtspr
    case 19: d = registers.cr; return true;                                                      // mfcr
    case 144: {                                                                                  // mtcrf
        const uint32_t mask = mask_of_fields(op.bits(12, 19));
        registers.cr = (registers.cr & ~mask) | (d & mask);
        return true;
    }
    case 512: // mcrxr
        // Moves the xer's top four bits, summary overflow and carry among them, into a condition
        // field and clears them. Apart from writing the xer through mtspr, this is how an
        // instruction resets the sticky summary bit.
        registers.cr = with_field(registers.cr, op.target_field(), field_of(registers.xer, 0));
        registers.xer = with_field(registers.xer, 0, 0);
        return true;
    default:
        // In isel the five bits before the short opcode number a condition bit and can have any
        // value, so it cannot be matched as one full extended opcode in the switch.
        if (op.short_extended() != 15)
            return execute_arithmetic(op);
        d = condition_bit(op.c()) ? base_or_zero(op) : b; // isel
        return true;
    }
}

// Answers true when the instruction is complete and false when it has raised an exception. It
// never moves the ip itself: a branch changes next_ip_, which run takes over afterwards.
[[gnu::always_inline]] inline bool processor::execute(instruction op)
{
    uint32_t& d = registers.gpr[op.d()];
    uint32_t& a = registers.gpr[op.a()];
    const uint32_t immediate = op.signed_immediate();
    const uint32_t logical = op.unsigned_immediate();
    const auto branch_base = [&] { return op.absolute() ? 0 : registers.ip; };

    switch (op.primary()) {
    case 3: return trap_if(op.d(), a, immediate);                                                    // twi
    case 7: d = a * immediate; return true;                                                          // mulli
    case 8: d = add_carrying(~a, immediate, 1); return true;                                         // subfic
    case 10: compare(op.target_field(), a, logical); return true;                                    // cmpli
    case 11: compare(op.target_field(), as_signed(a), as_signed(immediate)); return true;            // cmpi
    case 12: d = add_carrying(a, immediate, 0); return true;                                         // addic
    case 13: record(d = add_carrying(a, immediate, 0)); return true;                                 // addic.
    // A base field of 0 means the value zero, not r0, which makes this the instruction that loads
    // a constant: the "li r0,0x1d1" on the page of services is addi with such a base.
    case 14: d = base_or_zero(op) + immediate; return true;                                          // addi
    case 15: d = base_or_zero(op) + (immediate << 16); return true;                                  // addis
    // The displacement shares its half word with the absolute and link bits, the lowest two, which
    // have to be masked off.
    case 16: branch(op, branch_condition_holds(op), branch_base() + (immediate & ~3u)); return true; // bc
    // The ip stays at the sc itself. process::system_call relies on this to tell which stub was
    // called, and finish_system_call steps over the instruction later.
    case 17: return op.word & 2 ? raise(TRAP_SYSTEM_CALL) : illegal();                               // sc
    case 18:                                                                                         // b
        // Shifting left by 6 pushes out the primary opcode, and the signed shift back extends the
        // sign of the 26-bit displacement: 0x4bfffffc becomes 0xffffff00 and then -4. The last
        // mask removes the absolute and link bits.
        branch(op, true, branch_base() + static_cast<uint32_t>(as_signed(op.word << 6) >> 6 & ~3));
        return true;
    case 19: return execute_branch_unit(op);
    // Inserts: the bits of the target outside the mask keep their value, where rlwinm and rlwnm
    // clear them.
    case 20: return finish_logical(op, (rotated(d, op.b()) & rotate_mask(op)) | (a & ~rotate_mask(op))); // rlwimi
    case 21: return finish_logical(op, rotated(d, op.b()) & rotate_mask(op));                            // rlwinm
    case 23: return finish_logical(op, rotated(d, registers.gpr[op.b()]) & rotate_mask(op));             // rlwnm
    case 24: a = d | logical; return true;                                                               // ori
    case 25: a = d | logical << 16; return true;                                                         // oris
    case 26: a = d ^ logical; return true;                                                               // xori
    case 27: a = d ^ logical << 16; return true;                                                         // xoris
    case 28: record(a = d & logical); return true;                                                       // andi.
    case 29: record(a = d & logical << 16); return true;                                                 // andis.
    case 31: return execute_extended(op);
    case 32: return load_or_store(32, op, immediate); // lwz and stw are common enough for code of their own
    case 36: return load_or_store(36, op, immediate);
    // The length takes in the registers from the named one to r31, so it never wraps round: from
    // r29 it is 12 bytes.
    case 46: return load_string(op.d(), base_or_zero(op) + immediate, 4 * (32 - op.d()));  // lmw
    case 47: return store_string(op.d(), base_or_zero(op) + immediate, 4 * (32 - op.d())); // stmw
    case 59:
    case 63: return execute_floating_point(registers, op) || illegal();
    // Takes the remaining loads and stores, and also the opcodes that nothing here knows, which
    // load_or_store refuses as illegal.
    default: return load_or_store(op.primary(), op, immediate);
    }
}

[[gnu::flatten]] TrapType processor::run(uint32_t count)
{
    // No instruction changes the msr or the page tables, so both are looked at as seldom as possible.
    const bool single_step = registers.msr & MSR_SINGLE_STEP;
    // The page of the code is looked up again only when the ip enters another one. The address
    // starts as 1, which no page has, so that the first instruction always does the lookup.
    const byte* code_page = nullptr;
    uint32_t code_page_address = 1;

    registers.trap_type = TRAP_NONE;
    // An aligned ip also guarantees that the instruction word lies within its page, so the fetch
    // below needs no check for crossing.
    registers.ip &= ~3u;
    for (uint32_t left = single_step ? 1 : count; left > 0; --left) {
        const uint32_t offset = registers.ip % memory::page_size;
        if (registers.ip - offset != code_page_address) [[unlikely]] {
            code_page_address = registers.ip - offset;
            code_page = memory_.locate(code_page_address, may_execute);
            if (!code_page) {
                raise(TRAP_INSTRUCTION_STORAGE);
                break;
            }
        }
        // Set before the instruction runs, because a branch overwrites it and a linking branch
        // saves it as the return address.
        next_ip_ = registers.ip + 4;
        if (!execute({read_word<uint32_t>(code_page + offset)})) [[unlikely]]
            break;
        // Reached only by instructions that completed. After an exception the ip still points at
        // the instruction responsible, which can thus be examined or run again, and the time base
        // does not count it.
        registers.ip = next_ip_;
        ++time_base_;
    }

    // An exception of the instruction's own takes precedence over the trace, which would otherwise
    // hide it.
    if (single_step && registers.trap_type == TRAP_NONE)
        raise(TRAP_TRACE);
    return static_cast<TrapType>(registers.trap_type);
}

} // namespace kiv::platform
