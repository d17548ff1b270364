// Every instruction, with random operands, here and in Unicorn.
#include "platform/processor.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

// The emulator library keeps a translation page that it never frees; that is not ours to report.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its unmangled name, so it has C linkage and stays
    // outside the namespaces.
    return "leak:libunicorn\n";
}

namespace kiv::platform {
namespace {

using std::uint32_t;
using std::uint64_t;

// Two pages of data put a page boundary in the middle, where aim() points the accesses.
constexpr uint32_t code_address = 0x10000, data_address = 0x40000, data_size = 2 * memory::page_size;
constexpr uint32_t field_d = 0x03e00000, field_a = 0x001f0000, field_b = 0x0000f800, field_c = 0x000007c0;
constexpr uint32_t dab = field_d | field_a | field_b, record_bit = 1, overflow_bit = 0x400, all_operands = 0x03ffffff;
// A condition register field is named by the upper three bits of a register field. The bits below
// stay zero: in a compare, for instance, one of them would select 64-bit operands.
constexpr uint32_t target_field = 0x03800000, source_field = 0x001c0000;

// What must be arranged for an instruction, or overlooked in its result.
enum class kind {
    plain,
    divide,
    displacement,
    indexed,
    string,
    multiple,
    reservation,
    real,
    single,
    to_integer,
    status
};

// An instruction is opcode | (random & free_bits), so a bit in neither mask stays zero. Reserved
// bits, and operand values that make a form invalid, are left out of free_bits for that reason.
struct form {
    uint32_t opcode;
    uint32_t free_bits;
    enum kind kind = kind::plain;
};

std::vector<form> all_forms()
{
    std::vector<form> forms;
    const auto primary = [&](std::initializer_list<uint32_t> codes, uint32_t free_bits, kind how = kind::plain) {
        for (const uint32_t code : codes)
            forms.push_back({code << 26, free_bits, how});
    };
    // The extended opcode starts at bit 1, above the record bit: under(31, {266}, ...) gives
    // 0x7c000000 | 0x214 = 0x7c000214, an add. Five-bit extended opcodes use the same shift, with
    // field_c free above them.
    const auto under = [&](uint32_t major, std::initializer_list<uint32_t> codes, uint32_t free_bits,
                           kind how = kind::plain) {
        for (const uint32_t code : codes)
            forms.push_back({major << 26 | code << 1, free_bits, how});
    };

    primary({3, 7, 8, 12, 13, 14, 15, 16, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29}, all_operands);
    primary({10, 11}, target_field | field_a | 0xffff);
    primary({32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 48, 49, 50, 51, 52, 53, 54, 55}, all_operands,
            kind::displacement);
    primary({46, 47}, all_operands, kind::multiple);

    under(19, {33, 129, 193, 225, 257, 289, 417, 449}, dab);
    under(19, {0}, target_field | source_field);
    under(19, {16}, field_d | field_a | 1);
    forms.push_back({19u << 26 | 528 << 1 | 4 << 21, field_d | field_a | 1}); // bcctr cannot count down
    under(19, {150}, 0);

    under(31, {266, 10, 138, 40, 8, 136, 235}, dab | overflow_bit | record_bit);
    under(31, {234, 202, 232, 200, 104}, field_d | field_a | overflow_bit | record_bit);
    under(31, {491, 459}, dab | overflow_bit | record_bit, kind::divide);
    under(31, {75, 11, 28, 60, 444, 412, 316, 476, 124, 284, 24, 536, 792, 824}, dab | record_bit);
    under(31, {954, 922, 26}, field_d | field_a | record_bit);
    under(31, {0, 32}, target_field | field_a | field_b);
    under(31, {4}, dab);
    under(31, {15}, dab | field_c);
    under(31, {19}, field_d);
    // Here the free bits in the middle are the mask of condition register fields to be written,
    // one bit for each of the eight.
    under(31, {144}, field_d | 0x000ff000);
    under(31, {512}, target_field);
    under(31, {598, 854}, 0);
    // The two halves of a special register's number are swapped in the instruction, so a number
    // below 32 lands at bit 16. Reading the link register, number 8, is 0x7c0802a6 with r0 as its
    // target.
    for (const uint32_t special : {1, 8, 9})
        for (const uint32_t code : {339, 467})
            forms.push_back({31u << 26 | special << 16 | code << 1, field_d});
    under(31, {23,  55,  87,  119, 151, 183, 215, 247, 279, 311, 343, 375, 407, 439,
               535, 567, 599, 631, 663, 695, 727, 759, 534, 790, 662, 918, 983},
          dab, kind::indexed);
    under(31, {1014, 54, 86, 246, 278, 758, 982}, field_a | field_b, kind::indexed);
    under(31, {597, 533, 725, 661}, dab, kind::string);
    under(31, {20}, dab, kind::reservation);

    // Both major opcodes share these extended opcodes, 59 rounding to single and 63 to double.
    // They differ in the estimate: 24 is the reciprocal under 59, and 26 the reciprocal square
    // root under 63.
    for (const uint32_t major : {59, 63}) {
        const kind how = major == 59 ? kind::single : kind::real;
        under(major, {18, 20, 21}, dab | record_bit, how);
        under(major, {25}, field_d | field_a | field_c | record_bit, how);
        under(major, {28, 29, 30, 31}, dab | field_c | record_bit, how);
        under(major, {22, major == 59 ? 24u : 26u}, field_d | field_b | record_bit, how);
    }
    under(63, {23}, dab | field_c | record_bit, kind::real);
    under(63, {12, 72, 40, 264, 136}, field_d | field_b | record_bit, kind::real);
    under(63, {14, 15}, field_d | field_b | record_bit, kind::to_integer);
    under(63, {0, 32}, target_field | field_a | field_b, kind::real);
    under(63, {583}, field_d | record_bit, kind::status);
    under(63, {38, 70}, field_d | record_bit, kind::status);
    under(63, {134}, target_field | 0xf000 | record_bit, kind::status);
    under(63, {711}, 0x01fe0000 | field_b | record_bit, kind::status);
    under(63, {64}, target_field | source_field, kind::status);
    return forms;
}

class reference_processor {
public:
    explicit reference_processor(int model)
    {
        uc_open(UC_ARCH_PPC, static_cast<uc_mode>(UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN), &engine_);
        uc_ctl_set_cpu_model(engine_, model);
        uc_mem_map(engine_, code_address, memory::page_size, UC_PROT_ALL);
        uc_mem_map(engine_, data_address, data_size, UC_PROT_ALL);
        uc_mem_map(engine_, helper_address, memory::page_size, UC_PROT_ALL);
        // The helper has a page to itself, so that running it leaves the code under test alone.
        // Its two instructions are entered separately, at offsets 0 and 4.
        constexpr byte mtxer_then_mfxer[] = {0x7c, 0x01, 0x03, 0xa6, 0x7c, 0x01, 0x02, 0xa6};
        uc_mem_write(engine_, helper_address, mtxer_then_mfxer, sizeof mtxer_then_mfxer);
    }
    ~reference_processor() { uc_close(engine_); }

