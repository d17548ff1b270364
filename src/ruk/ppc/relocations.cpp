// The relocation kinds of PowerPC ELF, by type, by generic code and by name.
#include "ruk/elf/symbols.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "utility/text.h"

#include <array>

namespace kiv {

namespace {

// The instruction that takes the low half sign-extends it, so the high half has to make up for a borrow.
ruk_reloc_status ppc_elf_ha16_reloc(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    // When the output keeps its relocations, the field is left for the final link. Only the
    // entry's address moves, from the input section to its place in the output section.
    if (context.output_file) {
        entry.address += context.input_section->output_offset;
        return ruk_reloc_status::ok;
    }
    if (entry.address > ruk_section_limit(context.file, context.input_section))
        return ruk_reloc_status::out_of_range;
    // Take a final value of 0x12348000: its low half is added as -0x8000, so the high half must be
    // 0x1235. Raising the addend by 0x10000 gives 0x12358000, whose upper 16 bits are just that.
    if (ruk_final_reloc_value(entry, context.input_section) & 0x8000)
        entry.addend += 0x10000;
    // Nothing has been stored in the section yet; this result leaves the actual patching, with the
    // adjusted addend, to the caller.
    return ruk_reloc_status::go_on;
}

// Thread-local storage takes a real link to lay out.
ruk_reloc_status ppc_elf_unsupported_reloc(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    // Relocatable output merely carries the relocation along, which needs no thread-local layout,
    // so the generic handling will do.
    if (context.output_file)
        return ruk_elf_generic_reloc(entry, context);
    context.error_message = string_printf("generic linker can't handle %s", entry.howto->name);
    return ruk_reloc_status::dangerous;
}

// The words of the table.
constexpr auto generic = ruk_elf_generic_reloc;
constexpr auto ha16 = ppc_elf_ha16_reloc;
constexpr auto unsupported = ppc_elf_unsupported_reloc;
constexpr bool zero = false;
constexpr bool pc = true;

// Ties a howto to its generic code, so that one table serves the lookups by type, code and name.
struct kind {
    ruk_reloc_howto howto;
    ruk_reloc_code code;
};

// Each row of relocations.def becomes one element through the macro. The row's id is turned into
// the howto's name, so its spelling is what ppc_elf_reloc_name_lookup matches, and `base` fills
// both PC-relative fields. Row order matters where two rows share a code, as the first one is
// found.
constexpr kind ppc_elf_howto_list[] = {
#define PPC_RELOC(number, id, shift, field, bits, base, position, check, function, mask, code)                         \
    {{.type = number,                                                                                                  \
      .right_shift = shift,                                                                                            \
      .size = ruk_reloc_size::field,                                                                                   \
      .bit_size = bits,                                                                                                \
      .pc_relative = base,                                                                                             \
      .bit_position = position,                                                                                        \
      .overflow = ruk_overflow_kind::check,                                                                            \
      .special_function = function,                                                                                    \
      .name = #id,                                                                                                     \
      .destination_mask = mask,                                                                                        \
      .pc_relative_offset = base},                                                                                     \
     RUK_RELOC_##code},
#include "ruk/ppc/relocations.def"
#undef PPC_RELOC
};

// Built at compile time, so a row with a type of 256 or more would fail to compile instead of
// writing past the array.
constexpr auto ppc_elf_howto_index = [] {
    // An ELF32 relocation type is eight bits wide, hence 256 slots. Types without a row stay null,
    // which ppc_elf_info_to_howto reports as invalid.
    std::array<const ruk_reloc_howto*, 256> index{};
    for (const kind& row : ppc_elf_howto_list)
        index[row.howto.type] = &row.howto;
    return index;
}();

} // namespace

const ruk_reloc_howto* ppc_elf_info_to_howto(ruk_file* file, const ruk_elf_rel& record)
{
    if (const ruk_reloc_howto* howto = ppc_elf_howto_index[record.type()])
        return howto;
    ruk_file_error(file, "invalid relocation type %d", record.type());
    ruk_set_error(ruk_error_type::bad_value);
    // The caller gets the entry for R_PPC_NONE in place of a null pointer, so the failure shows in
    // the error that was set and not in the result.
    return ppc_elf_howto_index[R_PPC_NONE];
}

const ruk_reloc_howto* ppc_elf_reloc_type_lookup(ruk_file*, ruk_reloc_code code)
{
    // A constructor table entry is an ordinary 32-bit address here, so it shares that relocation's
    // howto.
    if (code == RUK_RELOC_CTOR)
        code = RUK_RELOC_32;
    // The test for RUK_RELOC_UNUSED keeps a request for that code from matching a row that merely
    // has no generic code.
    for (const kind& row : ppc_elf_howto_list)
        if (row.code == code && code != RUK_RELOC_UNUSED)
            return &row.howto;
    return nullptr;
}

const ruk_reloc_howto* ppc_elf_reloc_name_lookup(ruk_file*, std::string_view name)
{
    for (const kind& row : ppc_elf_howto_list)
        if (equal_ignoring_case(row.howto.name, name))
            return &row.howto;
    return nullptr;
}

// Sorts dynamic relocations into the classes of the generic ELF code; a type not listed is normal.
ruk_elf_reloc_class ppc_elf_reloc_type_class(const ruk_elf_rel& record)
{
    switch (record.type()) {
    case R_PPC_RELATIVE: return ruk_elf_reloc_class::relative;
    case R_PPC_ADDR24:
    case R_PPC_REL24:
    case R_PPC_JMP_SLOT: return ruk_elf_reloc_class::plt;
    case R_PPC_COPY: return ruk_elf_reloc_class::copy;
    default: return ruk_elf_reloc_class::normal;
    }
}

bool ppc_elf_is_branch_reloc(uint32_t type)
{
    // The range leans on the ABI's numbering, where ADDR14 to REL14_BRNTAKEN are 7 to 13, with
    // REL24 among them as 10. ADDR24 is 2 and lies outside, so it is tested by itself, as are the
    // last two.
    return type == R_PPC_ADDR24 || (type >= R_PPC_ADDR14 && type <= R_PPC_REL14_BRNTAKEN) || type == R_PPC_PLTREL24 ||
           type == R_PPC_LOCAL24PC;
}

} // namespace kiv
