// Decoding the stream of DIEs of one unit.
#pragma once

#include "dwarf/abbreviations.h"
#include "dwarf/attribute.h"
#include "dwarf/unit.h"

#include <memory>

namespace kiv {

class die_reader_state {
public:
    // Starts at the top DIE of the unit whose header `unit` holds now. `split_file` is null for the object file itself.
    die_reader_state(dwarf_loaded_unit& unit, const dwarf2_section_info& section, dwarf2_section_info& abbreviations,
                     dwo_file* split_file);

    dwarf_loaded_unit& unit() const { return *unit_; }
    dwarf_offset offset() const { return static_cast<dwarf_offset>(in_.offset()); }

    // A DIE piece by piece. The abbreviation is null for the entry that ends a list of siblings.
    const abbreviation* read_abbreviation() { return next_abbreviation("Could"); }
    attribute read_attribute(attribute_spec spec)
    {
        // The forms that nearly every attribute has are read in line, since a large unit has millions.
        attribute result;
        result.name = spec.name;
        result.form = spec.form;
        switch (spec.form) {
        case DW_FORM_strp: {
            const char* text = string_in_section();
            result.set_string(*text ? text : nullptr);
            return result;
        }
        case DW_FORM_ref4: result.set_reference(ulongest{header_.offset} + in_.u32()); return result;
        case DW_FORM_data1: result.set_constant(in_.u8()); return result;
        case DW_FORM_data2: result.set_constant(in_.u16()); return result;
        case DW_FORM_flag_present: result.set_flag_or_offset(1); return result;
        case DW_FORM_addr:
            if (header_.address_size != 4)
                break;
            result.set_address(in_.u32());
            return result;
        case DW_FORM_data4:
            if (spec.name == DW_AT_byte_size) // which may need a complaint
                break;
            result.set_constant(in_.u32());
            return result;
        case DW_FORM_sec_offset:
            if (header_.offset_width != 4)
                break;
            result.set_flag_or_offset(in_.u32());
            return result;
        default: break;
        }
        return read_attribute_of_any_form(spec);
    }

    // The same for a string, which may be empty. Its bytes lie far off in their own section, and are not touched.
    const char* read_unexamined_string(attribute_spec spec)
    {
        return spec.form == DW_FORM_strp ? string_in_section() : read_attribute(spec).string();
    }
    // The forms whose size is in their value that most attributes passed over have are passed in line.
    void skip_form(std::uint32_t form)
    {
        switch (form) {
        case DW_FORM_exprloc:
        case DW_FORM_block: return in_.skip(in_.uleb128());
        case DW_FORM_block1: return in_.skip(in_.u8());
        case DW_FORM_sdata:
        case DW_FORM_udata: in_.uleb128(); return;
        default: return skip_any_form(form);
        }
    }

    // As read_attribute does, with the forms that the bounds of code have read in line.
    attribute read_code_bound(attribute_spec spec)
    {
        attribute result;
        result.name = spec.name;
        result.form = spec.form;
        if (spec.form == DW_FORM_addr && header_.address_size == 4)
            result.set_address(in_.u32());
        else if (spec.form == DW_FORM_data4 && spec.name != DW_AT_byte_size)
            result.set_constant(in_.u32());
        else
            return read_attribute(spec);
        return result;
    }

    // Of an attribute that refers to a DIE: where that is.
    dwarf_offset read_reference(attribute_spec spec)
    {
        if (spec.form == DW_FORM_ref4)
            return static_cast<dwarf_offset>(ulongest{header_.offset} + in_.u32());
        return read_attribute(spec).referenced_offset();
    }

    // The number that an attribute's value gives, as attribute::number does.
    ulongest read_number(attribute_spec spec)
    {
        switch (spec.form) {
        case DW_FORM_data1: return in_.u8();
        case DW_FORM_data2: return in_.u16();
        case DW_FORM_sec_offset:
            if (header_.offset_width == 4)
                return in_.u32();
            break;
        default: break;
        }
        return read_attribute(spec).number();
    }