    // Answers whether the code ran without an exception, other than for fetching from where it branched to.
    bool run(std::span<const byte> code, ExceptionContext& state, std::span<byte> data)
    {
        // This bit of the msr makes the floating-point unit available; without it each
        // floating-point instruction would end in an exception. The fpscr goes through a 32-bit
        // copy, which is what Unicorn transfers.
        uint32_t msr = 0x2000, fpscr = static_cast<uint32_t>(state.fpscr);
        uc_mem_write(engine_, code_address, code.data(), code.size());
        // Each case puts new code at the same address, and Unicorn would otherwise run its cached
        // translation of the code before.
        uc_ctl_remove_cache(engine_, uint64_t{code_address}, uint64_t{code_address + memory::page_size});
        uc_mem_write(engine_, data_address, data.data(), data.size());
        uc_reg_write(engine_, UC_PPC_REG_MSR, &msr);
        // This must come before the other registers are set, because it leaves the xer's value in
        // r0.
        move_xer(helper_address, state.xer);
        for_each_register(state, fpscr, uc_reg_write);

        // The count stops a branch that stays within the code, which the end address alone would
        // not: a branch to itself runs once.
        const uc_err result = uc_emu_start(engine_, code_address, code_address + code.size(), 0, code.size() / 4);

        // The registers and the pc are read before the xer, since fetching the xer overwrites r0
        // and moves the pc.
        for_each_register(state, fpscr, uc_reg_read);
        uc_reg_read(engine_, UC_PPC_REG_PC, &state.ip);
        move_xer(helper_address + 4, state.xer);
        uc_mem_read(engine_, data_address, data.data(), data.size());
        state.fpscr = fpscr;
        return result == UC_ERR_OK || result == UC_ERR_FETCH_UNMAPPED;
    }

private:
    static constexpr uint32_t helper_address = 0x20000;

