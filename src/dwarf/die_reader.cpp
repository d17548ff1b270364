// The forms of attribute values: how each is read, and how each is skipped.
#include "dwarf/die_reader.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/per_objfile.h"

namespace kiv {
namespace {

// Keeps the table that was read last, so that units in a row with the same abbreviations share it.
// The sizes are part of the match because the width of several forms depends on them. Each reader
// holds a shared pointer, so replacing the kept table leaves those in use alive.
std::shared_ptr<const abbreviation_table> abbreviations_at(dwarf2_per_objfile& dwarf, dwarf2_section_info& section,
                                                           const comp_unit_head& header)
{
    const form_sizes sizes{.address = header.address_size,
                           .offset = header.offset_width,
                           .reference = header.ref_addr_size()};
    if (!dwarf.last_abbreviations || !dwarf.last_abbreviations->was_read_from(section, header.abbrev_offset, sizes)) {
        dwarf.read(section);
        dwarf.last_abbreviations = std::make_shared<abbreviation_table>(section, header.abbrev_offset, sizes);
    }
    return dwarf.last_abbreviations;
}

// The form stands in the data, before the value. It may itself be DW_FORM_indirect, hence the
// loop, which starts from that form so as to read at least once.
std::uint32_t read_indirect_form(byte_cursor& in)
{
    std::uint32_t form = DW_FORM_indirect;
    while (form == DW_FORM_indirect)
        form = static_cast<std::uint32_t>(in.uleb128());
    return form;
}

// Some compilers give this size to a type whose size they do not know.
ulongest plausible_byte_size(ulongest size)
{
    if (size != 0xffffffff)
        return size;
    complaint("Suspicious DW_AT_byte_size value treated as zero instead of %s", hex_string_64(size));
    return 0;
}

const char* string_at_offset(dwarf2_per_objfile& dwarf, std::uint64_t offset)
{
    const std::span<const byte> strings = dwarf.read(dwarf.str);
    if (strings.empty())
        throw_formatted_error("DW_FORM_strp used without .debug_str section [in module %s]", dwarf.module());
    // An offset equal to the size is refused too, as no byte lies there: with 100 bytes, 99 is the
    // last one accepted.
    if (offset >= strings.size())
        throw_formatted_error("DW_FORM_strp pointing outside of .debug_str section [in module %s]", dwarf.module());
    return dwarf.str.string_at(offset);
}

} // namespace

die_reader_state::die_reader_state(dwarf_loaded_unit& unit, const dwarf2_section_info& section,
                                   dwarf2_section_info& abbreviations, dwo_file* split_file)
    : unit_(&unit), header_(unit.header), module_(section.file_name()), split_file_(split_file),
      abbreviations_(abbreviations_at(unit.dwarf, abbreviations, header_)),
      in_(unit_die_cursor(section, header_))
{
    // Only ever turned on, so a second reader on the same unit does not undo what an earlier one
    // found.
    unit.may_refer_outside = unit.may_refer_outside || abbreviations_->may_refer_outside_unit();
}

// The end of the unit closes every list of siblings that is still open.
const abbreviation* die_reader_state::at_end_of_unit() const
{
    // Null would look like an orderly end of the list, so a cursor that has overrun must raise the
    // error first.
    if (!in_.ok())
        throw_formatted_error("Dwarf Error: DIE runs past the end of the unit at offset 0x%x [in module %s]",
                              header_.offset, module_);
    return nullptr;
}

// `could` is the first word of the message: "could" and 7 give "could not find abbrev number 7".
void die_reader_state::unknown_abbreviation(const char* could, std::uint32_t number) const
{
    throw_formatted_error("Dwarf Error: %s not find abbrev number %d [in module %s]", could, number, module_);
}

attribute die_reader_state::read_attribute_of_any_form(attribute_spec spec)
{
    // The result records the form that was found, not DW_FORM_indirect, so later tests of the form
    // see what was really read.
    const std::uint32_t form = spec.form == DW_FORM_indirect ? read_indirect_form(in_) : spec.form;
    attribute result;
    result.name = spec.name;
    result.form = static_cast<std::uint16_t>(form);

    switch (form) {
    case DW_FORM_addr: result.set_address(read_address(in_, header_, module_)); break;
    case DW_FORM_GNU_addr_index:
        // Comes before the index is read, so that an object file's own unit fails with a plain
        // message.
        require_split_file(form);
        result.set_address(unit_address_at_index(unit_->per_cu, in_.uleb128()));
        break;

    // The inner call runs first: it reads the length and moves the cursor to the block's first
    // byte.
    case DW_FORM_block1: result.set_block(in_.bytes(in_.u8()), unit_->pool); break;
    case DW_FORM_block2: result.set_block(in_.bytes(in_.u16()), unit_->pool); break;
    case DW_FORM_block4: result.set_block(in_.bytes(in_.u32()), unit_->pool); break;
    case DW_FORM_block:
    case DW_FORM_exprloc: result.set_block(in_.bytes(in_.uleb128()), unit_->pool); break;

    case DW_FORM_data1: result.set_constant(in_.u8()); break;
    case DW_FORM_data2: result.set_constant(in_.u16()); break;
    case DW_FORM_data4:
        // Both arms read the same four bytes once; only a DW_AT_byte_size in this form is checked
        // for the suspicious value.
        result.set_constant(spec.name == DW_AT_byte_size ? plausible_byte_size(in_.u32()) : in_.u32());
        break;
    case DW_FORM_data8: result.set_constant(in_.u64()); break;
    case DW_FORM_sdata:
    case DW_FORM_udata: {
        const byte_cursor::leb128_number number = form == DW_FORM_sdata ? in_.sleb128_whole() : in_.uleb128_whole();
        result.set_constant(number.bits);
        // The value is kept and marked, so that a number that is too large does not stop the
        // reading of the unit.
        if (!number.fits) {
            result.past_64_bits = true;
            complaint("%s value of %s does not fit in 64 bits [in module %s]", dwarf_form_name(form),
                      dwarf_attribute_name(spec.name), module_);
        }
        break;
    }

    case DW_FORM_flag: result.set_flag_or_offset(in_.u8()); break;
    // This form takes no bytes in the data; being listed is what sets the flag.
    case DW_FORM_flag_present: result.set_flag_or_offset(1); break;
    case DW_FORM_sec_offset: result.set_flag_or_offset(read_offset_1(in_, header_.offset_width)); break;

    case DW_FORM_string: {
        const std::string_view text = in_.string();
        // An empty string is stored as null, as for DW_FORM_strp below, so a caller has one test
        // for a name that is missing or empty.
        result.set_string(text.empty() ? nullptr : text.data());
        break;
    }
    case DW_FORM_strp: {
        const char* text = string_in_section();
        result.set_string(*text ? text : nullptr);
        break;
    }
    case DW_FORM_GNU_str_index: result.set_string(read_string_by_index()); break;

    // The short forms count from the start of the unit and are turned into section offsets: 0x2d
    // in a unit at 0x1000 becomes 0x102d. The offset is widened first so that the sum is made in
    // the wider type.
    case DW_FORM_ref1: result.set_reference(ulongest{header_.offset} + in_.u8()); break;
    case DW_FORM_ref2: result.set_reference(ulongest{header_.offset} + in_.u16()); break;
    case DW_FORM_ref4: result.set_reference(ulongest{header_.offset} + in_.u32()); break;
    case DW_FORM_ref8: result.set_reference(header_.offset + in_.u64()); break;
    case DW_FORM_ref_udata: result.set_reference(header_.offset + in_.uleb128()); break;
    // Already an offset into the section, so nothing is added. DWARF 2 gave it the size of an
    // address, later versions that of an offset.
    case DW_FORM_ref_addr:
        result.set_reference(header_.dwarf_version == 2 ? read_address(in_, header_, module_)
                                                        : read_offset_1(in_, header_.offset_width));
        break;
    case DW_FORM_ref_sig8: result.set_type_unit(read_signature()); break;

    // This throws, since the length of an unknown form is unknown too and the next attribute could
    // not be found.
    default: unhandled_form(form);
    }
    return result;
}

const char* die_reader_state::string_in_section_at(std::uint64_t offset)
{
    const char* text = string_at_offset(unit_->dwarf, offset);
    // When the section's last byte is null, a string at any offset within it is terminated, and
    // that fact is remembered here. back() needs a section that is not empty; string_at_offset()
    // has loaded it and thrown if it was.
    if (const std::span<const byte> strings = unit_->dwarf.str.buffer; strings.back() == 0)
        terminated_strings_ = strings;
    return text;
}

// Must move the cursor exactly as far as read_attribute_of_any_form() does for the same form, or
// all that follows in the unit is misread. A form added to one belongs in the other.
void die_reader_state::skip_any_form(std::uint32_t form)
{
    switch (form) {
    case DW_FORM_flag_present: return;
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: return in_.skip(1);
    case DW_FORM_data2:
    case DW_FORM_ref2: return in_.skip(2);
    case DW_FORM_data4:
    case DW_FORM_ref4: return in_.skip(4);
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8: return in_.skip(8);
    case DW_FORM_addr: return in_.skip(header_.address_size);
    case DW_FORM_ref_addr: return in_.skip(header_.ref_addr_size());
    case DW_FORM_strp:
    case DW_FORM_sec_offset: return in_.skip(header_.offset_width);
    case DW_FORM_block1: return in_.skip(in_.u8());
    case DW_FORM_block2: return in_.skip(in_.u16());
    case DW_FORM_block4: return in_.skip(in_.u32());
    case DW_FORM_block:
    case DW_FORM_exprloc: return in_.skip(in_.uleb128());
    case DW_FORM_string: in_.string(); return;
    // Signed and unsigned LEB128 numbers end alike, at the first byte whose top bit is clear, so
    // one call skips both: 0x80 0x01 is two bytes either way.
    case DW_FORM_sdata:
    case DW_FORM_udata:
    case DW_FORM_ref_udata:
    case DW_FORM_GNU_addr_index:
    case DW_FORM_GNU_str_index: in_.uleb128(); return;
    case DW_FORM_indirect: return skip_form(read_indirect_form(in_));
    default: unhandled_form(form);
    }
}

// Gives no position for a sibling that cannot be used, and the caller then skips the DIE the long
// way. A position behind the cursor would have the same DIEs skipped over and over; the very end
// of the unit is allowed.
std::optional<dwarf_offset> die_reader_state::sibling_position(const attribute& sibling) const
{
    if (sibling.form == DW_FORM_ref_addr) {
        complaint("ignoring absolute DW_AT_sibling");
        return std::nullopt;
    }
    const dwarf_offset position = sibling.referenced_offset();
    if (position < offset() || position > header_.end()) {
        complaint("ignoring DW_AT_sibling that does not point forward within its unit");
        return std::nullopt;
    }
    return position;
}

// Tells whether the DIE's children come next.
bool die_reader_state::skip_attributes(const abbreviation& entry)
{
    // Each step skips what lies before its attribute as one run, then deals with the attribute
    // itself; the last run covers what follows the final step.
    for (const skip_step& step : entry.skip_steps) {
        skip_run(step.before);
        if (step.spec.name != DW_AT_sibling) {
            skip_form(step.spec.form);
        } else if (const auto position = sibling_position(read_attribute(step.spec))) {
            seek(*position);
            // The cursor now stands past the children, so the caller must not look for them,
            // whatever the abbreviation says. Had the position been unusable, the attribute would
            // still have been consumed and the loop would go on behind it.
            return false;
        }
    }
    skip_run(entry.last_run);
    return entry.has_children;
}

void die_reader_state::skip_children()
{
    // The cursor must be at the first child; the one open list is that of the children.
    skip_dies(1);
}

// One loop for both, so that the hot loops of the other readers keep the reading of an abbreviation in line.
[[gnu::noinline]] bool die_reader_state::skip_dies(std::size_t open_lists)
{
    // `open_lists` counts the lists of children whose end has not been met. Starting from 0 this
    // skips one DIE with all below it: a DIE with children makes it 1, a childless child leaves it
    // at 1, and the null entry brings it back to 0.
    do {
        if (const abbreviation* entry = read_abbreviation())
            open_lists += skip_rest_of_die(*entry);
        else if (open_lists == 0)
            return false; // the list ended where a DIE was looked for
        else
            --open_lists;
    } while (open_lists > 0);
    return true;
}

die_reader_state::die_and_flag die_reader_state::read_die_with_attributes()
{
    // Taken before the abbreviation number is read, because references name a DIE by where that
    // number starts.
    const dwarf_offset start = offset();
    const abbreviation* entry = next_abbreviation("could");
    // A null DIE stands for the entry that closes a list of siblings; the tree readers below go
    // back up on it.
    if (!entry)
        return {nullptr, false};

    // The DIE and its attributes are made in one piece, the attributes right after the DIE.
    static_assert(sizeof(die_record) % alignof(attribute) == 0);
    const std::span<const attribute_spec> specs = entry->attributes;
    // The attributes need no allocation of their own and live as long as the DIE, in the unit's
    // pool.
    void* storage = unit_->pool.allocate(sizeof(die_record) + specs.size() * sizeof(attribute), alignof(die_record));
    die_record* die = new (storage) die_record{.tag = entry->tag,
                                               .abbreviation_number = entry->number,
                                               .offset = start,
                                               .attribute_names = entry->attribute_names,
                                               .unit = unit_};
    auto* attributes = reinterpret_cast<attribute*>(die + 1);
    // The values lie one after another in the order of the specs, so they have to be read in that
    // order.
    for (std::size_t i = 0; i < specs.size(); ++i)
        new (&attributes[i]) attribute(read_attribute(specs[i]));
    die->attributes = {attributes, specs.size()};
    return {die, entry->has_children};
}

// Returns the DIEs in the order in which they lie in the unit, `top` first. `top` must have no
// parent: the loop ends when the list of its children closes and its null parent becomes the
// current one.
std::vector<die_record*> die_reader_state::read_die_tree(die_record* top, bool has_children)
{
    constexpr std::size_t typical_die_size = 12;
    std::vector<die_record*> dies{top};
    // Only an estimate to spare reallocations: a unit of 1200 bytes reserves room for 100 DIEs.
    dies.reserve(header_.total_length() / typical_die_size);

    // Points at the field that the next DIE goes into. If top has children A and C, and A has a
    // child B, the DIEs go in turn into the child field of top, the child field of A and, once B's
    // list has closed, the sibling field of A.
    die_record** link = &top->child;
    for (die_record* parent = has_children ? top : nullptr; parent;) {
        release_pages_while_reading(unit_->dwarf);
        const auto [die, opens_list] = read_die_with_attributes();
        if (!die) {
            // The list of `parent` has closed, so what comes next is its sibling; the field must
            // be taken before `parent` moves up.
            link = &parent->sibling;
            parent = parent->parent;
            continue;
        }
        dies.push_back(die);
        die->parent = parent;
        *link = die;
        link = opens_list ? &die->child : &die->sibling;
        if (opens_list)
            parent = die;
    }
    return dies;
}

// As read_die_tree does, below a DIE that has a parent.
std::vector<die_record*> die_reader_state::read_die_subtree(die_record* parent)
{
    // Stays empty when the cursor is at the end of a list instead of a DIE.
    std::vector<die_record*> dies;
    const auto [first, has_children] = read_die_with_attributes();
    if (!first)
        return dies;
    // Links upwards only: the child field of `parent` is not touched, so the subtree is not
    // reached from there.
    first->parent = parent;
    dies.push_back(first);

    die_record** link = &first->child;
    // Stops on coming back to `parent`, not at null, so the siblings of the first DIE stay unread.
    // Without children the loop does not run at all.
    for (die_record* open = has_children ? first : parent; open != parent;) {
        const auto [die, opens_list] = read_die_with_attributes();
        if (!die) {
            link = &open->sibling;
            open = open->parent;
            continue;
        }
        dies.push_back(die);
        die->parent = open;
        *link = die;
        link = opens_list ? &die->child : &die->sibling;
        if (opens_list)
            open = die;
    }
    return dies;
}

signatured_type* die_reader_state::read_signature()
{
    const auto& known = unit_->dwarf.signatured_types;
    // The lookup comes before the test for an empty table, so that the eight bytes of the
    // signature are consumed in either case.
    const auto found = known.find(in_.u64());
    if (known.empty())
        complaint("missing `.debug_types' section for DW_FORM_ref_sig8 die");
    // An unknown signature is no error yet; referenced_type_unit() raises one if the type is
    // really asked for.
    return found == known.end() ? nullptr : found->second;
}

// Takes two steps: the index selects an entry in the split file's table of offsets, and that entry
// says where the string starts. Index 5 with 4-byte offsets reads the entry at byte 20.
const char* die_reader_state::read_string_by_index()
{
    // The split file is dereferenced below, so its presence is settled first.
    require_split_file(DW_FORM_GNU_str_index);
    dwarf2_per_objfile& dwarf = unit_->dwarf;
    const auto fail = [&](const char* problem) {
        throw_formatted_error("%s section in CU at offset 0x%lx [in module %s]", problem, header_.offset,
                              dwarf.module());
    };

    // Held to 32 bits and then widened, so the product with the offset width cannot overflow.
    const std::uint64_t index = static_cast<std::uint32_t>(in_.uleb128());
    if (dwarf.read(split_file_->str).empty())
        fail("DW_FORM_str_index used without .debug_str.dwo");
    if (dwarf.read(split_file_->str_offsets).empty())
        fail("DW_FORM_str_index used without .debug_str_offsets.dwo");

    byte_cursor offsets = split_file_->str_offsets.cursor();
    offsets.seek(index * header_.offset_width);
    const std::uint64_t offset = read_offset_1(offsets, header_.offset_width);
    // The cursor notes an overrun instead of throwing, so the offset means nothing until this has
    // passed.
    if (!offsets.ok())
        fail("DW_FORM_str_index pointing outside of .debug_str_offsets.dwo");
    if (offset >= split_file_->str.buffer.size())
        fail("Offset from DW_FORM_str_index pointing outside of .debug_str.dwo");
    return split_file_->str.string_at(offset);
}

void die_reader_state::require_split_file(std::uint32_t form) const
{
    if (!split_file_)
        throw_formatted_error("Dwarf Error: %s found in non-DWO CU [in module %s]", printable_form(form), module_);
}

void die_reader_state::unhandled_form(std::uint32_t form) const
{
    throw_formatted_error("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]", printable_form(form),
                          module_);
}

const char* read_indirect_string(dwarf2_per_objfile& dwarf, std::uint64_t offset)
{
    // Shares its checks with DW_FORM_strp, and like that form turns an empty string into null.
    const char* text = string_at_offset(dwarf, offset);
    return *text ? text : nullptr;
}

core_addr unit_address_at_index(dwarf2_per_cu& unit, std::uint64_t index)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    const unsigned address_size = per_cu_header_of(unit).address_size;
    // Loads the section as well as testing it, so it must precede the cursor.
    if (dwarf.read(dwarf.addr).empty())
        throw_formatted_error("DW_FORM_addr_index used without .debug_addr section [in module %s]", dwarf.module());

    byte_cursor in = dwarf.addr.cursor();
    // The unit's addresses start at its own base within the section: index 3 with 8-byte addresses
    // is read 24 bytes past that base.
    in.seek(unit.address_base);
    in.skip(std::uint64_t{static_cast<std::uint32_t>(index)} * address_size);
    const auto address = static_cast<core_addr>(address_size == 4 ? in.u32() : in.u64());
    if (!in.ok())
        throw_formatted_error("DW_FORM_addr_index pointing outside of .debug_addr section [in module %s]",
                              dwarf.module());
    return address;
}

} // namespace kiv
