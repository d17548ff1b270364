// Reading an abbreviation table.
#include "dwarf/abbreviations.h"

#include "utility/dwarf_constants.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// No code that we know needs more than 16 bits, and a larger one must not pass for one that we know.
std::uint16_t read_code(byte_cursor& in)
{
    // A plain cast would turn 0x10003 into 3, which is DW_AT_name; clamped, it becomes 0xffff.
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(in.uleb128(), UINT16_MAX));
}

// False for a form whose size is in its value.
bool add_to_run(std::uint64_t& run, std::uint16_t form, form_sizes sizes)
{
    // When the answer is false the run is left as it was, and callers count on that: they then
    // store it as the bytes in front of the new step.
    switch (form) {
    // The attribute's presence is its whole value, so it takes no bytes in the DIE.
    case DW_FORM_flag_present: return true;
    case DW_FORM_data1:
    case DW_FORM_ref1:
    case DW_FORM_flag: run += 1; return true;
    case DW_FORM_data2:
    case DW_FORM_ref2: run += 2; return true;
    case DW_FORM_data4:
    case DW_FORM_ref4: run += 4; return true;
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8: run += 8; return true;
    // From here on the size comes from the unit's header, so the finished runs hold only for units
    // with equal sizes. That is why was_read_from compares the sizes as well as the offset.
    case DW_FORM_addr: run += sizes.address; return true;
    case DW_FORM_ref_addr: run += sizes.reference; return true;
    case DW_FORM_strp:
    case DW_FORM_sec_offset: run += sizes.offset; return true;
    default: return false;
    }
}

// Judges by the tag alone, which is not the final word: the constructor adds `any` and
// `unnamed_class`, and takes `indexed` away from members that are not declarations.
std::uint16_t traits_of_tag(std::uint16_t tag)
{
    switch (tag) {
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type:
    case DW_TAG_interface_type: return tag_traits::structure | tag_traits::indexed;
    case DW_TAG_subprogram: return tag_traits::code_scope | tag_traits::indexed;
    case DW_TAG_lexical_block: return tag_traits::code_scope | tag_traits::block_or_inlined | tag_traits::indexed;
    case DW_TAG_inlined_subroutine: return tag_traits::code_scope | tag_traits::block_or_inlined;
    case DW_TAG_template_type_param:
    case DW_TAG_template_value_param: return tag_traits::template_parameter;
    case DW_TAG_enumeration_type: return tag_traits::enumeration | tag_traits::indexed;
    case DW_TAG_array_type: return tag_traits::array;
    case DW_TAG_base_type:
    case DW_TAG_constant:
    case DW_TAG_enumerator:
    case DW_TAG_imported_unit:
    case DW_TAG_member:
    case DW_TAG_module:
    case DW_TAG_namespace:
    case DW_TAG_subrange_type:
    case DW_TAG_typedef:
    case DW_TAG_variable: return tag_traits::indexed;
    default: return 0;
    }
}

// Takes out the step of the one attribute with the action, where its form alone tells that it is true.
bool fold_present_flag(std::vector<skip_step>& steps, std::size_t first, std::uint64_t& last_run, index_action action)
{
    const auto is_of_action = [&](const skip_step& step) { return step.action == action; };
    // The search starts at `first` because the vector also holds the steps of earlier
    // abbreviations, whose recorded ends must not move.
    const auto found = std::find_if(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end(), is_of_action);
    // With two such attributes, or a form that stores a byte, the answer depends on the DIE, so
    // the steps stay.
    if (found == steps.end() || found->spec.form != DW_FORM_flag_present ||
        std::find_if(found + 1, steps.end(), is_of_action) != steps.end())
        return false;
    (found + 1 != steps.end() ? found[1].before : last_run) += found->before;
    // The bytes in front of the step have just passed to its successor, or to the last run if it
    // has none. With steps of 4 bytes before the flag and 2 before a name, the name's step ends up
    // with 6.
    steps.erase(found);
    return true;
}

} // namespace

index_action index_action_of(std::uint16_t name)
{
    switch (name) {
    case DW_AT_name: return index_action::name;
    case DW_AT_linkage_name:
    case DW_AT_MIPS_linkage_name: return index_action::linkage_name;
    case DW_AT_low_pc: return index_action::low_pc;
    case DW_AT_high_pc: return index_action::high_pc;
    case DW_AT_location: return index_action::location;
    case DW_AT_external: return index_action::external;
    case DW_AT_declaration: return index_action::declaration;
    case DW_AT_abstract_origin:
    case DW_AT_specification:
    case DW_AT_extension: return index_action::specification;
    case DW_AT_signature: return index_action::signature;
    case DW_AT_sibling: return index_action::sibling;
    case DW_AT_import: return index_action::import;
    case DW_AT_ranges: return index_action::ranges;
    case DW_AT_calling_convention: return index_action::calling_convention;
    case DW_AT_enum_class: return index_action::enum_class;
    // The constructor merges such an attribute into the surrounding run, and gives it a step only
    // when its form has no fixed size.
    default: return index_action::pass;
    }
}