    // Unicorn's own access to the xer misses the carry and overflow bits, so an instruction moves it through r0.
    void move_xer(uint32_t instruction_address, uint32_t& xer)
    {
        // One function serves both directions. At the first helper instruction r0 is copied to the
        // xer and comes back unchanged; at the second, r0 receives the xer and so does the
        // caller's variable.
        uc_reg_write(engine_, UC_PPC_REG_0, &xer);
        uc_emu_start(engine_, instruction_address, 0, 0, 1);
        uc_reg_read(engine_, UC_PPC_REG_0, &xer);
    }

    // Transfer is uc_reg_write or uc_reg_read, whose parameters match, so setting and reading back
    // cover the same registers. The xer and the pc are handled by run().
    template <typename Transfer>
    void for_each_register(ExceptionContext& state, uint32_t& fpscr, Transfer transfer)
    {
        for (int i = 0; i < 32; ++i) {
            transfer(engine_, UC_PPC_REG_0 + i, &state.gpr[i]);
            transfer(engine_, UC_PPC_REG_FPR0 + i, &state.fpr[i]);
        }
        transfer(engine_, UC_PPC_REG_CR, &state.cr);
        transfer(engine_, UC_PPC_REG_LR, &state.lr);
        transfer(engine_, UC_PPC_REG_CTR, &state.ctr);
        transfer(engine_, UC_PPC_REG_FPSCR, &fpscr);
    }

    uc_engine* engine_ = nullptr;
};

class processor_against_unicorn : public testing::Test {
protected:
    uint32_t integer()
    {
        constexpr uint32_t edges[] = {0, 1, 2, 31, 32, 33, 0x7fffffff, 0x80000000, 0x80000001, 0xffff, ~0u, ~1u};
        // A third of the values are edges. Half of the others are shifted right by up to 31, so
        // that small numbers turn up too: a shift by 28 leaves 0 to 15.
        return random_() % 3 ? random_() >> (random_() % 2 ? 0 : random_() % 32) : edges[random_() % std::size(edges)];
    }

    uint64_t real(bool single)
    {
        constexpr double edges[] = {0.0, -0.0, 1, -1, 0.5, 2.5, 2147483647.5, -2147483648.5, HUGE_VAL, -HUGE_VAL, NAN};
        // Dividing by 3 mostly gives a fraction without end, so that results need rounding. The
        // exponents from -50 to 9 spread the operands enough for some sums to lose the smaller
        // one.
        double value = std::ldexp(static_cast<std::int32_t>(random_()) / 3.0, static_cast<int>(random_() % 60) - 50);
        if (random_() % 4 == 0)
            value = edges[random_() % std::size(edges)];
        else if (random_() % 8 == 0)
            value = single ? std::bit_cast<float>(static_cast<uint32_t>(random_()))
                           : std::bit_cast<double>(uint64_t{random_()} << 32 | random_());
        // A register holds even a single in double format, so a single is rounded to float and
        // widened again.
        return std::bit_cast<uint64_t>(single ? double{static_cast<float>(value)} : value);
    }

    ExceptionContext random_state(kind how)
    {
        ExceptionContext state{.ip = code_address};
        for (int i = 0; i < 32; ++i) {
            state.gpr[i] = integer();
            // Single-precision arithmetic is defined only for operands that fit a single, so there
            // every register holds one. Other kinds get one in about a quarter of the registers.
            state.fpr[i] = real(how == kind::single || random_() % 4 == 0);
        }
        state.cr = random_();
        // Kept are the three flags and a byte count of at most 31 for the indexed string
        // instructions, which bounds how far they reach into the data.
        state.xer = random_() & 0xe000001f;
        state.lr = random_();
        state.ctr = integer();
        // Only the rounding mode is random; exception flags and enables start clear.
        state.fpscr = random_() % 4;
        return state;
    }

