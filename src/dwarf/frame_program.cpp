// The interpreter of call-frame instructions.
#include "dwarf/frame_program.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/diagnostics.h"
#include "dwarf/expression.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"

#include <algorithm>
#include <climits>

namespace kiv {
namespace {

// Three instructions are told by their top two bits, and have an operand in the others.
constexpr unsigned packed_opcode_bits = 0xc0, packed_operand_bits = 0x3f;

std::span<const byte> read_expression(byte_cursor& in)
{
    return dwarf_read_bytes(in, dwarf_read_uleb128(in));
}

int read_plain_register(byte_cursor& in)
{
    // A number too large for an int becomes INT_MAX instead of turning into some lower register.
    return static_cast<int>(std::min<ulongest>(dwarf_read_uleb128(in), INT_MAX));
}

} // namespace

cfi_reg_rule cfi_rule_set::rule_of(int dwarf_reg) const
{
    // The columns are in ascending order with one for each register, which set_rule maintains. A
    // register without a column gets a default rule, not an error.
    const auto found = std::ranges::lower_bound(columns, dwarf_reg, {}, &column::dwarf_reg);
    return found != columns.end() && found->dwarf_reg == dwarf_reg ? found->rule : cfi_reg_rule{};
}

void cfi_rule_set::set_rule(int dwarf_reg, const cfi_reg_rule& rule)
{
    const auto place = std::ranges::lower_bound(columns, dwarf_reg, {}, &column::dwarf_reg);
    if (place != columns.end() && place->dwarf_reg == dwarf_reg)
        place->rule = rule;
    else
        columns.insert(place, {dwarf_reg, rule});
}

cfi_state::cfi_state(const dwarf2_fde& fde, kivarch* arch, core_addr target_pc)
    : fde_(fde), cie_(*fde.cie), arch_(arch), fde_instructions_(fde.instructions),
      pc_(fde.initial_location + fde.text_offset())
{
    // This comes before any instruction is run, because the flags that it sets decide how CFA
    // offsets are read.
    note_producer_quirks();
    // A copy, since a CIE may be shared by many FDEs and its own cursor must stay at the first
    // instruction.
    byte_cursor in = cie_.instructions;
    run(in, target_pc);
    // The rules that the CIE leaves are those that DW_CFA_restore goes back to. States it
    // remembered without restoring are dropped, so a later DW_CFA_restore_state cannot reach them.
    initial_ = rules_;
    remembered_.clear();
}

// ARM's compilers misread the standard, and then mended that in two steps.
void cfi_state::note_producer_quirks()
{
    const symtab* table = find_pc_symtab(pc_);
    if (!table || !producer_is_realview(table->producer))
        return;
    const bool is_mended = cie_.augmentation.starts_with("armcc") && cie_.augmentation.find('+') != std::string::npos;
    // Version 1 has both quirks. Version 3 has only the reversed offsets, and not even those if
    // its augmentation starts with "armcc" and contains a plus sign. Version 4 has neither.
    cfa_offsets_factored_ = cie_.version == 1;
    cfa_offsets_reversed_ = cie_.version == 1 || (cie_.version == 3 && !is_mended);
}

longest cfi_state::cfa_displacement() const
{
    // With both quirks, an operand of 4 and a data alignment factor of -4 are stored as -16 and
    // given here as 16. The negation is unsigned because the lowest number has no positive
    // counterpart.
    return cfa_offsets_reversed_ ? static_cast<longest>(-static_cast<ulongest>(rules_.cfa_offset)) : rules_.cfa_offset;
}

int cfi_state::read_register(byte_cursor& in) const
{
    return dwarf2_frame_adjust_regnum(cie_, dwarf_read_uleb128(in));
}

longest cfi_state::factored(ulongest offset) const
{
    // Unsigned multiplication wraps where signed overflow would be undefined, and signed operands
    // still come out right: -2 times a factor of -8 gives 16.
    return static_cast<longest>(offset * static_cast<ulongest>(cie_.data_alignment_factor));
}

// Each family of instructions answers whether the instruction was one of its own.
void cfi_state::run(byte_cursor& in, core_addr limit)
{
    // The run stops once an advance has passed the limit, so the rules left are those in force at
    // it. With advances to 0x1004 and then 0x1008, a limit of 0x1004 or 0x1006 takes in what
    // follows the first but not the second.
    while (!in.at_end() && pc_ <= limit) {
        const unsigned opcode = in.u8();
        // A family that answers false has not moved the cursor, so the next one still finds the
        // operands in place.
        if (!execute_advance(opcode, in) && !execute_register_rule(opcode, in) && !execute_cfa_rule(opcode, in) &&
            !execute_other(opcode, in))
            throw_formatted_error("Unknown CFI encountered.");
    }
}

bool cfi_state::execute_advance(unsigned opcode, byte_cursor& in)
{
    const auto advance = [&](ulongest delta) { pc_ += static_cast<core_addr>(delta * cie_.code_alignment_factor); };
    // With a code alignment factor of 4, the byte 0x43 advances by 3 * 4 = 12. The forms
    // DW_CFA_advance_loc1, 2 and 4 shift 1 by 0, 1 and 2, for operands of 1, 2 and 4 bytes.
    if ((opcode & packed_opcode_bits) == DW_CFA_advance_loc)
        advance(opcode & packed_operand_bits);
    else if (opcode >= DW_CFA_advance_loc1 && opcode <= DW_CFA_advance_loc4)
        advance(dwarf_read_unsigned(in, std::size_t{1} << (opcode - DW_CFA_advance_loc1)));
    else if (opcode == DW_CFA_set_loc)
        pc_ = read_encoded_value(in, cie_, cie_.encoding, fde_.initial_location) + fde_.text_offset();
    else
        return false;
    return true;
}

bool cfi_state::execute_cfa_rule(unsigned opcode, byte_cursor& in)
{
    // The offset is left as it was, which is what DW_CFA_def_cfa_register needs. Any earlier
    // expression rule ends here.
    const auto set_register = [&](int dwarf_reg) {
        rules_.cfa_rule = CFA_RULE_REG_OFFSET;
        rules_.cfa_reg = dwarf_reg;
    };

    switch (opcode) {
    case DW_CFA_def_cfa: set_register(read_plain_register(in)); [[fallthrough]];
    case DW_CFA_def_cfa_offset: {
        // The offset is taken as it stands unless the producer's quirk applies, while the _sf
        // forms below are factored in every case.
        const ulongest offset = dwarf_read_uleb128(in);
        rules_.cfa_offset = cfa_offsets_factored_ ? factored(offset) : static_cast<longest>(offset);
        break;
    }
    case DW_CFA_def_cfa_sf: set_register(read_register(in)); [[fallthrough]];
    case DW_CFA_def_cfa_offset_sf: rules_.cfa_offset = factored(dwarf_read_sleb128(in)); break;
    case DW_CFA_def_cfa_register: set_register(read_register(in)); break;
    case DW_CFA_def_cfa_expression:
        rules_.cfa_rule = CFA_RULE_EXPRESSION;
        rules_.cfa_expression = read_expression(in);
        break;
    default: return false;
    }
    return true;
}

bool cfi_state::execute_register_rule(unsigned opcode, byte_cursor& in)
{
    // The register is an argument, so it has been read by the time read_rule takes the operands
    // that follow it.
    const auto set_rule = [&](int dwarf_reg, unsigned form) { rules_.set_rule(dwarf_reg, read_rule(form, in)); };
    const auto packed_register = [&] { return dwarf2_frame_adjust_regnum(cie_, opcode & packed_operand_bits); };

    // The byte 0x85 is DW_CFA_offset for register 5, and is handled as DW_CFA_offset_extended with
    // its register already known. The packed advance does not get here, because run offers it to
    // execute_advance first.
    switch (opcode & packed_opcode_bits ? opcode & packed_opcode_bits : opcode) {
    case DW_CFA_offset: set_rule(packed_register(), DW_CFA_offset_extended); break;
    case DW_CFA_restore: restore_rule(packed_register()); break;
    case DW_CFA_restore_extended: restore_rule(read_register(in)); break;
    case DW_CFA_offset_extended:
    case DW_CFA_offset_extended_sf:
    case DW_CFA_GNU_negative_offset_extended:
    case DW_CFA_undefined:
    case DW_CFA_same_value:
    case DW_CFA_register:
    case DW_CFA_expression: set_rule(read_register(in), opcode); break;
    case DW_CFA_val_offset:
    case DW_CFA_val_offset_sf:
    case DW_CFA_val_expression: set_rule(read_plain_register(in), opcode); break;
    default: return false;
    }
    return true;
}

// The operands that follow the register.
cfi_reg_rule cfi_state::read_rule(unsigned opcode, byte_cursor& in) const
{
    // Of the forms that execute_register_rule passes on, only DW_CFA_undefined falls to the
    // default.
    switch (opcode) {
    case DW_CFA_offset_extended: return {CFI_RULE_SAVED_OFFSET, factored(dwarf_read_uleb128(in))};
    case DW_CFA_offset_extended_sf: return {CFI_RULE_SAVED_OFFSET, factored(dwarf_read_sleb128(in))};
    // An operand of 2 with a factor of -8 gives 16 here, where DW_CFA_offset_extended would give
    // -16.
    case DW_CFA_GNU_negative_offset_extended: return {CFI_RULE_SAVED_OFFSET, factored(-dwarf_read_uleb128(in))};
    case DW_CFA_val_offset: return {CFI_RULE_VAL_OFFSET, factored(dwarf_read_uleb128(in))};
    case DW_CFA_val_offset_sf: return {CFI_RULE_VAL_OFFSET, factored(dwarf_read_sleb128(in))};
    case DW_CFA_register: return {.kind = CFI_RULE_SAVED_REG, .reg = read_register(in)};
    case DW_CFA_expression: return {.kind = CFI_RULE_SAVED_EXP, .expression = read_expression(in)};
    case DW_CFA_val_expression: return {.kind = CFI_RULE_VAL_EXP, .expression = read_expression(in)};
    case DW_CFA_same_value: return {CFI_RULE_SAME_VALUE};
    default: return {CFI_RULE_UNDEFINED};
    }
}

void cfi_state::restore_rule(int dwarf_reg)
{
    // While the CIE's own instructions run, initial_ is still empty, so a restore among them finds
    // only the default rule.
    const cfi_reg_rule rule = initial_.rule_of(dwarf_reg);
    rules_.set_rule(dwarf_reg, rule);
    if (rule.kind != CFI_RULE_UNSPECIFIED)
        return;
    // A column that is no register of the architecture is named by its own number.
    const std::optional<int> regnum = dwarf_reg_to_regnum(arch_, dwarf_reg);
    const std::string name = regnum ? register_name_or_number(arch_, *regnum) : std::to_string(dwarf_reg);
    complaint("incomplete CFI data; DW_CFA_restore unspecified\nregister %s (#%d) at 0x%x", name.c_str(),
              regnum.value_or(-1), pc_);
}

bool cfi_state::execute_other(unsigned opcode, byte_cursor& in)
{
    switch (opcode) {
    case DW_CFA_nop: break;
    // The operand is read only to step over it.
    case DW_CFA_GNU_args_size: dwarf_read_uleb128(in); break;
    case DW_CFA_GNU_window_save: save_register_window(); break;
    // The copy holds the CFA rule as well as the registers' rules, so a restore brings back both.
    // States nest, and the latest is restored first.
    case DW_CFA_remember_state: remembered_.push_back(rules_); break;
    case DW_CFA_restore_state:
        // With nothing remembered, the current rules stay in force and the run goes on.
        if (remembered_.empty()) {
            complaint("bad CFI data; mismatched DW_CFA_restore_state at %s", format_target_address(arch_, pc_));
        } else {
            rules_ = std::move(remembered_.back());
            remembered_.pop_back();
        }
        break;
    default: return false;
    }
    return true;
}

// For processors with register windows: the caller's outputs are our inputs, and its other registers are on the stack.
void cfi_state::save_register_window()
{
    // The caller's registers 8 to 15 are found in this frame's 24 to 31.
    for (int output = 8; output < 16; ++output)
        rules_.set_rule(output, {.kind = CFI_RULE_SAVED_REG, .reg = output + 16});
    // The slots follow each other in register order: with registers of 8 bytes, 16 is at offset 0,
    // 17 at 8 and 31 at 120.
    for (int saved = 16; saved < 32; ++saved)
        rules_.set_rule(saved, {CFI_RULE_SAVED_OFFSET, (saved - 16) * register_size(arch_, 0)});
}

} // namespace kiv
