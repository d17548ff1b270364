// The arithmetic of relocations, and the ways to find their kinds.
#include "ruk/reloc.h"

#include "ruk/file.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <utility>

namespace kiv {

namespace {

constexpr ruk_reloc_howto constructor_howto = {.size = ruk_reloc_size::word,
                                               .bit_size = 32,
                                               .name = "VRT32",
                                               .source_mask = 0xffffffff,
                                               .destination_mask = 0xffffffff,
                                               .pc_relative_offset = true};

// The masks below rely on a shift by the whole width giving zero.
constexpr uint32_t shift_left(uint32_t value, unsigned count)
{
    return count < 32 ? value << count : 0;
}

constexpr uint32_t shift_right(uint32_t value, unsigned count)
{
    return count < 32 ? value >> count : 0;
}

// The low COUNT bits; all of them for a count of zero.
constexpr uint32_t ones(unsigned count)
{
    return (shift_left(1, count - 1) - 1) << 1 | 1;
}

// A value on its way into a field, with the masks that tell whether it fits.
struct overflow_test {
    overflow_test(ruk_overflow_kind kind, unsigned bit_size, unsigned right_shift, unsigned address_bits,
                  ruk_vma relocation)
        : kind(kind), field_mask(ones(bit_size)),
          sign_mask(kind == ruk_overflow_kind::is_signed ? ~(field_mask >> 1) : ~field_mask),
          unshifted_address_mask(ones(address_bits) | shift_left(field_mask, right_shift)),
          address_mask(shift_right(unshifted_address_mask, right_shift)),
          value(shift_right(relocation & unshifted_address_mask, right_shift))
    {}

    bool value_overflows() const
    {
        const uint32_t excess = value & sign_mask;
        if (kind == ruk_overflow_kind::none || excess == 0)
            return false;
        return kind == ruk_overflow_kind::is_unsigned || excess != (sign_mask & address_mask);
    }

    // With the addend that FIELD holds. Wrapping round the address space is allowed.
    bool sum_overflows(const ruk_reloc_howto& howto, uint32_t field) const
    {
        uint32_t addend = shift_right(field & howto.source_mask & unshifted_address_mask, howto.bit_position);
        if (kind == ruk_overflow_kind::none)
            return false;
        if (kind == ruk_overflow_kind::is_unsigned)
            return (value | addend | ((value + addend) & address_mask)) & sign_mask;
        const uint32_t sign = shift_right((~howto.source_mask >> 1) & howto.source_mask, howto.bit_position);
        addend = (addend ^ sign) - sign;
        return value_overflows() || (~(value ^ addend) & (value ^ (value + addend)) & sign_mask & address_mask);
    }

    ruk_overflow_kind kind;
    uint32_t field_mask;
    uint32_t sign_mask;
    uint32_t unshifted_address_mask;
    uint32_t address_mask;
    uint32_t value;
};

// The bytes that a relocation changes.
class reloc_field {
public:
    reloc_field(const ruk_reloc_howto& howto, const ruk_file* file, std::span<byte> from)
        : howto(howto), order(file->target->data_order()), from(from), size(ruk_get_reloc_size(howto))
    {}

    ruk_reloc_status check(unsigned widest = 4) const
    {
        if (size > widest)
            return ruk_reloc_status::other;
        return size > from.size() ? ruk_reloc_status::out_of_range : ruk_reloc_status::ok;
    }

    uint32_t read() const { return static_cast<uint32_t>(load_unsigned(from.data(), size, order)); }
    void write(uint32_t value) const { store_unsigned(from.data(), size, order, value); }