    // Points a storage instruction at the middle of the data, where a page ends. False for an invalid form.
    bool aim(instruction op, kind how, ExceptionContext& state)
    {
        // In these two the B field is a byte count, not a register, so nothing is added to the
        // base.
        const bool immediate_string = how == kind::string && (op.extended() == 597 || op.extended() == 725);
        const bool has_index = how != kind::displacement && how != kind::multiple && !immediate_string;
        // The address lies from 24 bytes before the boundary to 7 after it, so an access may end
        // before the boundary, cross it or start beyond it.
        uint32_t address = data_address + memory::page_size - 24 + random_() % 32;
        // These instructions need a word-aligned address.
        if (how == kind::reservation || how == kind::multiple)
            address &= ~3u;
        const uint32_t offset = has_index ? state.gpr[op.b()] : immediate_string ? 0 : op.signed_immediate();
        // The base is worked back from the address, modulo 2^32: with a displacement of -4 it is
        // the address plus 4.
        state.gpr[op.a()] = address - offset;

        // A string of 32 bytes fills eight registers from D on, going from r31 to r0; the test
        // also leaves out the one after them. With D = 30, r1 is at distance (1 - 30) % 32 = 3 and
        // counts as loaded.
        const auto is_loaded = [&](unsigned n) { return how == kind::string && (n - op.d()) % 32 <= 8; };
        // As a base, A = 0 means the number zero, not r0, and an A equal to B would have changed
        // the index when the base was set. The other conditions keep loaded registers apart from
        // those that form the address.
        return op.a() != 0 && op.a() != op.d() && !(has_index && op.a() == op.b()) &&
               !(how == kind::multiple && op.a() > op.d()) && !is_loaded(op.a()) && !(has_index && is_loaded(op.b()));
    }

    // False rejects the pair of instruction and state, and the caller draws both anew; the state
    // may have been altered by then.
    bool prepare(instruction op, kind how, ExceptionContext& state)
    {
        switch (how) {
        case kind::divide: // the result is left open where there is none
            // Besides zero, a divisor of -1 is avoided, because 0x80000000 / -1 does not fit the
            // result.
            return state.gpr[op.b()] != 0 && state.gpr[op.b()] != ~0u;
        case kind::displacement:
        case kind::indexed:
        case kind::string:
        case kind::multiple:
        case kind::reservation: return aim(op, how, state);
        case kind::real:
        case kind::single:
            // Unicorn negates a fused result before rounding it, and takes an estimate of 1/0 for no exception.
            if (op.short_extended() >= 30)
                state.fpscr &= 1;
            // The shift drops the sign, so that -0.0 is rejected as well as 0.0.
            return (op.short_extended() != 24 && op.short_extended() != 26) || state.fpr[op.b()] << 1 != 0;
        case kind::to_integer: // it also saturates a large positive number to the most negative integer
            // Written as a negation so that a NaN, for which the comparison is false, is still
            // tested.
            return !(std::bit_cast<double>(state.fpr[op.b()]) > 2147483647);
        default: return true;
        }
    }

    // The state comes by value: our processor gets a copy, then Unicorn runs on the original and
    // turns it into the expected result.
    void compare(std::span<const uint32_t> words, kind how, ExceptionContext expected)
    {
        const instruction op{words.front()};
        std::vector<byte> code(4 * words.size()), data(data_size), our_data(data_size);
        for (std::size_t i = 0; i < words.size(); ++i)
            store_u32(&code[4 * i], byte_order::big, words[i]);
        // The random bytes cover all that an aimed access can reach, which is at most 32 bytes
        // before the boundary and less than 192 after it. The rest stays zero, and a stray store
        // there would show in the final comparison.
        for (uint32_t i = memory::page_size - 64; i < memory::page_size + 192; ++i)
            data[i] = static_cast<byte>(random_());

        memory_.write(code_address, code);
        memory_.write(data_address, data);
        processor ours(memory_);
        ours.registers = expected;
        const bool we_completed = ours.run(static_cast<uint32_t>(words.size())) == TRAP_NONE;
        memory_.read(data_address, our_data);
        ExceptionContext& actual = ours.registers;

        const bool is_isel = op.primary() == 31 && op.short_extended() == 15;
        // Only the embedded model has isel. The call overwrites expected and data with Unicorn's
        // results, so both must have been copied to our side before it.
        ASSERT_EQ(we_completed, (is_isel ? embedded_ : desktop_).run(code, expected, data));
        // If both stopped with an exception, they agree, and the registers are not compared.
        if (!we_completed)
            return;
        overlook_differences(op, how, actual);
        overlook_differences(op, how, expected);
        ASSERT_EQ(actual.ip, expected.ip);
        ASSERT_EQ(actual.gpr, expected.gpr);
        ASSERT_EQ(actual.fpr, expected.fpr);
        ASSERT_EQ(actual.cr, expected.cr);
        ASSERT_EQ(actual.xer, expected.xer);
        ASSERT_EQ(actual.lr, expected.lr);
        ASSERT_EQ(actual.ctr, expected.ctr);
        ASSERT_EQ(actual.fpscr, expected.fpscr);
        ASSERT_EQ(our_data, data);
    }

