// Decoding macro information. Whatever is wrong with it is only complained of: the unit's symbols do not suffer.
#include "dwarf/macros.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/die_reader.h"
#include "dwarf/per_objfile.h"
#include "ruk/section.h"
#include "symtab/builder.h"
#include "symtab/macro_table.h"
#include "symtab/objfile.h"
#include "utility/text.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

// The text of a definition: "NAME replacement" or "NAME(a,b) replacement".
class definition_parser {
public:
    // `text_` stays whole for the complaints while `rest_` shrinks from the front. Both are views,
    // so the text must outlive the parser.
    explicit definition_parser(std::string_view text) : text_(text), rest_(text) {}

    void define_at(macro_position where)
    {
        // "MAX(a,b) x" gives the name "MAX" and leaves "(a,b) x", and "N 5" gives "N" and leaves "
        // 5".
        const std::string_view name = take_until(" (");
        // Only a parenthesis directly after the name opens a parameter list. "N (5)" stops at the
        // space and is an object-like macro whose replacement is "(5)".
        if (!consume_prefix(rest_, "(")) {
            // The result can be ignored: the name ended at a space or at the end of the text, and
            // both are accepted. "N" alone is complained of and defined as empty.
            take_separator();
            macro_add_object_def(where, name, rest_);
        } else if (read_parameters() && take_separator()) {
            // Reached only if the list was closed and a space or the end of the text follows.
            // "F(a)x" is dropped after the complaint.
            macro_add_function_def(where, name, parameters_, rest_);
        }
    }

    void complain_of_form() const { complaint("macro debug info contains a malformed macro definition:\n`%s'", text_); }

private:
    std::string_view take_until(std::string_view stops) { return take_front(rest_, rest_.find_first_of(stops)); }

    // A definition that just ends is odd, but it still defines the macro as empty.
    bool take_separator()
    {
        // Takes a single space. Further ones stay in the replacement.
        if (consume_prefix(rest_, " "))
            return true;
        complain_of_form();
        return rest_.empty();
    }

    void skip_improper_spaces()
    {
        // The spaces are complained of but skipped, so the definition is still used.
        if (!take_while(rest_, [](char c) { return c == ' '; }).empty())
            complaint("macro definition contains spaces in formal argument list:\n`%s'", text_);
    }

    bool read_parameters()
    {
        skip_improper_spaces();
        // Each round gets further, even for an empty parameter: spaces are gone by then and a
        // parenthesis ends the loop, so what stands there is a comma, which is consumed below. A
        // variadic "..." is stored like any other parameter.
        while (!rest_.empty() && rest_.front() != ')') {
            const std::string_view parameter = take_until(" ,)");
            // Running into the end of the text means that the closing parenthesis is missing. An
            // empty name, as between the commas of "(a,,b)", is left out of the list.
            if (parameter.empty() || rest_.empty())
                complain_of_form();
            else
                parameters_.push_back(parameter);
            skip_improper_spaces();
            if (consume_prefix(rest_, ","))
                skip_improper_spaces();
        }
        if (consume_prefix(rest_, ")"))
            return true;
        complain_of_form();
        return false;
    }

    std::string_view text_;
    std::string_view rest_;
    // Views into the text of the definition, in the order of the list.
    std::vector<std::string_view> parameters_;
};

// A run of records, with what its header says of them.
struct macro_unit {
    // Kept with the cursor for the complaints, and because offsets of included units are relocated
    // or resolved against it.
    const dwarf2_section_info* section;
    byte_cursor in;
    unsigned offset_width;
    // For each opcode the forms of its operands, one byte each. Empty for .debug_macinfo, which
    // has no header to describe them.
    std::map<unsigned, std::span<const byte>> operand_forms; // of the vendor's opcodes
};

// One decoded record. Which fields are filled depends on the code, and the others keep their
// defaults.
struct macro_record {
    unsigned code = DW_MACRO_end; // that of the plain record, for one that refers to its text
    int line = 0;
    std::uint64_t operand = 0;  // a file number, or the offset of an included unit
    std::size_t operand_at = 0; // where the included unit's offset lies in the section
    std::string_view text;
};

// Decodes the macros of one compilation unit into the builder's macro set. It holds references to
// all it is given, so it must not outlive them.
class macro_decoder {
public:
    macro_decoder(const dwarf_loaded_unit& unit, const dwarf2_section_info& section, bool is_extended,
                  const line_program_header& lines, std::string_view comp_dir, symtab_builder& builder)
        : unit_(unit), section_(section), is_extended_(is_extended), lines_(lines), comp_dir_(comp_dir),
          builder_(builder)
    {}