    void add(ruk_vma relocation) const
    {
        const uint32_t old = read();
        write((old & ~howto.destination_mask) | (((old & howto.source_mask) + relocation) & howto.destination_mask));
    }

private:
    const ruk_reloc_howto& howto;
    byte_order order;
    std::span<byte> from;
    unsigned size;
};

ruk_vma signed_for(const ruk_reloc_howto& howto, ruk_vma value)
{
    return static_cast<int>(howto.size) < 0 ? -value : value;
}

ruk_vma positioned(const ruk_reloc_howto& howto, ruk_vma value)
{
    return shift_left(shift_right(value, howto.right_shift), howto.bit_position);
}

bool lies_in_section(const ruk_reloc_howto& howto, const ruk_reloc_context& context, ruk_vma address)
{
    return uint64_t{address} + ruk_get_reloc_size(howto) <= ruk_section_limit(context.file, context.input_section);
}

std::span<byte> bytes_from(std::span<byte> data, size_t offset)
{
    return offset <= data.size() ? data.subspan(offset) : std::span<byte>();
}

ruk_vma output_address(const ruk_section* section)
{
    return (section->output_section ? section->output_section->vma : 0) + section->output_offset;
}

// Symbol plus addend. An entry that keeps its addend in a relocatable output stays relative to its output section.
ruk_vma target_value(const ruk_reloc_entry& entry, bool section_relative)
{
    const ruk_section* section = entry.symbol->section;
    const ruk_vma value = section->has(ruk_section::IS_COMMON) ? 0 : entry.symbol->value;
    return value + (section_relative ? section->output_offset : output_address(section)) + entry.addend;
}

// Moves ENTRY into the relocatable output, and returns what has still to go into the contents.
std::optional<ruk_vma> carry_over(ruk_reloc_entry& entry, const ruk_reloc_context& context, ruk_vma relocation)
{
    entry.address += context.input_section->output_offset;
    if (entry.howto->partial_in_place && context.file->flavour() == ruk_flavour::coff)
        return relocation - std::exchange(entry.addend, 0);
    entry.addend = relocation;
    return entry.howto->partial_in_place ? std::optional(relocation) : std::nullopt;
}

ruk_reloc_status place(const ruk_reloc_howto& howto, const ruk_file* file, ruk_vma relocation, std::span<byte> from,
                       unsigned widest)
{
    const reloc_field field(howto, file, from);
    if (const ruk_reloc_status status = field.check(widest); status != ruk_reloc_status::ok)
        return status;
    field.add(signed_for(howto, positioned(howto, relocation)));
    return ruk_check_overflow(howto.overflow, howto.bit_size, howto.right_shift, ruk_arch_bits_per_address(file),
                              relocation);
}

// The steps before the arithmetic. Anything but go_on is the end of the matter.
ruk_reloc_status prepare(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    if (context.output_file && entry.symbol->section == ruk_absolute_section()) {
        entry.address += context.input_section->output_offset;
        return ruk_reloc_status::ok;
    }
    if (entry.howto->special_function)
        if (const auto status = entry.howto->special_function(entry, context); status != ruk_reloc_status::go_on)
            return status;
    return lies_in_section(*entry.howto, context, entry.address) ? ruk_reloc_status::go_on
                                                                 : ruk_reloc_status::out_of_range;
}

ruk_reloc_status perform(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    if (const ruk_reloc_status status = prepare(entry, context); status != ruk_reloc_status::go_on)
        return status;
    const ruk_reloc_howto& howto = *entry.howto;
    const ruk_vma address = entry.address;
    std::optional<ruk_vma> relocation = target_value(entry, context.output_file && !howto.partial_in_place);
    if (howto.pc_relative)
        *relocation -= output_address(context.input_section) + (howto.pc_relative_offset ? address : 0);
    if (context.output_file && !(relocation = carry_over(entry, context, *relocation)))
        return ruk_reloc_status::ok;

    const ruk_reloc_status status = place(howto, context.file, *relocation, bytes_from(context.data, address), 4);
    const bool placed = status == ruk_reloc_status::ok || status == ruk_reloc_status::overflow;
    const bool undefined = entry.symbol->section == ruk_undefined_section() && !(entry.symbol->flags & SYM_WEAK);
    return placed && undefined && !context.output_file ? ruk_reloc_status::undefined : status;
}

} // namespace

std::optional<std::span<ruk_reloc_entry>> ruk_canonicalize_reloc(ruk_file* file, ruk_section* section,
                                                                 ruk_symbol_span symbols)
{
    if (file->format != ruk_format::object)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    return file->target->relocs.canonicalize_reloc(file, section, symbols);
}

std::optional<std::vector<ruk_reloc_entry*>> ruk_canonicalize_dynamic_reloc(ruk_file* file, ruk_symbol_span symbols)
{
    return file->target->relocs.canonicalize_dynamic_reloc(file, symbols);
}

const ruk_reloc_howto* ruk_reloc_type_lookup(ruk_file* file, ruk_reloc_code code)
{
    return file->target->relocs.reloc_type_lookup(file, code);
}

const ruk_reloc_howto* ruk_reloc_name_lookup(ruk_file* file, std::string_view name)
{
    return file->target->relocs.reloc_name_lookup(file, name);
}

const ruk_reloc_howto* ruk_default_reloc_type_lookup(ruk_file* file, ruk_reloc_code code)
{
    const int address_bits = ruk_arch_bits_per_address(file);
    RUK_ASSERT(code == RUK_RELOC_CTOR && address_bits == 32);
    return code == RUK_RELOC_CTOR && address_bits >= 32 ? &constructor_howto : nullptr;
}

const char* ruk_get_reloc_code_name(ruk_reloc_code code)
{
    switch (code) {
#define RUK_RELOC_CODE(name, number)                                                                                   \
    case number:                                                                                                       \
        return "RUK_RELOC_" #name;
#include "ruk/reloc_codes.def"
#undef RUK_RELOC_CODE
    case RUK_RELOC_UNINITIALIZED: return "@@uninitialized@@";
    case RUK_RELOC_UNUSED: return "@@overflow: RUK_RELOC_UNUSED@@";
    }
    return nullptr;
}

unsigned ruk_get_reloc_size(const ruk_reloc_howto& howto)
{
    switch (howto.size) {
    case ruk_reloc_size::nothing: return 0;
    case ruk_reloc_size::byte: return 1;
    case ruk_reloc_size::half:
    case ruk_reloc_size::negated_half: return 2;
    case ruk_reloc_size::word:
    case ruk_reloc_size::negated_word: return 4;
    case ruk_reloc_size::double_word: return 8;
    case ruk_reloc_size::quad_word: return 16;
    }
    RUK_ABORT();
}

ruk_reloc_status ruk_check_overflow(ruk_overflow_kind kind, unsigned bit_size, unsigned right_shift,
                                    unsigned address_bits, ruk_vma value)
{
    const overflow_test test(kind, bit_size, right_shift, address_bits, value);
    return test.value_overflows() ? ruk_reloc_status::overflow : ruk_reloc_status::ok;
}

ruk_vma ruk_final_reloc_value(const ruk_reloc_entry& entry, const ruk_section* input_section)
{
    const ruk_reloc_howto& howto = *entry.howto;
    const ruk_vma place = output_address(input_section) + (howto.pc_relative_offset ? entry.address : 0);
    return target_value(entry, false) - (howto.pc_relative ? place : 0);
}

ruk_reloc_status ruk_perform_relocation(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    // Special functions may change the entry, which is the section's own and may be applied again.
    ruk_reloc_entry copy = entry;
    return perform(context.output_file ? entry : copy, context);
}

ruk_reloc_status ruk_relocate_contents(const ruk_reloc_howto& howto, const ruk_file* file, ruk_vma value,
                                       std::span<byte> from)
{
    const reloc_field field(howto, file, from);
    if (const ruk_reloc_status status = field.check(); status != ruk_reloc_status::ok)
        return status;
    value = signed_for(howto, value);
    const overflow_test test(howto.overflow, howto.bit_size, howto.right_shift, ruk_arch_bits_per_address(file), value);
    const bool overflows = test.sum_overflows(howto, field.read());
    field.add(positioned(howto, value));
    return overflows ? ruk_reloc_status::overflow : ruk_reloc_status::ok;
}

ruk_reloc_status ruk_final_link_relocate(const ruk_reloc_howto& howto, const ruk_reloc_context& context,
                                         ruk_vma address, ruk_vma value, ruk_vma addend)
{
    if (!lies_in_section(howto, context, address))
        return ruk_reloc_status::out_of_range;
    ruk_vma relocation = value + addend;
    if (howto.pc_relative)
        relocation -= output_address(context.input_section) + (howto.pc_relative_offset ? address : 0);
    return ruk_relocate_contents(howto, context.file, relocation, bytes_from(context.data, address));
}

ruk_reloc_status ruk_clear_contents(const ruk_reloc_howto& howto, const ruk_file* file, const ruk_section* section,
                                    std::span<byte> from)
{
    const reloc_field field(howto, file, from);
    const ruk_reloc_status status = field.check();
    // A zero would end a range list early.
    const uint32_t filler = std::string_view(section->name) == ".debug_ranges" ? howto.destination_mask & 1 : 0;
    if (status == ruk_reloc_status::ok)
        field.write((field.read() & ~howto.destination_mask) | filler);
    return status;
}

} // namespace kiv
