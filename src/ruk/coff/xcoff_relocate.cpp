// Relocating one input csect of an XCOFF link: the value each relocation's symbol has in the output, the
// computation of each relocation type (TOC-relative words, and calls, whose following instruction is rewritten to
// suit where the callee lives), the overflow checks, and the merge into the contents.
#include "ruk/coff/xcoff_link.h"

#include "ruk/report.h"

namespace kiv {

namespace {

// The howto that a relocation's size byte describes; the computations adjust it.
struct reloc_shape {
    unsigned bits = 32;
    bool wide = true; // a 32-bit field, else 16
    bool pc_relative = false;
    ruk_overflow_kind overflow = ruk_overflow_kind::bit_field;
    uint32_t source_mask = 0, destination_mask = 0;

    // The low five bits of the size byte hold the field's length less one, and the top bit asks
    // for signed checking. 0x8f gives 16 bits, a halfword and masks of 0xffff; 0x19 gives 26 bits
    // in a 32-bit word, bit-field checking and masks of 0x3ffffff. The members are initialised in
    // declaration order, so bits has to stay first.
    explicit reloc_shape(uint8_t size_byte)
        : bits((size_byte & 0x1f) + 1u), wide(bits > 16),
          overflow(size_byte & 0x80 ? ruk_overflow_kind::is_signed : ruk_overflow_kind::bit_field),
          source_mask(field_mask()), destination_mask(field_mask())
    {}
    uint32_t field_mask() const { return bits >= 32 ? 0xffffffffu : (1u << bits) - 1; }
    // For instruction fields whose two lowest bits are not part of the address: 0x3ffffff becomes
    // 0x3fffffc, so the merge neither adds those bits in nor overwrites them.
    void drop_low_bits()
    {
        source_mask &= ~3u;
        destination_mask = source_mask;
    }
};

// Everything one computation looks at.
struct reloc_job {
    ruk_file* output;
    ruk_link_info& link;
    ruk_file* input;
    ruk_section* section;
    std::span<byte> contents;
    const coff_internal_reloc& reloc;
    const coff_internal_symbol* symbol; // none for index -1
    xcoff_link_entry* entry;
    // A reference, so that what a computation changes here reaches the overflow check and the
    // merge that follow it.
    reloc_shape& shape;
    ruk_vma value;
    // Minus the symbol's input value, or 0 without a symbol. The addend proper is still in the
    // section contents, and the merge adds it from there.
    ruk_vma addend;
};

// The sum is the distance that the symbol has moved, since the field already holds an input
// address. A symbol that goes from 0x120 to 0x520 gives 0x400, and a field of 0x124 becomes 0x524.
bool xcoff_reloc_calc_pos(reloc_job& job, ruk_vma& result)
{
    result = job.value + job.addend;
    return true;
}

// The negation of R_POS.
bool xcoff_reloc_calc_neg(reloc_job& job, ruk_vma& result)
{
    result = -(job.value + job.addend);
    return true;
}

// The field already allows for the section's input position, so the result is the symbol's
// movement less the section's own: 0 when both move by 0x400.
bool xcoff_reloc_calc_rel(reloc_job& job, ruk_vma& result)
{
    job.shape.pc_relative = true;
    result = job.value + job.addend + job.section->vma - xcoff_output_address(job.section);
    return true;
}

bool xcoff_reloc_calc_crel(reloc_job& job, ruk_vma& result)
{
    xcoff_reloc_calc_rel(job, result);
    job.shape.drop_low_bits();
    return true;
}

bool xcoff_reloc_calc_ba(reloc_job& job, ruk_vma& result)
{
    result = job.value + job.addend;
    job.shape.drop_low_bits();
    return true;
}

// The result is the symbol's output distance from the TOC anchor less its input distance, which
// the field already holds. An entry 0x10 from the input's anchor and 0x30 from the output's gives
// 0x20.
bool xcoff_reloc_calc_toc(reloc_job& job, ruk_vma& result)
{
    if (!job.symbol)
        return false;
    ruk_vma value = job.value;
    // A global of a class other than XMC_TD is reached through its TOC entry, so the address of
    // that entry replaces the symbol's own.
    if (job.entry && job.entry->mapping_class != XMC_TD) {
        if (job.entry->flags & XLF_OWN_TOC_ENTRY) {
            RUK_ASSERT(false);
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (!job.entry->toc_section) {
            ruk_error_handler("%s: TOC reloc at 0x%x to symbol `%s' with no TOC entry", ruk_display_name(job.input),
                              job.reloc.address, std::string(job.entry->string));
            return ruk_fail(ruk_error_type::bad_value);
        }
        value = xcoff_output_address(job.entry->toc_section);
    }
    result = (value - xcoff_data(job.output)->toc) - (job.symbol->value - xcoff_data(job.input)->toc);
    return true;
}

// A call through glue must restore the caller's TOC pointer behind it; a call that stays inside the module needs
// no restoring.
bool xcoff_reloc_calc_br(reloc_job& job, ruk_vma& result)
{
    if (!job.symbol)
        return false;
    xcoff_link_entry* entry = job.entry;
    const ruk_vma offset = job.reloc.address - job.section->vma;
    const bool defined = entry && entry->is_defined();
    // The next instruction is looked at only if all of it lies inside the section. The sum is
    // taken in 64 bits so that a huge offset cannot wrap round and pass.
    if (defined && uint64_t(offset) + 8 <= job.section->size) {
        byte* next = &job.contents[offset + 4];
        const uint32_t following = load_u32(next, byte_order::big);
        // Both rewrites go by exact match. Behind a call through glue or "._ptrgl", one of three
        // placeholders becomes 0x80410014, which restores the TOC pointer; behind another defined
        // callee, that instruction becomes 0x60000000. Anything else in that position stays as it
        // is.
        if (entry->mapping_class == XMC_GL || entry->string == "._ptrgl") {
            if (following == 0x4def7b82 || following == 0x4ffffb82 || following == 0x60000000)
                store_u32(next, byte_order::big, 0x80410014);
        } else if (following == 0x80410014) {
            store_u32(next, byte_order::big, 0x60000000);
        }
    }
    if (entry && entry->is_undefined())
        job.shape.overflow = ruk_overflow_kind::none;
    // The field is relative to the call's input address, so adding that address turns the sum into
    // an absolute target.
    result = job.value + job.addend + job.reloc.address;
    job.shape.drop_low_bits();
    // For a callee in the absolute section, the 0x2 bit makes the branch take its field as an
    // address. It is stored before the caller loads the field, and the narrowed destination mask
    // then carries it through the merge.
    if (defined && entry->section == ruk_absolute_section() && uint64_t(offset) + 4 <= job.section->size) {
        byte* branch = &job.contents[offset];
        store_u32(branch, byte_order::big, load_u32(branch, byte_order::big) | 0x2);
        job.shape.pc_relative = false;
        job.shape.overflow = ruk_overflow_kind::bit_field;
    } else {
        job.shape.pc_relative = true;
        // For a call that moves from 0x100 to 0x500 and a callee that moves from 0x200 to 0x700,
        // this leaves 0x500 + 0x100 - 0x500 = 0x100. The field goes from 0x100 to 0x200, the new
        // distance.
        result -= xcoff_output_address(job.section) + offset;
    }
    return true;
}

// The result keeps the caller's 0, so the merge puts the same bits back.
bool xcoff_reloc_calc_none(reloc_job&, ruk_vma&)
{
    return true;
}

bool xcoff_reloc_unsupported(reloc_job& job, ruk_vma&)
{
    ruk_error_handler("%s: unsupported relocation type 0x%02x", ruk_display_name(job.input), int(job.reloc.type));
    return ruk_fail(ruk_error_type::bad_value);
}

using calculation = bool (*)(reloc_job&, ruk_vma&);
// Indexed by the relocation type itself, so an entry's position matters; the caller checks the
// type against the table's size first.
constexpr calculation xcoff_reloc_calc_table[0x1c] = {
    xcoff_reloc_calc_pos,    xcoff_reloc_calc_neg,    xcoff_reloc_calc_rel,    xcoff_reloc_calc_toc,
    xcoff_reloc_unsupported, xcoff_reloc_calc_toc,    xcoff_reloc_calc_toc,    xcoff_reloc_unsupported,
    xcoff_reloc_calc_ba,     xcoff_reloc_unsupported, xcoff_reloc_calc_br,     xcoff_reloc_unsupported,
    xcoff_reloc_calc_pos,    xcoff_reloc_calc_pos,    xcoff_reloc_unsupported, xcoff_reloc_calc_none,
    xcoff_reloc_unsupported, xcoff_reloc_unsupported, xcoff_reloc_calc_toc,    xcoff_reloc_calc_toc,
    xcoff_reloc_unsupported, xcoff_reloc_unsupported, xcoff_reloc_calc_ba,     xcoff_reloc_calc_crel,
    xcoff_reloc_calc_ba,     xcoff_reloc_calc_ba,     xcoff_reloc_calc_br,     xcoff_reloc_calc_ba,
};

// The overflow checks; A is the computed value, B the addend that the field holds.
constexpr uint32_t address_mask = 0xffffffff;

// A, B and their sum must each fit. In 16 bits, 0xfff0 and 0x20 fit singly, but their sum 0x10010
// overflows.
bool xcoff_overflow_unsigned(const reloc_shape& shape, uint32_t a, uint32_t b)
{
    const uint32_t field = shape.field_mask();
    a &= address_mask;
    b &= address_mask;
    const uint32_t sum = (a + b) & address_mask;
    return ((a | b | sum) & ~field) != 0;
}

// The addition overflows when A and B have the same sign and the sum has the other: in 16 bits,
// 0x7ff0 + 0x20 gives 0x8010, a negative result from two positives.
bool xcoff_overflow_signed(const reloc_shape& shape, uint32_t a, uint32_t b)
{
    const uint32_t field = shape.field_mask();
    const uint32_t sign_mask = ~(field >> 1);
    a &= address_mask;
    // The bits from the field's sign bit upwards must be all clear or all set, or A alone is out
    // of range. For 16 bits, 0xffff8000 passes and 0x8000 does not.
    if ((a & sign_mask) != 0 && (a & sign_mask) != (sign_mask & address_mask))
        return true;
    // The top bit of the source mask is B's sign. The exclusive-or and the subtraction extend it
    // to 32 bits, so 0xfffc under a mask of 0xffff becomes -4.
    const uint32_t source_top = shape.source_mask & ~(shape.source_mask >> 1);
    b = ((b ^ source_top) - source_top) & address_mask;
    const uint32_t sum = a + b;
    const uint32_t sign = field & ~(field >> 1);
    return ((a ^ b) & sign) == 0 && ((a ^ sum) & sign) != 0;
}

bool xcoff_overflow_bitfield(const reloc_shape& shape, uint32_t a, uint32_t b)
{
    const uint32_t field = shape.field_mask();
    const uint32_t sign = field & ~(field >> 1);
    if (a & ~field) {
        // A negative value that sign-extends from the field fits.
        if ((a | (sign - 1)) != address_mask)
            return true;
        a &= field;
    }
    if (shape.bits >= 32)
        return false;
    // Going beyond the field counts only if A and B agree in sign and the sum does not. In 16
    // bits, 0x8000 + 0x8000 overflows, while 0xfffe + 4 gives 0x10002 and passes as -2 + 4.
    const uint32_t sum = a + b;
    return (sum < a || (sum & ~field) != 0) && ((a ^ b) & sign) == 0 && ((a ^ sum) & sign) != 0;
}

bool xcoff_overflow_none(const reloc_shape&, uint32_t, uint32_t)
{
    return false;
}

// By the howto's overflow kind.
using overflow_check = bool (*)(const reloc_shape&, uint32_t, uint32_t);
constexpr overflow_check xcoff_overflow_table[] = {xcoff_overflow_none, xcoff_overflow_bitfield, xcoff_overflow_signed,
                                                   xcoff_overflow_unsigned};

bool is_ignored(ruk_unresolved_policy policy)
{
    return policy == ruk_unresolved_policy::ignore;
}

// What a global symbol comes to in the output. One that stays undefined is reported when the link asks for it, and
// is 0 where the loader or a later link gives it its value.
bool entry_value(ruk_link_info& link, ruk_file* input, ruk_section* section, const coff_internal_reloc& reloc,
                 const xcoff_link_entry& entry, ruk_vma& value)
{
    const ruk_unresolved_policy policy = link.unresolved_in_objects;
    if (!is_ignored(policy) && (entry.flags & XLF_WAS_UNDEFINED) &&
        !link.link_callbacks->report_undefined_symbol(entry.string, {input, section, reloc.address - section->vma},
                                                      policy != ruk_unresolved_policy::warn))
        return false;
    if (entry.is_defined()) {
        value = entry.value + xcoff_output_address(entry.section);
    } else if (entry.type == ruk_link_hash_type::common) {
        value = xcoff_output_address(entry.section);
    } else if (!(link.relocatable_output || (link.link_static && (entry.flags & XLF_WAS_UNDEFINED)) ||
                 (entry.flags & (XLF_DEFINED_SHARED | XLF_IMPORTED)))) {
        // A symbol without a definition is accepted in relocatable output, in a static link that
        // recorded it as undefined, or when it is imported or defined by a shared object. The
        // value then stays at the caller's 0; whatever reaches this line is none of these.
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    return true;
}

// What a symbol of the input's own comes to: the output TOC anchor for the input's, else its csect's new place.
ruk_vma local_value(const ruk_file* output, const xcoff_private_data& data, uint32_t index,
                    const coff_internal_symbol& symbol)
{
    ruk_section* home = index < data.csects.size() ? data.csects[index] : nullptr;
    if (home && std::string_view(home->name) == ".tc0" && xcoff_csect_of(home))
        return xcoff_data(output)->toc;
    if (home == ruk_absolute_section())
        return symbol.value;
    if (home && home != ruk_undefined_section())
        return xcoff_output_address(home) + symbol.value - home->vma;
    return 0;
}

} // namespace

// A relocation passes through fixed steps: find the symbol's output value, let the type's
// computation produce a result and adjust the shape, check the place, test for overflow, merge. A
// failure returns at once and leaves the earlier relocations applied to the contents.
bool xcoff_ppc_relocate_section(ruk_file* output, ruk_link_info& link, ruk_file* input, ruk_section* section,
                                std::span<byte> contents, std::span<const coff_internal_reloc> relocs)
{
    if (relocs.empty())
        return true;
    std::vector<coff_entry>* entries = coff_load_symbol_entries(input);
    if (!entries)
        return false;
    const xcoff_private_data& data = *xcoff_data(input);
    for (const coff_internal_reloc& reloc : relocs) {
        if (reloc.type == R_REF)
            continue;
        reloc_shape shape(reloc.size);
        ruk_vma value = 0, addend = 0;
        xcoff_link_entry* entry = nullptr;
        const coff_internal_symbol* symbol = nullptr;
        if (reloc.symbol_index != 0xffffffff) {
            // Auxiliary entries take up indexes too, so an index within range may still name no
            // symbol.
            if (reloc.symbol_index >= entries->size() || (*entries)[reloc.symbol_index].is_aux) {
                ruk_file_error(input, "reloc against a non-existent symbol index %u", reloc.symbol_index);
                return ruk_fail(ruk_error_type::bad_value);
            }
            symbol = &(*entries)[reloc.symbol_index].symbol;
            addend = -symbol->value;
            entry = reloc.symbol_index < data.link_entries.size() ? data.link_entries[reloc.symbol_index] : nullptr;
            if (entry && !entry_value(link, input, section, reloc, *entry, value))
                return false;
            if (!entry)
                value = local_value(output, data, reloc.symbol_index, *symbol);
        }
        if (reloc.type >= std::size(xcoff_reloc_calc_table))
            return ruk_fail(ruk_error_type::bad_value);
        reloc_job job{output, link, input, section, contents, reloc, symbol, entry, shape, value, addend};
        ruk_vma result = 0;
        if (!xcoff_reloc_calc_table[reloc.type](job, result))
            return false;

        // This wraps round for an address below the section, which the first test below refuses.
        const ruk_vma address = reloc.address - section->vma;
        const unsigned width = shape.wide ? 4 : 2;
        if (reloc.address < section->vma || uint64_t(address) + width > contents.size() ||
            uint64_t(address) + width > section->size) {
            ruk_file_error(input, "reloc at 0x%x outside section %s", reloc.address, section->name);
            return ruk_fail(ruk_error_type::bad_value);
        }
        byte* place = &contents[address];
        const uint32_t field = shape.wide ? load_u32(place, byte_order::big) : load_u16(place, byte_order::big);
        if (xcoff_overflow_table[static_cast<int>(shape.overflow)](shape, result, field & shape.source_mask)) {
            std::string name;
            if (!symbol)
                name = "*ABS*";
            else if (!entry)
                name = (*entries)[reloc.symbol_index].name && *(*entries)[reloc.symbol_index].name
                           ? (*entries)[reloc.symbol_index].name
                           : "UNKNOWN";
            // An overflow that the callback accepts does not stop the link: the truncated result
            // is still merged.
            if (!link.link_callbacks->report_reloc_overflow(entry, name, string_printf("0x%02x", int(reloc.type)), 0,
                                                            {input, section, address}))
                return false;
        }
        // Bits outside the destination mask survive, such as a branch's opcode. A field of
        // 0x48000100 with a mask of 0x3fffffc and a result of 0x100 becomes 0x48000200.
        const uint32_t merged =
            (field & ~shape.destination_mask) | ((result + (field & shape.source_mask)) & shape.destination_mask);
        if (shape.wide)
            store_u32(place, byte_order::big, merged);
        else
            store_u16(place, byte_order::big, static_cast<uint16_t>(merged));
    }
    return true;
}

} // namespace kiv