    // The definitions of the command line come before any file is started, yet belong to the main file: so that is
    // looked for first.
    void decode(std::uint64_t offset)
    {
        // This cursor serves the search alone. decode_unit() opens the same records again and
        // reads them from the start.
        std::optional<macro_unit> records = open_unit(section_, offset);
        if (!records)
            return;
        macro_file_node* main_file = nullptr;
        // The search reads the records at this level and does not follow included units.
        while (!main_file && !records->in.at_end()) {
            const std::optional<macro_record> record = read_record(*records);
            // A record that cannot be read before the main file is found ends the whole decoding,
            // so no definitions are entered.
            if (!record)
                return;
            if (record->code == DW_MACRO_end)
                break;
            if (record->code == DW_MACRO_GNU_start_file)
                main_file = start_file(*record, nullptr);
        }
        // The definitions in front of the main file now have a file to go to. When this pass
        // reaches the record that starts the main file, it does not start it again.
        decode_unit(section_, offset, main_file);
    }

private:
    std::optional<macro_unit> open_unit(const dwarf2_section_info& section, std::uint64_t offset) const
    {
        constexpr unsigned wide_offsets = 1, has_line_offset = 2, has_opcode_table = 4;
        // The cursor covers the whole section because `offset` counts from the section's start.
        // The offset width of the compilation unit holds for .debug_macinfo, while .debug_macro
        // states its own below.
        macro_unit records{&section, section.cursor(), unit_.header.offset_width};
        byte_cursor& in = records.in;
        in.seek(offset);
        // The older format has no header: the records begin at once.
        if (!is_extended_)
            return records;

        if (const unsigned version = in.u16(); version != 4) {
            complaint("unrecognized version `%d' in .debug_macro section", version);
            return std::nullopt;
        }
        const unsigned flags = in.u8();
        // Flags of 3, for example, mean 8-byte offsets and a line table offset, which is then
        // skipped as 8 bytes. The width has to be known before that skip.
        records.offset_width = flags & wide_offsets ? 8 : 4;
        // The offset is not needed, as the caller hands over the line table header.
        if (flags & has_line_offset)
            in.skip(records.offset_width);
        for (unsigned count = flags & has_opcode_table ? in.u8() : 0; count > 0; --count) {
            const unsigned opcode = in.u8();
            // A row of the table is the opcode, the number of operands and one form byte for each.
            records.operand_forms[opcode] = in.bytes(in.uleb128());
        }
        return records;
    }

    // None, after a complaint, for a record whose end cannot be found.
    std::optional<macro_record> read_record(macro_unit& records) const
    {
        byte_cursor& in = records.in;
        macro_record record{.code = in.u8()};
        switch (record.code) {
        case DW_MACRO_end:
        case DW_MACRO_GNU_end_file: break;
        case DW_MACRO_GNU_define:
        case DW_MACRO_GNU_undef:
            record.line = static_cast<int>(in.uleb128());
            record.text = in.string();
            break;
        case DW_MACRO_GNU_define_indirect:
        case DW_MACRO_GNU_undef_indirect:
            // From here on an indirect record looks like a plain one, so decode_records() has to
            // know just the two plain codes.
            record.code = record.code == DW_MACRO_GNU_define_indirect ? DW_MACRO_GNU_define : DW_MACRO_GNU_undef;
            record.line = static_cast<int>(in.uleb128());
            // The width of the string's offset comes from the header of this run, which may differ
            // from that of the compilation unit.
            record.text = text_or_empty(read_indirect_string(unit_.dwarf, read_offset_1(in, records.offset_width)));
            break;
        case DW_MACRO_GNU_start_file:
            record.line = static_cast<int>(in.uleb128());
            record.operand = in.uleb128();
            break;
        case DW_MACRO_GNU_transparent_include:
            // Noted before the offset is read, since a relocation is found by the place it applies
            // to.
            record.operand_at = in.offset();
            record.operand = read_offset_1(in, records.offset_width);
            break;
        default:
            // A vendor's record that can be skipped is returned with its own code, which the
            // callers' switches pass over.
            if (!skip_vendor_operands(records, record.code))
                return std::nullopt;
        }
        // Covers all the reads above at once, so no case has to test the cursor itself.
        if (in.ok())
            return record;
        complain_of_overrun(*records.section);
        return std::nullopt;
    }

    bool skip_vendor_operands(macro_unit& records, unsigned opcode) const
    {
        // The older format has one vendor opcode with fixed operands, a number and a string. With
        // no table to describe others, any other unknown opcode fails below.
        if (!is_extended_ && opcode == DW_MACINFO_vendor_ext)
            return skip_operand(records, DW_FORM_udata) && skip_operand(records, DW_FORM_string);
        const auto described = records.operand_forms.find(opcode);
        if (described == records.operand_forms.end()) {
            complaint("unrecognized DW_MACFINO opcode 0x%x", opcode);
            return false;
        }
        // Operands are skipped in the order of the table, up to the first with an unknown form.
        // After that the start of the next record is lost.
        return std::ranges::all_of(described->second, [&](byte form) { return skip_operand(records, form); });
    }

