// Units, functions, blocks and namespaces. Types are read only as some DIE refers to them.
#include "dwarf/scopes.h"

#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "dwarf/aggregates.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/line_program.h"
#include "dwarf/lines_only.h"
#include "dwarf/macros.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/producer.h"
#include "dwarf/ranges.h"
#include "dwarf/simple_location.h"
#include "dwarf/symbols.h"
#include "dwarf/type_units.h"
#include "dwarf/types.h"
#include "dwarf/unit_cache.h"
#include "lang/cxx/lookup.h"
#include "lang/language.h"
#include "symtab/objfile.h"
#include "value/type.h"

#include <algorithm>

namespace kiv {
namespace {

void expand_children(const die_record* die, unit_expansion& expansion)
{
    for (die_record* child : die->children())
        expand_die(child, expansion);
}

// Returns the header, or null.
line_program_header* adopt_line_header(const die_record* top, unit_expansion& expansion)
{
    expansion.lines = read_line_program_header(top);
    line_program_header* lines = expansion.lines ? &*expansion.lines : nullptr;
    expansion.unit.line_header = lines;
    return lines;
}

bool tags_agree(const die_record* instance, const die_record* origin)
{
    return instance->tag == origin->tag ||
           (instance->tag == DW_TAG_inlined_subroutine && origin->tag == DW_TAG_subprogram);
}

const die_record* ultimate_origin(const die_record* die)
{
    for (cycle_guard guard; !guard.revisits(die);)
        if (const attribute* origin = die_find_attribute(die, DW_AT_abstract_origin))
            die = follow_die_reference(die, *origin);
        else
            break;
    return die;
}

// The offsets, sorted, of those children of the origin that the instance has its own version of.
std::vector<dwarf_offset> replaced_children(const die_record* instance, const die_record* origin)
{
    std::vector<dwarf_offset> offsets;
    for (const die_record* child : instance->children()) {
        const die_record* abstract = ultimate_origin(child);
        if (abstract == child)
            continue;
        if (!tags_agree(child, abstract))
            complaint("Child DIE 0x%x and its abstract origin 0x%x have different tags", child->offset,
                      abstract->offset);
        if (abstract->parent == origin)
            offsets.push_back(abstract->offset);
        else
            complaint("Child DIE 0x%x and its abstract origin 0x%x have different parents", child->offset,
                      abstract->offset);
    }

    std::ranges::sort(offsets);
    for (std::size_t i = 1; i < offsets.size(); ++i)
        if (offsets[i] == offsets[i - 1])
            complaint("Multiple children of DIE 0x%x refer to DIE 0x%x as their abstract origin", instance->offset,
                      offsets[i]);
    return offsets;
}

// An instance of a function mentions only what it has placed somewhere; the rest is in its abstract origin.
void inherit_origin_children(const die_record* instance, unit_expansion& expansion)
{
    const attribute* link = die_find_attribute(instance, DW_AT_abstract_origin);
    if (!link)
        return;
    const die_record* origin = follow_die_reference(instance, *link);
    if (!tags_agree(instance, origin))
        complaint("DIE 0x%x and its abstract origin 0x%x have different tags", instance->offset, origin->offset);

    const std::vector<dwarf_offset> replaced = replaced_children(instance, origin);
    for (die_record* child : origin->children())
        if (!std::ranges::binary_search(replaced, child->offset))
            expand_die(child, expansion);
}

// The using directives in the body of a method may be listed with its declaration.
void inherit_using_directives(const die_record* function, unit_expansion& expansion)
{
    if (!function->unit->is(language_number::cplus) || !die_find_attribute(function, DW_AT_specification))
        return;
    cycle_guard guard;
    for (const die_record* die = die_origin_of(function); die && !guard.revisits(die); die = die_origin_of(die))
        for (die_record* child : die->children())
            if (child->tag == DW_TAG_imported_module)
                expand_die(child, expansion);
}

void read_lexical_block(const die_record* die, unit_expansion& expansion)
{
    const std::optional<pc_bounds> code = die_pc_bounds(die);
    if (!code)
        return;

    symtab_builder& builder = expansion.builder;
    const core_addr base = expansion.unit.dwarf.text_offset();
    const scoped_restore in_block(expansion.directly_in_function, false);
    builder.push_context(0, code->low + base);
    expand_children(die, expansion);

    scope_context scope = builder.pop_context();
    if (!builder.local_symbols.empty() || builder.using_directives) {
        block* made =
            builder.finish_block(nullptr, builder.local_symbols, scope.old_blocks, scope.start_addr, code->high + base);
        dwarf2_record_block_ranges(die, made, builder);
    }
    builder.resume_context(std::move(scope));
}

// A function that the compiler made, as one that runs a unit's static constructors, may have a linkage name alone.
bool has_linkage_name(const die_record* die)
{
    const char* linkage = die_linkage_name(die);
    return linkage && *linkage;
}

bool function_has_name(const die_record* die)
{
    const attribute* name = die_find_attribute(die, DW_AT_name);
    return (name && name->string()) || has_linkage_name(die);
}

symbol* make_function_symbol(die_record* die, unit_expansion& expansion)
{
    symbol* storage = nullptr;
    for (const die_record* child : die->children())
        if (!storage && is_template_parameter_tag(child->tag))
            storage = expansion.unit.dwarf.pool().make<template_symbol>();

    // A function that the compiler made may have no name but the one that the linker sees.
    const char* linkage_only = die_name(die) ? nullptr : die_physname(die);
    symbol* function = new_symbol_full(die, type_of_die(die), expansion, storage, linkage_only);
    if (const attribute* frame_base = die_find_attribute(die, DW_AT_frame_base))
        dwarf2_symbol_mark_computed(*frame_base, function, *die->unit);
    return function;
}

void read_function_body(const die_record* die, symbol* function, unit_expansion& expansion)
{
    const scoped_restore local_list(expansion.list_in_scope, &expansion.builder.local_symbols);
    const scoped_restore in_function(expansion.directly_in_function, true);

    std::vector<symbol*> template_arguments;
    for (die_record* child : die->children()) {
        if (!is_template_parameter_tag(child->tag))
            expand_die(child, expansion);
        else if (symbol* argument = new_symbol_full(child, nullptr, expansion))
            template_arguments.push_back(argument);
    }
    inherit_origin_children(die, expansion);
    inherit_using_directives(die, expansion);

    if (function->is_template_function) {
        auto* instance = static_cast<template_symbol*>(function);
        instance->template_arguments = expansion.unit.dwarf.pool().copy_array(template_arguments).data();
        instance->template_argument_count = static_cast<int>(template_arguments.size());
    }
}

void read_func_scope(die_record* die, unit_expansion& expansion)
{
    // Without the place of its call, an inlined function cannot be shown as a frame.
    if (die->tag == DW_TAG_inlined_subroutine &&
        (!die_find_attribute(die, DW_AT_call_line) || !die_find_attribute(die, DW_AT_call_file)))
        return read_lexical_block(die, expansion);

    if (!function_has_name(die))
        return complaint("missing name for subprogram DIE at %d", die->offset);
    const std::optional<pc_bounds> code = die_pc_bounds(die);
    if (!code) {
        if (!die_flag(die, DW_AT_external))
            complaint("cannot get low and high bounds for subprogram DIE at %d", die->offset);
        return;
    }
    if (!die_name(die) && !has_linkage_name(die))
        return;

    const dwarf_loaded_unit& unit = *die->unit;
    symtab_builder& builder = expansion.builder;
    const core_addr base = unit.dwarf.text_offset();
    symbol* function = make_function_symbol(die, expansion);
    builder.push_context(0, code->low + base).name = function;
    read_function_body(die, function, expansion);

    scope_context scope = builder.pop_context();
    block* body =
        builder.finish_block(function, builder.local_symbols, scope.old_blocks, scope.start_addr, code->high + base);
    if (unit.is(language_number::cplus) || unit.is(language_number::fortran)) {
        // The class of a method is its scope, which the debug information names even where no namespace is used.
        // The functions of a large program lie in few scopes, so each scope's text is kept once for the object file.
        const auto prefix = die_scope_prefix(die);
        const auto keep = [&](std::string_view text) { return unit.dwarf.block_scopes.keep(text, unit.dwarf.pool()); };
        cp_set_block_scope(function, body, keep, prefix, builder.has_namespace_info || !prefix.empty());
    }
    dwarf2_record_block_ranges(die, body, builder);
    builder.resume_context(std::move(scope));
}

void read_namespace(die_record* die, unit_expansion& expansion)
{
    expansion.builder.has_namespace_info = true;
    if (!die_find_attribute(die, DW_AT_extension)) {
        type* namespace_type = type_of_die(die);
        new_symbol_full(die, namespace_type, expansion);
        bool anonymous = false;
        namespace_display_name(die, anonymous);
        if (anonymous) // the names in an anonymous namespace are visible around it
            cp_add_using_directive(die_scope_prefix(die), namespace_type->name(), {}, {}, {},
                                   expansion.unit.dwarf.pool());
    }
    expand_children(die, expansion);
}

void read_common_block(const die_record* die, unit_expansion& expansion)
{
    core_addr base = 0;
    if (const attribute* location = die_find_attribute(die, DW_AT_location); location && location->is_block())
        base = decode_simple_location(location->block(), *die->unit);
    else if (location)
        complain_of_location_form(*location, "common block member");

    for (die_record* child : die->children()) {
        symbol* member = new_symbol_full(child, nullptr, expansion);
        if (const std::optional<longest> offset = member ? member_location_offset(child) : std::nullopt) {
            member->address = base + static_cast<core_addr>(*offset);
            add_symbol_to_list(member, expansion.builder.global_symbols);
        }
    }
}

void read_imported_unit(const die_record* die, unit_expansion& expansion)
{
    dwarf_loaded_unit& unit = expansion.unit;
    reject_import_in_type_unit(unit);
    if (const attribute* import = die_find_attribute(die, DW_AT_import)) {
        dwarf2_per_cu& imported = dwarf2_find_containing_comp_unit(unit.dwarf, import->referenced_offset());
        queue_unit_if_needed(unit, imported, unit.language);
        unit.per_cu.imported_units.push_back(&imported);
        expansion.builder.imports_units = true;
    }
}

// What the full walk does with a function, but for the types that it defines: they are local, so only their contents
// matter, and those the type of some file-scope symbol may show.
void read_func_types(die_record* die, unit_expansion& expansion);

void read_lexical_block_types(const die_record* die, unit_expansion& expansion)
{
    if (die_pc_bounds(die))
        expand_children(die, expansion);
}

void read_func_types(die_record* die, unit_expansion& expansion)
{
    if (die->tag == DW_TAG_inlined_subroutine &&
        (!die_find_attribute(die, DW_AT_call_line) || !die_find_attribute(die, DW_AT_call_file)))
        return read_lexical_block_types(die, expansion);
    // A function with a name string has a name: only its spelling is left to work out, which no type here needs.
    if (!function_has_name(die) || !die_pc_bounds(die))
        return;

    const scoped_restore local_list(expansion.list_in_scope, &expansion.builder.local_symbols);
    const scoped_restore in_function(expansion.directly_in_function, true);
    for (die_record* child : die->children())
        if (!is_template_parameter_tag(child->tag))
            expand_die(child, expansion);
    inherit_origin_children(die, expansion);
}

bool is_named_ada_array(const die_record* die, const unit_expansion& expansion)
{
    return expansion.unit.is(language_number::ada) && die_find_attribute(die, DW_AT_name) && !die_is_declaration(die);
}

// Reads a DIE that a whole walk and a types-only walk read alike, a type or a scope that holds types, and tells whether
// it was one.
bool expand_type_or_scope(die_record* die, unit_expansion& expansion)
{
    switch (die->tag) {
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_interface_type: read_struct_scope(die, expansion); return true;
    case DW_TAG_enumeration_type: process_enumeration_scope(die, expansion); return true;
    case DW_TAG_typedef: {
        const char* physname = nullptr;
        type* alias = type_of_die(die, physname);
        new_symbol_full(die, alias, expansion, nullptr, physname);
        return true;
    }
    case DW_TAG_subrange_type:
    case DW_TAG_base_type: new_symbol_full(die, type_of_die(die), expansion); return true;
    case DW_TAG_array_type:
        // An Ada array type is a type of its own, named by its declaration; elsewhere an array has no name to find.
        if (!is_named_ada_array(die, expansion))
            return false;
        new_symbol_full(die, type_of_die(die), expansion);
        return true;
    case DW_TAG_namespace: read_namespace(die, expansion); return true;
    case DW_TAG_module:
        expansion.builder.has_namespace_info = true;
        expand_children(die, expansion);
        return true;
    default: return false;
    }
}

void expand_die_for_types(die_record* die, unit_expansion& expansion)
{
    if (expand_type_or_scope(die, expansion))
        return;
    switch (die->tag) {
    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine: read_func_types(die, expansion); break;
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block: read_lexical_block_types(die, expansion); break;
    case DW_TAG_imported_unit: expansion.needs_whole_unit = true; break;
    default: break; // variables, labels, using directives and call sites name no type of their own
    }
}

} // namespace

// These compilers have no language code of their own.
void correct_language_by_producer(dwarf_loaded_unit& unit)
{
    if (producer_is_ibm_opencl(unit.producer_text()))
        unit.language = language_number::opencl;
    if (unit.producer_text().find("Zelk Go ") != std::string_view::npos) {
        unit.language = language_number::go;
        unit.language_details = language_record_by_number(unit.language);
    }
}

void start_unit_symtab(symtab_builder& builder, const dwarf_loaded_unit& unit, std::string_view name,
                       std::string_view directory, core_addr low)
{
    builder.start_symtab(name, directory, low);
    builder.record_debugformat("DWARF 2");
    builder.record_producer(unit.producer);
    builder.has_namespace_info = false;
    builder.compiler_output_level = 2;
}

namespace {

// Starts the symtab of the unit that TOP heads, at its lowest address. The directory that comes back is where the
// unit was compiled, which the names of its files are relative to.
std::string start_symtab_of_unit(die_record* top, unit_expansion& expansion)
{
    dwarf_loaded_unit& unit = expansion.unit;
    const pc_bounds code = die_scope_pc_bounds(top);
    auto [name, directory] = unit_file_and_directory(top);
    correct_language_by_producer(unit);
    start_unit_symtab(expansion.builder, unit, name, directory,
                      std::min(code.low, code.high) + unit.dwarf.text_offset());
    return std::move(directory);
}

} // namespace

void read_unit_type_scope(die_record* top, unit_expansion& expansion,
                          function_ref<symtab*(const subfile&)> file_symtab)
{
    const std::string directory = start_symtab_of_unit(top, expansion);

    // The files are named as the line program would name them, which makes the same subfiles.
    if (line_program_header* lines = adopt_line_header(top, expansion)) {
        subfile* const primary = expansion.builder.current_subfile;
        for (line_file_entry& file : lines->files)
            if (subfile* made = start_line_subfile(expansion.builder, *lines, file, directory); made != primary)
                file.symtab = file_symtab(*made);
        expansion.builder.current_subfile = primary;
    }
    expand_children(top, expansion);
}

void read_unit_scope(die_record* top, unit_expansion& expansion)
{
    dwarf_loaded_unit& unit = expansion.unit;
    const std::string directory = start_symtab_of_unit(top, expansion);

    // First the lines: symbols refer to the symtabs that this makes for their files.
    line_program_header* lines = adopt_line_header(top, expansion);
    if (unit.per_cu.lines_only)
        resume_after_lines(*unit.per_cu.lines_only, lines, expansion.builder);
    else if (lines)
        decode_line_program(*lines, unit, expansion.builder, directory);
    expand_children(top, expansion);
    if (lines)
        read_unit_macros(top, *lines, directory, expansion.builder);
}

void setup_type_unit_groups(die_record* top, unit_expansion& expansion)
{
    type_unit_group& group = type_unit_group_of(top);
    line_program_header* lines = adopt_line_header(top, expansion);

    if (group.primary_symtab) {
        expansion.builder.restart_symtab(0);
    } else {
        start_unit_symtab(expansion.builder, expansion.unit, "", "", 0);
        group.symtabs.clear();
        for (std::size_t i = 0; lines && i < lines->files.size(); ++i) {
            subfile* file = start_line_subfile(expansion.builder, *lines, lines->files[i], "");
            if (!file->symtab)
                file->symtab = allocate_symtab(file->name, expansion.unit.file());
            group.symtabs.push_back(file->symtab);
        }
    }

    for (std::size_t i = 0; lines && i < std::min(lines->files.size(), group.symtabs.size()); ++i)
        lines->files[i].symtab = group.symtabs[i];
    expand_children(top, expansion);
}

void expand_die(die_record* die, unit_expansion& expansion)
{
    if (die->being_expanded) // an abstract origin can be made to contain its own instance
        return;
    check_host_stack();
    release_pages_while_reading(expansion.unit.dwarf);
    const scoped_restore busy(die->being_expanded, true);
    if (expansion.types_only)
        return expand_die_for_types(die, expansion);

    switch (die->tag) {
    case DW_TAG_array_type: expand_type_or_scope(die, expansion); break;
    case DW_TAG_padding:
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type:
    case DW_TAG_string_type:
    case DW_TAG_subroutine_type:
    case DW_TAG_ptr_to_member_type:
    case DW_TAG_set_type:
    case DW_TAG_common_inclusion: break;

    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine: read_func_scope(die, expansion); break;
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block: read_lexical_block(die, expansion); break;
    case DW_TAG_common_block: read_common_block(die, expansion); break;

    case DW_TAG_imported_declaration:
    case DW_TAG_imported_module: read_using_directive(die, expansion); break;
    case DW_TAG_imported_unit: read_imported_unit(die, expansion); break;
    case DW_TAG_GNU_call_site: read_call_site_scope(die, expansion); break;
    default:
        if (!expand_type_or_scope(die, expansion))
            new_symbol_full(die, nullptr, expansion);
    }
}

} // namespace kiv
