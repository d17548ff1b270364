// Fetching one instruction and printing it.
#include "disassembler/disassembler.h"
#include "disassembler/opcodes.h"
#include "utility/format.h"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

// Decodes one PowerPC instruction at an address, prints it through the caller's disasm_info and
// returns how many bytes it took, or -1 when memory cannot be read. The entry points settle byte
// order and dialect, then ppc_print_insn fetches a word, finds its opcode row and lets an
// instruction_printer write the operands. A short instruction travels in the upper half of the
// word through fetch and lookup, and moves to the lower half only once its row is known.
constexpr int long_size = 4;
constexpr int short_size = 2;

class instruction_printer {
public:
    instruction_printer(disasm_info& info, ruk_vma address, uint32_t instruction, ppc_dialect dialect)
        : info(info), address(address), instruction(instruction), dialect(dialect)
    {}

    void print(const ppc_opcode& row);

private:
    // Dereferenced without a test, so a row may be printed only if each of its operands yields a
    // value for this instruction and dialect.
    int32_t value_of(const ppc_operand& operand) const { return *ppc_operand_value(operand, instruction, dialect); }
    void print_operand(const ppc_operand& operand);
    std::string operand_text(ppc_operand::kind shown, int32_t value) const;

    disasm_info& info;
    ruk_vma address;
    uint32_t instruction;
    ppc_dialect dialect;
};

void instruction_printer::print(const ppc_opcode& row)
{
    info.print(row.operands.empty() ? row.name : string_printf("%-7s ", row.name));
    // Optional operands appear all together or not at all: one that is not zero brings out the
    // zero ones too, so that each keeps its position.
    const bool show_optional = std::ranges::any_of(
        row.operands, [&](const ppc_operand& operand) { return operand.is_optional && value_of(operand) != 0; });

    const ppc_operand* previous = nullptr;
    for (const ppc_operand& operand : row.operands) {
        if (operand.shown == ppc_operand::kind::fake || (operand.is_optional && !show_optional))
            continue;
        // The operand after a displacement is its base register, as in "8(r1)". Skipped operands
        // never become `previous`, so the parentheses go round the next one shown.
        const bool is_base = previous && previous->is_displacement;
        if (previous)
            info.print(is_base ? "(" : ",");
        print_operand(operand);
        if (is_base)
            info.print(")");
        previous = &operand;
    }
}

void instruction_printer::print_operand(const ppc_operand& operand)
{
    const int32_t value = value_of(operand);
    // A negative value branches backwards: -8 at 0x1000 prints 0x00000ff8.
    if (operand.shown == ppc_operand::kind::relative)
        info.print_address(address + static_cast<ruk_vma>(value));
    else if (operand.shown == ppc_operand::kind::absolute)
        info.print_address(static_cast<ruk_vma>(value));
    else
        info.print(operand_text(operand.shown, value));
}

std::string instruction_printer::operand_text(ppc_operand::kind shown, int32_t value) const
{
    using enum ppc_operand::kind;
    constexpr const char* condition_names[] = {"lt", "gt", "eq", "so"};
    const bool names_conditions = dialect & (ppc_family::ppc | ppc_family::vle);
    // A gpr_or_zero of 0 matches no test here and reaches the last return, which prints a plain
    // "0" and not "r0".
    if (shown == gpr || (shown == gpr_or_zero && value != 0))
        return string_printf("r%d", value);
    if (shown == fpr)
        return string_printf("f%d", value);
    if (shown == vr)
        return string_printf("v%d", value);
    if (shown == vsr)
        return string_printf("vs%d", value);
    if (shown == cr_field && names_conditions)
        return string_printf("cr%d", value);
    // Each condition field has four bits: 6 gives "4*cr1+eq", while 2 lies in field 0 and gives
    // just "eq".
    if (shown == cr_bit && names_conditions)
        return (value >= 4 ? string_printf("4*cr%d+", value / 4) : "") + condition_names[value % 4];
    return string_printf("%d", value);
}

// A short instruction may be the last thing in readable memory. Returns 0 or the reader's error number.
int fetch(ruk_vma address, disasm_info& info, byte_order order, ppc_dialect dialect, uint32_t& word)
{
    std::array<byte, long_size> bytes{};
    const int error = info.read_memory(address, bytes);
    word = load_u32(bytes.data(), order);
    if (error == 0 || !(dialect & ppc_family::vle))
        return error;

    if (const int short_error = info.read_memory(address, std::span(bytes).first(short_size)))
        return short_error;
    word = uint32_t{load_u16(bytes.data(), order)} << 16;
    const ppc_opcode* row = ppc_vle_lookup(word);
    // The two bytes may be the first half of a long instruction, which cannot be printed, so the
    // error of the four-byte read stands.
    return row && row->is_short() ? 0 : error;
}

} // namespace

int ppc_print_insn(ruk_vma address, disasm_info& info, byte_order order, ppc_dialect dialect)
{
    uint32_t word = 0;
    if (const int error = fetch(address, info, order, dialect, word)) {
        info.memory_error(error, address);
        return -1;
    }

    const ppc_opcode* row = dialect & ppc_family::vle ? ppc_vle_lookup(word) : nullptr;
    if (!row)
        row = ppc_opcode_lookup(word, dialect);
    if (!row && (dialect & ppc_family::any)) {
        // The dialect itself is widened, not just the lookup, because the printer extracts
        // operands with it too.
        dialect = ppc_family::every_family;
        row = ppc_opcode_lookup(word, dialect);
    }
    if (!row) {
        info.print(string_printf(".long 0x%lx", word));
        return long_size;
    }
    instruction_printer(info, address, row->is_short() ? word >> 16 : word, dialect).print(*row);
    return row->is_short() ? short_size : long_size;
}

int ppc_print_insn_big(ruk_vma address, disasm_info& info)
{
    return ppc_print_insn(address, info, byte_order::big, ppc_dialect_for_section(info));
}

int ppc_print_insn_little(ruk_vma address, disasm_info& info)
{
    return ppc_print_insn(address, info, byte_order::little, ppc_dialect_for_section(info));
}

int ppc_print_insn_power(ruk_vma address, disasm_info& info)
{
    return ppc_print_insn(address, info, byte_order::big, ppc_family::power);
}

int disasm_info::read_memory(ruk_vma address, std::span<byte> bytes)
{
    // The request must fit whole: with 6 bytes at 0x100, four bytes at 0x104 fail (4 + 4 > 6), and
    // fetch can then try two.
    if (address < buffer_address || address - buffer_address + bytes.size() > buffer.size())
        return disasm_io_error;
    std::ranges::copy(buffer.subspan(address - buffer_address, bytes.size()), bytes.begin());
    return 0;
}

void disasm_info::memory_error(int error, ruk_vma address)
{
    print(error == disasm_io_error ? string_printf("Address 0x%08lx is out of bounds.\n", address)
                                   : string_printf("Unknown error %d\n", error));
}

void disasm_info::print_address(ruk_vma address)
{
    print(string_printf("0x%08lx", address));
}

} // namespace kiv