    bool skip_operand(macro_unit& records, unsigned form) const
    {
        byte_cursor& in = records.in;
        // Only the size matters. A block's length is read and then skipped over: for
        // DW_FORM_block1 the bytes 03 aa bb cc take four in all. Signed and unsigned LEB128
        // numbers end in the same way, so one read does for both.
        switch (form) {
        case DW_FORM_data1:
        case DW_FORM_flag: in.skip(1); break;
        case DW_FORM_data2: in.skip(2); break;
        case DW_FORM_data4: in.skip(4); break;
        case DW_FORM_data8: in.skip(8); break;
        case DW_FORM_string: in.string(); break;
        case DW_FORM_block1: in.skip(in.u8()); break;
        case DW_FORM_block2: in.skip(in.u16()); break;
        case DW_FORM_block4: in.skip(in.u32()); break;
        case DW_FORM_block: in.skip(in.uleb128()); break;
        case DW_FORM_sdata:
        case DW_FORM_udata: in.uleb128(); break;
        case DW_FORM_strp:
        case DW_FORM_sec_offset: in.skip(records.offset_width); break;
        default: complaint("invalid form 0x%x in `%s'", form, records.section->name()); return false;
        }
        return true;
    }

    void decode_unit(const dwarf2_section_info& section, std::uint64_t offset, macro_file_node* file)
    {
        // Included units are decoded by recursion, and how deep they nest is up to the debug info.
        check_host_stack();
        check_quit();
        // An address in memory tells units apart even if they lie at the same offset of different
        // sections. An offset past the end is cut to the end, which keeps the pointer within the
        // buffer.
        const byte* start = section.buffer.data() + std::min<std::uint64_t>(offset, section.buffer.size());
        // Compares with the units still being decoded, not with finished ones. Including a unit
        // twice in a row is therefore allowed, and including it from within itself is not.
        if (std::ranges::count(open_units_, start))
            return complaint("recursive DW_MACRO_GNU_transparent_include in .debug_macro section");
        if (std::optional<macro_unit> records = open_unit(section, offset)) {
            // Must be on the list before its records are decoded: both the test for recursion and
            // that for offset 0 in decode_records() look at it.
            open_units_.push_back(start);
            decode_records(*records, file);
            open_units_.pop_back();
        }
    }

    // An unlinked object keeps the units that several objects share in sections of the same name, one for each group,
    // and only the relocation of the offset tells which of them is meant.
    const dwarf2_section_info& included_section(const macro_unit& from, const macro_record& include) const
    {
        ruk_section* own = from.section->section;
        ruk_section* target = ruk_simple_relocation_target(own->owner, own, include.operand_at);
        // Without a relocation, or with one that leads to the section itself or to one of another
        // name, the offset is taken within the including section.
        if (!target || target == own || std::strcmp(target->name, own->name) != 0)
            return *from.section;
        // Keyed by section, so a group included again finds the same entry. It must be read before
        // its buffer is used to tell where the unit starts.
        dwarf2_section_info& piece = unit_.dwarf.macro_pieces[target];
        piece.section = target;
        unit_.dwarf.read(piece);
        return piece;
    }

    void decode_records(macro_unit& records, macro_file_node* file)
    {
        // True until this run starts its first file. Up to then line numbers should be 0, and
        // after that they should not be.
        bool at_command_line = true;
        while (const std::optional<macro_record> record = read_record(records)) {
            switch (record->code) {
            case DW_MACRO_end: return;
            case DW_MACRO_GNU_define:
            case DW_MACRO_GNU_undef: apply_definition(*record, file, at_command_line); break;
            case DW_MACRO_GNU_start_file:
                // A linker that drops a duplicate of an included unit may leave offset 0 in its place. What is there
                // is the first compilation unit's own list, whose files are not ours.
                if (open_units_.size() > 1 && open_units_.back() == section_.buffer.data())
                    return;
                if ((record->line == 0) != at_command_line)
                    complaint("debug info gives source %d included from %s at %s line %d", record->operand,
                              at_command_line ? "command-line" : "file", record->line == 0 ? "zero" : "non-zero",
                              record->line);
                // The flag is cleared here whatever its value was. For the first file `file` stays
                // as it was passed in, and for later ones it becomes the newly included file.
                if (!std::exchange(at_command_line, false)) // the first is the main file, which is started already
                    file = start_file(*record, file);
                break;
            case DW_MACRO_GNU_end_file:
                // Closing a file makes the one that included it current again. The main file has
                // none, so closing it ends the run, and what should follow is the terminator.
                if (!file)
                    complaint("macro debug info has an unmatched `close_file' directive");
                else if (!(file = file->included_by))
                    return check_terminator(records);
                break;
            case DW_MACRO_GNU_transparent_include:
                // The included definitions go to the current file. `file` is passed by value, so
                // files that the included unit starts or ends do not change the current one here.
                decode_unit(included_section(records, *record), record->operand, file);
                break;
            }
        }
    }

