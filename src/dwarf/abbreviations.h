// Abbreviation tables: the templates that give each DIE its tag and the names and forms of its attributes.
#pragma once

#include "dwarf/attribute_names.h"
#include "dwarf/sections.h"

#include <unordered_map>
#include <vector>

namespace kiv {

struct attribute_spec {
    std::uint16_t name;
    std::uint16_t form;
};

// The sizes of the forms that a unit's header fixes: addresses, section offsets and references to other units.
struct form_sizes {
    unsigned address = 4, offset = 4, reference = 4;

    bool operator==(const form_sizes&) const = default;
};

// What the load-time index does at a step of its own: the attribute that it reads, or the form that it passes over,
// whose size is in its value. Worked out once for the abbreviation, so that no DIE asks the attribute's name.
enum class index_action : std::uint8_t {
    pass,
    name,
    linkage_name,
    low_pc,
    high_pc,
    location,
    external,
    declaration,
    specification, // or an abstract origin, or the namespace that it extends
    signature,
    sibling,
    ranges,
    import,
    calling_convention,
    enum_class,
};

// Passing over a DIE: a run of attributes whose forms give their size, of so many bytes in all, then an attribute
// whose size is in its value, or the sibling, which whoever skips the DIE wants to look at.
struct skip_step {
    std::uint64_t before = 0;
    attribute_spec spec;
    index_action action = index_action::pass; // in the steps of the load-time index
};

// What the readers that pass over most DIEs ask of every tag, worked out once for each abbreviation.
namespace tag_traits {
inline constexpr std::uint16_t structure = 1;          // a class, structure, union or interface
inline constexpr std::uint16_t code_scope = 2;         // a function, a block or an inlined call
inline constexpr std::uint16_t template_parameter = 4; // of a type or of a value
inline constexpr std::uint16_t indexed = 8; // may give the load-time index a name: not a member that declares nothing
inline constexpr std::uint16_t block_or_inlined = 16; // a block or an inlined call
inline constexpr std::uint16_t enumeration = 32;
inline constexpr std::uint16_t array = 64; // indexed only where the language names its array types (Ada)
inline constexpr std::uint16_t any = 128; // every abbreviation has it
inline constexpr std::uint16_t unnamed_class = 256; // a structure with children and without DW_AT_name
} // namespace tag_traits

struct abbreviation {
    std::uint32_t number = 0;
    std::uint16_t tag = 0;
    bool has_children = false;
    std::uint16_t traits = 0; // of its tag and attributes: see tag_traits
    std::span<const attribute_spec> attributes;
    attribute_name_set attribute_names;

    // Most DIEs that are skipped have no steps, and are passed in one move.
    std::span<const skip_step> skip_steps;
    std::uint64_t last_run = 0;

    // The same for the load-time index, which also stops at each attribute that it reads. It only asks whether the
    // others below are there, and the abbreviation tells.
    std::span<const skip_step> index_steps;
    std::uint64_t index_last_run = 0;
    bool has_type = false;
    bool has_declaration = false;
    bool has_const_value = false;
    bool has_call_site = false; // both the file and the line of a call
    // The one DW_AT_external, or DW_AT_declaration, is true by its form alone: the index takes no step for it.
    bool external_by_form = false;
    bool declaration_by_form = false;
};

// What the load-time index does with an attribute: `pass` for one whose value it does not read.
index_action index_action_of(std::uint16_t name);

class abbreviation_table {
public:
    // The section must have been read. The sizes are those of the units that use the table.
    abbreviation_table(const dwarf2_section_info& section, std::uint64_t offset, form_sizes sizes);
    abbreviation_table(const abbreviation_table&) = delete;
    abbreviation_table& operator=(const abbreviation_table&) = delete;

    bool was_read_from(const dwarf2_section_info& section, std::uint64_t offset, form_sizes sizes) const
    {
        return &section == section_ && offset == offset_ && sizes == sizes_;
    }

    // Null for a number that the table lacks.
    const abbreviation* find(std::uint32_t number) const
    {
        if (number - 1 < consecutive_) [[likely]]
            return &entries_[number - 1];
        const auto found = other_numbers_.find(number);
        return found == other_numbers_.end() ? nullptr : &entries_[found->second];
    }

    // Whether a DIE of the table can name one of another unit or of another file: by an offset in the section, a
    // type signature or a form that its DIE decides.
    bool may_refer_outside_unit() const { return may_refer_outside_unit_; }

private:
    const dwarf2_section_info* section_;
    std::uint64_t offset_;
    form_sizes sizes_;
    std::vector<abbreviation> entries_;
    std::vector<attribute_spec> specs_;
    std::vector<skip_step> skip_steps_;
    std::vector<skip_step> index_steps_;
    std::uint32_t consecutive_ = 0; // the first so many entries are numbered 1, 2, 3..., as compilers number them all
    std::unordered_map<std::uint32_t, std::size_t> other_numbers_;
    bool may_refer_outside_unit_ = false;
};

} // namespace kiv