abbreviation_table::abbreviation_table(const dwarf2_section_info& section, std::uint64_t offset, form_sizes sizes)
    : section_(&section), offset_(offset), sizes_(sizes)
{
    byte_cursor in = section.cursor();
    in.seek(offset);
    // Ends are kept as indices while the vectors grow, since growth may move their elements. The
    // spans are made after the loop, when nothing is added any more.
    std::vector<std::size_t> spec_ends, step_ends, index_step_ends;

    // A table without its terminator runs into the next one, which gives itself away by repeating a number.
    for (std::uint32_t number; (number = static_cast<std::uint32_t>(in.uleb128())) != 0 && !find(number);) {
        // Members in braces are initialized from left to right, so the tag is read before the
        // children byte, as they lie in the section. The name and form below depend on the same
        // order.
        abbreviation entry{.number = number, .tag = read_code(in), .has_children = in.u8() != 0};
        bool has_call_file = false, has_call_line = false, has_name = false;
        for (;;) {
            const attribute_spec spec{.name = read_code(in), .form = read_code(in)};
            // The form has been read by now too, so the cursor stands past the closing pair, at
            // the next abbreviation's number.
            if (spec.name == 0)
                break;
            specs_.push_back(spec);
            // The sibling is tested first, so that its size never enters the run. A DW_FORM_strp
            // with 4-byte offsets, a DW_FORM_data1 and then the sibling give a step with 5 bytes
            // before it, and the run starts again from 0.
            if (spec.name == DW_AT_sibling || !add_to_run(entry.last_run, spec.form, sizes))
                skip_steps_.push_back({.before = std::exchange(entry.last_run, {}), .spec = spec});
            // A second, separate run for the index: an attribute with an action breaks it even
            // where its form has a fixed size.
            if (const index_action action = index_action_of(spec.name);
                action != index_action::pass || !add_to_run(entry.index_last_run, spec.form, sizes))
                index_steps_.push_back(
                    {.before = std::exchange(entry.index_last_run, {}), .spec = spec, .action = action});
            entry.has_type = entry.has_type || spec.name == DW_AT_type;
            entry.has_declaration = entry.has_declaration || spec.name == DW_AT_declaration;
            entry.has_const_value = entry.has_const_value || spec.name == DW_AT_const_value;
            has_call_file = has_call_file || spec.name == DW_AT_call_file;
            has_call_line = has_call_line || spec.name == DW_AT_call_line;
            has_name = has_name || spec.name == DW_AT_name;
            // Gathered over the whole table: one such form in any abbreviation settles it.
            may_refer_outside_unit_ = may_refer_outside_unit_ || spec.form == DW_FORM_ref_addr ||
                                      spec.form == DW_FORM_ref_sig8 || spec.form == DW_FORM_GNU_ref_alt ||
                                      spec.form == DW_FORM_indirect;
        }
        entry.has_call_site = has_call_file && has_call_line;
        // Only a static member has a definition that refers back to it, and only a declaration is one.
        entry.traits = traits_of_tag(entry.tag) | tag_traits::any;
        if ((entry.traits & tag_traits::structure) && entry.has_children && !has_name)
            entry.traits |= tag_traits::unnamed_class;
        if (entry.tag == DW_TAG_member && !entry.has_declaration)
            entry.traits &= ~tag_traits::indexed;
        // This abbreviation's own end is not recorded yet, so the last one there is where its
        // steps begin.
        const std::size_t first_step = index_step_ends.empty() ? 0 : index_step_ends.back();
        // Both folds must come before the end is recorded below, because each may shorten
        // index_steps_. If the declaration's step follows directly, it first receives the bytes of
        // the external one and then passes on the sum.
        entry.external_by_form = fold_present_flag(index_steps_, first_step, entry.index_last_run, index_action::external);
        entry.declaration_by_form =
            fold_present_flag(index_steps_, first_step, entry.index_last_run, index_action::declaration);

        // Once a number is out of sequence, all later ones go to the map, even one that would
        // continue the count. After 1, 2, 3, 7 comes 4: its entry has index 4, not 3, so finding
        // it by number - 1 would give the entry of 7.
        if (number == consecutive_ + 1 && other_numbers_.empty())
            ++consecutive_;
        else
            other_numbers_.emplace(number, entries_.size());
        entries_.push_back(entry);
        spec_ends.push_back(specs_.size());
        step_ends.push_back(skip_steps_.size());
        index_step_ends.push_back(index_steps_.size());
    }

    // Each range starts where the one before ended: ends of 3, 3 and 8 give 0 to 3, an empty
    // range, and 3 to 8.
    for (std::size_t i = 0, start = 0; i < entries_.size(); start = spec_ends[i++]) {
        entries_[i].attributes = std::span(specs_).subspan(start, spec_ends[i] - start);
        entries_[i].attribute_names = attribute_name_set(entries_[i].attributes);
    }
    for (std::size_t i = 0, start = 0; i < entries_.size(); start = step_ends[i++])
        entries_[i].skip_steps = std::span(skip_steps_).subspan(start, step_ends[i] - start);
    // These ends were taken after folding, so the spans leave out the flags that the form alone
    // decides.
    for (std::size_t i = 0, start = 0; i < entries_.size(); start = index_step_ends[i++])
        entries_[i].index_steps = std::span(index_steps_).subspan(start, index_step_ends[i] - start);
}

} // namespace kiv