    static void apply_definition(const macro_record& record, macro_file_node* file, bool at_command_line)
    {
        const bool is_definition = record.code == DW_MACRO_GNU_define;
        const char* action = is_definition ? "definition" : "undefinition";
        // A definition is recorded at a place in a file, so without a file it can only be
        // reported.
        if (!file)
            return complaint("debug info with no main source gives macro %s on line %d: %s", action, record.line,
                             record.text);
        // Just a complaint: the definition is still applied, with the line as given.
        if ((record.line == 0) != at_command_line)
            complaint("debug info gives %s macro %s with %s line %d: %s", at_command_line ? "command-line" : "in-file",
                      action, record.line == 0 ? "zero" : "non-zero", record.line, record.text);

        definition_parser definition(record.text);
        if (record.text.empty())
            definition.complain_of_form();
        else if (is_definition)
            definition.define_at({file, record.line});
        else
            macro_remove_def({file, record.line}, record.text);
    }

    macro_file_node* start_file(const macro_record& record, macro_file_node* including) const
    {
        // The file number is looked up in the line table, whose names may be relative to the
        // compilation directory.
        const std::string name = line_file_full_name(record.operand, lines_, comp_dir_);
        if (including)
            return macro_add_include(including, record.line, name);
        if (builder_.pending_macros) // an included unit has no business starting a second main file
            return macro_main(builder_.pending_macros.get());

        // The set is made when the main file is first started, so a unit without one leaves the
        // builder with no macros. The builder owns the set.
        builder_.pending_macros = std::make_unique<macro_set>(unit_.file()->macro_cache);
        macro_file_node* main_file = macro_set_main(builder_.pending_macros.get(), name);
        macro_add_specials(builder_.pending_macros.get());
        return main_file;
    }

    static void check_terminator(const macro_unit& records)
    {
        // The end is tested first because peek() needs a byte to look at. The terminator is left
        // unread.
        if (records.in.at_end())
            complain_of_overrun(*records.section);
        else if (records.in.peek() != DW_MACRO_end)
            complaint("no terminating 0-type entry for macros in `.debug_macinfo' section");
    }

    static void complain_of_overrun(const dwarf2_section_info& section)
    {
        complaint("debug info runs off end of %s section [in module %s]", section.name(), section.file_name());
    }

    const dwarf_loaded_unit& unit_;
    const dwarf2_section_info& section_;
    bool is_extended_; // .debug_macro rather than .debug_macinfo
    const line_program_header& lines_;
    std::string_view comp_dir_;
    symtab_builder& builder_;
    std::vector<const byte*> open_units_; // where each unit being decoded starts
};

// A split unit has its macros in its own file, and the offset in its attribute counts within the
// section there.
dwarf2_section_info& macro_section(const dwarf_loaded_unit& unit, bool is_extended)
{
    if (unit.split_unit)
        return is_extended ? unit.split_unit->file->macro : unit.split_unit->file->macinfo;
    return is_extended ? unit.dwarf.macro : unit.dwarf.macinfo;
}

} // namespace

void read_unit_macros(const die_record* top, const line_program_header& lines, std::string_view comp_dir,
                      symtab_builder& builder)
{
    const attribute* extended = die_own_attribute(top, DW_AT_GNU_macros);
    const attribute* standard = die_own_attribute(top, DW_AT_macro_info);
    if (!extended && !standard)
        return;
    // The complaint does not stop the reading: the extended form is then used and the other
    // ignored.
    if (extended && standard)
        complaint("CU refers to both DW_AT_GNU_macros and DW_AT_macro_info");

    const dwarf_loaded_unit& unit = *top->unit;
    dwarf2_section_info& section = macro_section(unit, extended);
    // Reading comes before the decoder is built, as its cursor and the test for recursion both
    // work on the section's loaded bytes.
    if (unit.dwarf.read(section).empty())
        return complaint("missing %s%s section", extended ? ".debug_macro" : ".debug_macinfo",
                         unit.split_unit ? ".dwo" : "");
    // The offset has to come from the same attribute that chose the section.
    macro_decoder(unit, section, extended, lines, comp_dir, builder).decode((extended ? extended : standard)->number());
}

} // namespace kiv
