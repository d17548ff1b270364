// Addresses in symbolic form, and the lines of variable listings.

#include "value/print_address.h"

#include "ui/escapes.h"
#include "arch/kivarch.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame_values.h"
#include "frame/function_lookup.h"
#include "lang/demangle_settings.h"
#include "lang/language.h"
#include "symtab/block.h"
#include "symtab/minimal_symbol.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "ui/output.h"
#include "value/print.h"

namespace kiv {

namespace {

unsigned max_symbolic_offset = print_unlimited;
bool symbol_filename = false;

// A data symbol without a size is only a marker, such as the start of a section.
bool describes_addresses(const minimal_symbol* entry)
{
    return entry && (entry->size != 0 || entry->kind == minsym_text || entry->kind == minsym_text_ifunc ||
                     entry->kind == minsym_file_text);
}

} // namespace

std::optional<symbolic_address> address_to_symbolic_parts(kivarch* arch, core_addr address, bool demangled)
{
    symbolic_address parts;
    objfile_section* section = overlay_debugging != overlay_off ? find_pc_overlay(address) : nullptr;
    if (section && pc_in_unmapped_range(address, section)) {
        parts.unmapped = true;
        address = overlay_mapped_address(address, section);
    }

    const minimal_symbol* entry = lookup_minimal_symbol_by_pc_section(address, section);
    const symbol_common* nearest = nullptr;
    core_addr start = 0;
    const std::optional<function_at_pc> function = find_pc_sect_function_names(address, section);
    if (function) {
        address = kivarch_addr_bits_remove(arch, address);
        nearest = &function->names;
        start = function->start;
    }
    if (describes_addresses(entry) && (!nearest || entry->address > start)) {
        nearest = entry;
        start = entry->address;
    }
    if (!nearest || address > ulongest{start} + max_symbolic_offset)
        return std::nullopt;

    parts.name = demangled || asm_demangle ? nearest->print_name() : nearest->name;
    parts.offset = address - start;
    if (symbol_filename) {
        if (sal_record position = find_pc_sect_line(address, section, false); position.symtab) {
            parts.file = position.symtab->filename;
            parts.line = position.line;
        }
    }
    return parts;
}

bool print_symbolic_address(kivarch* arch, core_addr address, ui_file& stream, bool demangled, std::string_view lead_in)
{
    std::optional<symbolic_address> parts = address_to_symbolic_parts(arch, address, demangled);
    if (!parts)
        return false;
    std::string text = parts->name;
    if (parts->offset != 0)
        string_appendf(text, "+%u", parts->offset);
    if (!parts->file.empty())
        text += parts->line == -1 ? " in " + parts->file : string_printf(" at %s:%d", parts->file, parts->line);
    const char* star = parts->unmapped ? "*" : "";
    filtered_fprintf(stream, "%s<%s%s%s>", lead_in, star, with_visible_controls(text), star);
    return true;
}

void print_address(kivarch* arch, core_addr address, ui_file& stream)
{
    filtered_fputs(format_target_address(arch, address), stream);
    print_symbolic_address(arch, address, stream, asm_demangle, " ");
}

bool print_address_demangled(const value_print_settings& settings, kivarch* arch, core_addr address, ui_file& stream,
                             bool demangled)
{
    if (!settings.addresses)
        return print_symbolic_address(arch, address, stream, demangled, "");
    filtered_fputs(format_target_address(arch, address), stream);
    print_symbolic_address(arch, address, stream, demangled, " ");
    return true;
}

void print_variable_and_value(std::string_view name, symbol* variable, frame_record* frame, ui_file& stream, int indent)
{
    if (name.empty())
        name = variable->print_name();
    filtered_fprintf_indented(2 * indent, stream, "%s = ", name);
    try {
        value_print_settings settings = get_user_print_options();
        settings.deref_refs = true;
        val_print_value(read_var_value(variable, frame), stream, indent, settings, current_language);
    } catch (const error_exception& failure) {
        filtered_fprintf(stream, "<error reading variable %s (%s)>", name, failure.message);
    }
    filtered_fputs("\n", stream);
}

void _initialize_symbolic_addresses()
{
    add_setshow_uinteger_cmd(max_symbolic_offset,
                             {.name = "max-symbolic-offset",
                              .lists = print_settings_lists,
                              .set_doc = "Set the largest offset that will be printed in <symbol+1234> form.",
                              .show_doc = "Show the largest offset that will be printed in <symbol+1234> form.",
                              .show_format = "The largest offset that will be printed in <symbol+1234> form is %s.\n"});
    add_setshow_boolean_cmd(symbol_filename,
                            {.name = "symbol-filename",
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of source filename and line number with <symbol>.",
                             .show_doc = "Show printing of source filename and line number with <symbol>.",
                             .show_format = "Printing of source filename and line number with <symbol> is %s.\n"});
}

} // namespace kiv
