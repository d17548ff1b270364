// The arithmetic of relocations, and the ways to find their kinds.
#include "ruk/reloc.h"

#include "ruk/file.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/format.h"

#include <string>
#include <utility>
#include <vector>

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

// COFF keeps the addend of a relocation that is partly in place in the contents alone, but Intel's COFF has it in
// the entry too.
bool addend_only_in_contents(const ruk_file* file)
{
    const std::string_view name = file->target_name();
    return file->flavour() == ruk_flavour::coff && name != "coff-Intel-little" && name != "coff-Intel-big";
}

// Moves ENTRY into the relocatable output, and returns what has still to go into the contents.
std::optional<ruk_vma> carry_over(ruk_reloc_entry& entry, const ruk_reloc_context& context, ruk_vma relocation)
{
    entry.address += context.input_section->output_offset;
    if (entry.howto->partial_in_place && addend_only_in_contents(context.file))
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

// The codes that have no name of their own are numbered within the run of codes of their processor family.
struct code_family {
    int first, last;
    const char* name;
};

constexpr code_family code_families[] = {
    {1, 70, "GENERIC"},         {71, 146, "SPARC"},      {147, 161, "SPU"},        {162, 190, "ALPHA"},
    {191, 278, "MIPS"},         {279, 279, "MOXIE"},     {280, 318, "FRV"},        {319, 339, "MN10300"},
    {340, 363, "386"},          {364, 390, "X86_64"},    {391, 402, "NS32K"},      {403, 404, "PDP11"},
    {405, 410, "PJ"},           {411, 457, "PPC"},       {458, 480, "PPC64"},      {481, 510, "PPC"},
    {511, 522, "PPC64_TLS"},    {523, 523, "I370"},      {524, 524, "CTOR"},       {525, 628, "ARM"},
    {629, 725, "SH"},           {726, 727, "ARC"},       {728, 774, "BFIN"},       {775, 778, "D10V"},
    {779, 789, "D30V"},         {790, 792, "DLX"},       {793, 796, "M32C"},       {797, 821, "M32R"},
    {822, 863, "V850"},         {864, 864, "TIC30"},     {865, 869, "TIC54X"},     {870, 899, "C6000"},
    {900, 907, "FR30"},         {908, 913, "MCORE"},     {914, 933, "MEP"},        {934, 957, "MMIX"},
    {958, 983, "AVR"},          {984, 1015, "RL78"},     {1016, 1042, "RX"},       {1043, 1093, "390"},
    {1094, 1106, "SCORE"},      {1107, 1118, "IP2K"},    {1119, 1122, "GENERIC"},  {1123, 1201, "IA64"},
    {1202, 1228, "M68HC"},      {1229, 1268, "CR16C"},   {1269, 1301, "CR16"},     {1302, 1321, "CRX"},
    {1322, 1354, "CRIS"},       {1355, 1386, "860"},     {1387, 1388, "OPENRISC"}, {1389, 1393, "H8"},
    {1394, 1397, "XSTORMY16"},  {1398, 1398, "RELC"},    {1399, 1402, "XC16X"},    {1403, 1405, "VAX"},
    {1406, 1411, "MT"},         {1412, 1418, "MSP430"},  {1419, 1421, "IQ2000"},   {1422, 1471, "XTENSA"},
    {1472, 1472, "Z80"},        {1473, 1475, "Z8K"},     {1476, 1484, "LM32"},     {1485, 1496, "MACH_O"},
    {1497, 1508, "MICROBLAZE"}, {1509, 1587, "TILEPRO"}, {1588, 1682, "TILEGX"},   {1683, 1689, "EPIPHANY"},
};

constexpr bool families_cover_every_code()
{
    int next = 1;
    for (const code_family& family : code_families) {
        if (family.first != next || family.last < family.first)
            return false;
        next = family.last + 1;
    }
    return next == RUK_RELOC_UNUSED;
}
static_assert(families_cover_every_code());

std::vector<std::string> make_code_names()
{
    std::vector<std::string> names(RUK_RELOC_UNUSED + 1);
    for (const code_family& family : code_families)
        for (int code = family.first; code <= family.last; ++code)
            names[code] = string_printf("RUK_RELOC_%s_%d", family.name, code - family.first + 1);
#define RUK_RELOC_CODE(name, number) names[number] = "RUK_RELOC_" #name;
#include "ruk/reloc_codes.def"
#undef RUK_RELOC_CODE
    names[RUK_RELOC_UNINITIALIZED] = "@@uninitialized@@";
    names[RUK_RELOC_UNUSED] = "@@overflow: RUK_RELOC_UNUSED@@";
    return names;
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
    static const std::vector<std::string> names = make_code_names();
    return code >= 0 && static_cast<size_t>(code) < names.size() ? names[code].c_str() : nullptr;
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

// A relocation that keeps its addend in the entry only changes the entry. Z8K's COFF keeps the addend of the others
// in both places.
ruk_reloc_status ruk_install_relocation(ruk_reloc_entry& entry, ruk_reloc_context& context, ruk_vma data_offset)
{
    context.output_file = context.file;
    if (const ruk_reloc_status status = prepare(entry, context); status != ruk_reloc_status::go_on)
        return status;
    const ruk_reloc_howto& howto = *entry.howto;
    const ruk_vma address = entry.address;
    ruk_vma relocation = target_value(entry, !howto.partial_in_place);
    if (howto.pc_relative)
        relocation -=
            output_address(context.input_section) + (howto.pc_relative_offset && howto.partial_in_place ? address : 0);
    entry.address += context.input_section->output_offset;
    if (!howto.partial_in_place) {
        entry.addend = relocation;
        return ruk_reloc_status::ok;
    }
    if (!addend_only_in_contents(context.file))
        entry.addend = relocation;
    else if (std::string_view(context.file->target_name()) != "coff-z8k")
        relocation -= std::exchange(entry.addend, 0);

    if (howto.size == ruk_reloc_size::negated_half)
        return ruk_reloc_status::other;
    const uint64_t offset = uint64_t{address} * ruk_octets_per_byte(context.file);
    if (offset < data_offset)
        return ruk_reloc_status::out_of_range;
    return place(howto, context.file, relocation, bytes_from(context.data, offset - data_offset), 8);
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