    static void overlook_differences(instruction op, kind how, ExceptionContext& state)
    {
        constexpr uint32_t result_class = 0x1f000, denormal_or_nan = 0x10000, rounding_bits = 0x60000, non_ieee = 4;
        state.xer &= 0xe000007f;       // the rest is reserved
        if (how == kind::to_integer) { // the architecture leaves both open
            // The integer is in the lower half of the register; the upper half is undefined.
            state.fpr[op.d()] &= 0xffffffff;
            state.fpscr &= ~result_class;
        }

        // Unicorn classifies a single as a double, touches the class in fcmpo, and does not keep every bit it is given.
        if (how == kind::single || (how == kind::real && (op.extended() == 12 || op.extended() == 32)))
            state.fpscr &= ~denormal_or_nan;
        if (how == kind::status)
            state.fpscr &= ~(rounding_bits | non_ieee);
    }

    // The fixed seed gives the same cases in every run, so a failure can be repeated.
    std::mt19937 random_{1};
    memory memory_;
    reference_processor desktop_{UC_CPU_PPC32_7457A_V1_2};
    reference_processor embedded_{UC_CPU_PPC32_E500V2_V21};
};

TEST_F(processor_against_unicorn, every_instruction)
{
    memory_.map({code_address, memory::page_size}, may_execute);
    memory_.map({data_address, data_size}, may_write);
    for (const form& each : all_forms()) {
        // Only accepted cases count toward the 150, as prepare() may reject many draws of a form.
        for (int done = 0; done < 150;) {
            const instruction op{each.opcode | (static_cast<uint32_t>(random_()) & each.free_bits)};
            ExceptionContext state = random_state(each.kind);
            if (!prepare(op, each.kind, state))
                continue;

            // A reservation shows only in the conditional store after it, of some other register.
            std::vector<uint32_t> words{op.word};
            // The store keeps A and B, and so the address, and stores A: 0x7ca32028 is followed by
            // 0x7c63212d. If the load's target were B, it would change that address, so then the
            // load runs alone.
            if (each.kind == kind::reservation && op.d() != op.b())
                words.push_back((op.word & ~field_d & ~0x7ffu) | op.a() << 21 | 150 << 1 | 1);
            // Every other time the store runs without its load, to cover the case of no
            // reservation.
            if (each.kind == kind::reservation && words.size() == 2 && done % 2)
                words.erase(words.begin());

            SCOPED_TRACE(testing::Message()
                         << std::hex << "instruction " << words.front() << ", operands " << state.fpr[op.a()] << ' '
                         << state.fpr[op.b()] << ' ' << state.fpr[op.c()]);
            // A failed assertion only leaves compare(); this ends the test at the first
            // difference.
            ASSERT_NO_FATAL_FAILURE(compare(words, each.kind, state));
            ++done;
        }
    }
}

// Where Unicorn cannot be asked.
TEST(processor, rounds_and_saturates_as_the_architecture_says)
{
    constexpr uint32_t fctiwz_f0_f2 = 0xfc00101e, fnmadd_f0_f1_f1_f2 = 0xfc01107e, round_upward = 2;
    const auto result_of = [](uint32_t word, double f1, double f2) {
        memory space;
        space.map({code_address, 4}, may_execute);
        store_u32(space.locate(code_address, may_read), byte_order::big, word);
        processor cpu(space);
        cpu.registers = {.ip = code_address, .fpscr = round_upward};
        cpu.registers.fpr = {0, std::bit_cast<uint64_t>(f1), std::bit_cast<uint64_t>(f2)};
        cpu.run(1);
        return cpu.registers.fpr[0];
    };
    EXPECT_EQ(static_cast<uint32_t>(result_of(fctiwz_f0_f2, 0, 1e10)), 0x7fffffffu);
    // 1 * 1 + 1e-30 is rounded up to the next double after 1 and then negated. Negating first
    // would round up to -1 instead, so the result tells the two orders apart.
    EXPECT_EQ(std::bit_cast<double>(result_of(fnmadd_f0_f1_f1_f2, 1, 1e-30)), -std::nextafter(1.0, 2.0));
}

} // namespace
} // namespace kiv::platform
