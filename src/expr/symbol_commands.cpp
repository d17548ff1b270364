// "info symbol" and "info address": from an address to its symbol, and from a symbol to where it is stored.

#include "arch/kivarch.h"
#include "arch/user_registers.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "lang/demangle_settings.h"
#include "lang/language.h"
#include "ruk/section.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "ui/escapes.h"
#include "ui/output.h"

namespace kiv {

namespace {

// False when no symbol of the section covers the address.
bool describe_address_in_section(core_addr address, objfile_section* section)
{
    // The end of a section that ends with memory wraps round to 0, so the test is by offset.
    core_addr run_address = overlay_mapped_address(address, section);
    if (!section->contains(run_address))
        return false;
    const minimal_symbol* entry = lookup_minimal_symbol_by_pc_section(run_address, section);
    if (!entry)
        return false;

    filtered_puts(with_visible_controls(entry->print_name()));
    if (run_address != entry->address)
        filtered_printf(" + %u", run_address - entry->address);
    filtered_puts(pc_in_unmapped_range(address, section) ? " in load address range of " : " in ");
    if (section_is_overlay(section))
        filtered_printf("%s overlay ", section_is_mapped(section) ? "mapped" : "unmapped");
    filtered_printf("section %s", section->name());
    if (several_object_files_named())
        filtered_printf(" of %s", section->objfile->name);
    filtered_puts("\n");
    return true;
}

void sym_info(std::string_view args, bool)
{
    if (args.empty())
        error_missing_argument("address");
    core_addr address = parse_and_eval_address(args);
    bool found = false;
    for (objfile* file : current_objfiles())
        if (!file->separate_debug_objfile_backlink)
            for (objfile_section& section : file->sections)
                found |= describe_address_in_section(address, &section);
    if (!found)
        filtered_printf("No symbol matches %s.\n", args);
}

std::string overlay_note(kivarch* arch, core_addr address, const objfile_section* section)
{
    if (!section_is_overlay(section))
        return {};
    return string_printf(",\n -- loaded at %s in overlay section %s",
                         format_target_address(arch, overlay_unmapped_address(address, section)), section->name());
}

std::string fixed_place(std::string_view what, kivarch* arch, core_addr address, const objfile_section* section)
{
    return string_printf("%s at address %s%s", what, format_target_address(arch, address),
                         overlay_note(arch, address, section));
}

std::string unresolved_place(const symbol* sym, kivarch* arch)
{
    const minimal_symbol* entry = lookup_minimal_symbol(sym->name);
    if (!entry)
        return "unresolved";
    const objfile_section* section = entry->obj_section;
    if (section && (section->the_ruk_section->flags & ruk_section::THREAD_LOCAL))
        return string_printf("a thread-local variable at offset %s in the thread-local storage for `%s'",
                             format_target_address(arch, entry->address), section->objfile->name);
    return fixed_place("static storage", arch, entry->address, section);
}

std::string place_of(const symbol* sym)
{
    kivarch* arch = objfile_arch(sym->symtab->objfile);
    auto register_name = [&] { return register_name_or_number(arch, sym->register_ops->register_number(sym, arch)); };
    auto offset = [&] { return static_cast<std::int32_t>(sym->constant); };
    switch (sym->aclass) {
    case LOC_CONST:
    case LOC_CONST_BYTES: return "constant";
    case LOC_STATIC: return fixed_place("static storage", arch, sym->address, sym->obj_section);
    case LOC_LABEL: return fixed_place("a label", arch, sym->address, sym->obj_section);
    case LOC_BLOCK: return fixed_place("a function", arch, sym->function_block->start, sym->obj_section);
    case LOC_REGISTER:
        return string_printf("%s in register %s", sym->is_argument ? "an argument" : "a variable", register_name());
    case LOC_REGPARM_ADDR: return string_printf("address of an argument in register %s", register_name());
    case LOC_ARG: return string_printf("an argument at offset %d", offset());
    case LOC_REF_ARG: return string_printf("a reference argument at offset %d", offset());
    case LOC_LOCAL: return string_printf("a local variable at frame offset %d", offset());
    case LOC_TYPEDEF: return "a typedef";
    case LOC_UNRESOLVED: return unresolved_place(sym, arch);
    case LOC_OPTIMIZED_OUT: return "optimized out";
    default: return "of unknown (botched) type";
    }
}

void begin_sentence(std::string_view name)
{
    filtered_puts("Symbol \"");
    filtered_print_symbol_name(*std_out_stream, name, current_language->la_number, demangle_ansi);
    filtered_puts("\" is ");
}

void describe_minimal_symbol(std::string_view name)
{
    const minimal_symbol* entry = lookup_minimal_symbol(name);
    if (!entry)
        throw_formatted_error("No symbol \"%s\" in current context.", name);
    kivarch* arch = objfile_arch(msymbol_objfile(entry));
    begin_sentence(name);
    filtered_printf("at %s in a file compiled without debugging%s.\n", format_target_address(arch, entry->address),
                    overlay_note(arch, entry->address, entry->obj_section));
}

// A C++ name with blanks or parentheses in it is written between single quotes, which are no part of the name.
std::string_view unquoted_name(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'' &&
        text.find('\'', 1) == text.size() - 1)
        return text.substr(1, text.size() - 2);
    return text;
}

void info_address_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("Argument required.");
    args = unquoted_name(args);
    const block* scope = get_selected_block();
    const block_symbol found = lookup_symbol(args, scope, VAR_DOMAIN, fields_of_this::stop_at);
    const symbol* sym = found.sym;
    if (found.is_field_of_this) {
        begin_sentence(args);
        filtered_printf("a field of the local class variable `%s'\n",
                        current_language->la_number == language_number::objc ? "self" : "this");
    } else if (!sym) {
        describe_minimal_symbol(args);
    } else {
        filtered_printf("Symbol \"%s\" is ", with_visible_controls(sym->print_name()));
        if (sym->aclass == LOC_COMPUTED)
            sym->ops->describe_location(sym, scope ? get_frame_address_in_block(get_selected_frame()) : 0,
                                        *std_out_stream);
        else
            filtered_puts(place_of(sym));
        filtered_puts(".\n");
    }
}

} // namespace

void _initialize_symbol_places()
{
    add_info_command("address", info_address_command, "Describe where symbol SYM is stored.");
    add_info_command("symbol", sym_info,
                     "Describe what symbol is at location ADDR.\n"
                     "Only for symbols with fixed locations (global or static scope).");
}

} // namespace kiv