    // Where a DW_AT_sibling attribute just read leads; none when it cannot be trusted.
    std::optional<dwarf_offset> sibling_position(const attribute& sibling) const;
    void seek(dwarf_offset offset) { in_.seek(offset); }

    // After its abbreviation: passes the rest of a DIE, and its children.
    void skip_die(const abbreviation& entry)
    {
        if (skip_rest_of_die(entry))
            skip_children();
    }

    void skip_children();
    // Passes the DIE that comes next and all that is below it; false for the entry that ends a list of siblings.
    bool skip_next_die() { return skip_dies(0); }
    void skip_run(std::uint64_t size) { in_.skip(size); }

    // A flag's value; most are present by their form alone.
    bool read_flag(attribute_spec spec)
    {
        return spec.form == DW_FORM_flag_present || read_attribute(spec).number() != 0;
    }

    struct die_and_flag {
        die_record* die; // null for the entry that ends a list of siblings
        bool has_children;
    };

    // A whole DIE, in the unit's pool.
    die_and_flag read_die_with_attributes();

    // Reads all that is below the top DIE, and returns every DIE in order.
    std::vector<die_record*> read_die_tree(die_record* top, bool has_children);
    // The DIE that comes next and all that is below it, in order; the DIE is made a child of `parent`, which does not
    // list it.
    std::vector<die_record*> read_die_subtree(die_record* parent);

private:
    // Every DIE starts here, so the usual case is decided in line. The error is spelled in two ways.
    const abbreviation* next_abbreviation(const char* could)
    {
        if (in_.at_end()) [[unlikely]]
            return at_end_of_unit();
        const auto number = static_cast<std::uint32_t>(in_.uleb128());
        if (number == 0)
            return nullptr;
        const abbreviation* entry = abbreviations_->find(number);
        if (!entry) [[unlikely]]
            unknown_abbreviation(could, number);
        return entry;
    }

    const abbreviation* at_end_of_unit() const;
    [[noreturn]] void unknown_abbreviation(const char* could, std::uint32_t number) const;
    void skip_any_form(std::uint32_t form);
    // Tells whether the DIE's children come next. Most DIEs that are skipped have only attributes whose forms give
    // their size.
    bool skip_rest_of_die(const abbreviation& entry)
    {
        if (!entry.skip_steps.empty())
            return skip_attributes(entry);
        skip_run(entry.last_run);
        return entry.has_children;
    }
    bool skip_attributes(const abbreviation& entry);
    // Until `open_lists` lists of siblings have ended, or with none, past the next DIE and its children.
    bool skip_dies(std::size_t open_lists);
    attribute read_attribute_of_any_form(attribute_spec spec);

    // Of DW_FORM_strp, perhaps empty. Once the section is known to end in a terminator, an offset within it is all
    // that needs checking.
    const char* string_in_section()
    {
        const std::uint64_t offset = read_offset_1(in_, header_.offset_width);
        if (offset < terminated_strings_.size()) [[likely]]
            return reinterpret_cast<const char*>(terminated_strings_.data() + offset);
        return string_in_section_at(offset);
    }
    const char* string_in_section_at(std::uint64_t offset);
    signatured_type* read_signature();
    const char* read_string_by_index();
    void require_split_file(std::uint32_t form) const;
    [[noreturn]] void unhandled_form(std::uint32_t form) const;

    dwarf_loaded_unit* unit_;
    comp_unit_head header_;
    std::string_view module_;
    dwo_file* split_file_;
    std::shared_ptr<const abbreviation_table> abbreviations_;
    byte_cursor in_;
    // The string section once a string has been read from it, if it ends in a terminator, as every text in it then does.
    std::span<const byte> terminated_strings_;
};

// From the string section; null for the empty string.
const char* read_indirect_string(dwarf2_per_objfile& dwarf, std::uint64_t offset);

// From the unit's part of the address section.
core_addr unit_address_at_index(dwarf2_per_cu& unit, std::uint64_t index);

} // namespace kiv
