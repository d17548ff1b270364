// A symbol's names and its section, and the name of the program's main function.
#include "symtab/symbol.h"

#include "common/errors.h"
#include "common/names.h"
#include "lang/ada/ada.h"
#include "lang/cxx/abi.h"
#include "lang/demangle_settings.h"
#include "lang/go/go.h"
#include "lang/pascal/pascal.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/name_cache.h"
#include "symtab/objfile.h"
#include "utility/text.h"
#include "value/type.h"

#include <algorithm>
#include <set>

namespace kiv {

language_number language_of_main = language_number::unknown;

namespace {

std::string name_of_main;

const char* decode_ada_name(const symbol_common* sym)
{
    std::string decoded = demangle_in_language(sym->name, language_number::ada).value_or(sym->name);
    if (sym->obj_section)
        return sym->obj_section->objfile->objfile_obstack.copy_string(decoded);
    static std::set<std::string> without_objfile;
    return without_objfile.insert(std::move(decoded)).first->c_str();
}

void set_section(symbol_common* sym, objfile_section* section)
{
    sym->obj_section = section;
    sym->section_index = section->the_ruk_section->index;
}

std::string find_main_name()
{
    for (auto ask_language : {ada_main_name, go_main_name, pascal_main_name})
        if (std::optional<std::string> name = ask_language())
            return *name;
    return "main";
}

} // namespace

void symbol_set_language(symbol_common* sym, language_number language)
{
    sym->language = language;
    sym->names_deferred = false;
    sym->demangled = nullptr;
}

void symbol_set_names(symbol_common* sym, std::string_view linkage_name, bool copy, objfile* file)
{
    file->demangled_names->name_symbol(sym, linkage_name, copy);
}

void complete_deferred_names(const symbol_common* sym)
{
    sym->names_from->complete_names(sym);
}

const char* symbol_demangled_name(const symbol_common* sym)
{
    switch (symbol_language(sym)) {
    case language_number::ada:
        if (!sym->demangled)
            sym->demangled = decode_ada_name(sym);
        return sym->demangled;
    case language_number::cplus:
    case language_number::d:
    case language_number::go:
    case language_number::objc:
    case language_number::java:
    case language_number::fortran: return sym->demangled;
    default: return nullptr;
    }
}

const char* symbol_display_name(const symbol_common* sym)
{
    const char* demangled = symbol_demangled_name(sym);
    return demangled ? demangled : sym->name;
}

const char* symbol_common::print_name() const
{
    return demangle ? symbol_display_name(this) : name;
}

const char* symbol_search_name(const symbol_common* sym)
{
    return symbol_language(sym) == language_number::ada ? sym->name : symbol_display_name(sym);
}

bool symbol_has_name(const symbol_common* sym, std::string_view name)
{
    return search_name_answers_to(symbol_search_name(sym), name);
}

bool search_name_answers_to(const char* search_name, std::string_view name)
{
    // Most names differ in their first letter, and need not even be measured.
    if (is_alnum(search_name[0]) && is_alnum(char_at(name)) && to_lower(search_name[0]) != to_lower(name[0]))
        return false;
    return compare_names_ignoring_space(search_name, name) == 0;
}

bool symbol_matches_domain(language_number language, symbol_domain domain, symbol_domain wanted)
{
    bool tags_are_type_names = language == language_number::cplus || language == language_number::d ||
                               language == language_number::java || language == language_number::ada;
    return domain == wanted || (tags_are_type_names && domain == STRUCT_DOMAIN && wanted == VAR_DOMAIN);
}

std::string mangle_method_name(type* class_type, int method_index, int overload_index)
{
    const fn_fieldlist& group = class_type->method_groups()[method_index];
    const fn_field& method = group.overloads[overload_index];
    std::string_view field_name = text_or_empty(group.name), physname = text_or_empty(method.physname);
    if (physname.starts_with("_Z") || is_operator_name(field_name) || is_constructor_name(physname) ||
        is_destructor_name(physname) || physname.starts_with("__dt"))
        return std::string(physname);

    std::string_view class_name = text_or_empty(type_tag_or_name(class_type));
    std::string mangled = string_printf("%s__%s%s", field_name == class_name ? "" : field_name,
                                        method.is_const ? "C" : "", method.is_volatile ? "V" : "");
    // The physical name of a template's or nested class's method names the class already.
    if (!class_name.empty() && !physname.starts_with('t') && !physname.starts_with('Q'))
        string_appendf(mangled, "%d%s", class_name.size(), class_name);
    return mangled.append(physname);
}

bool producer_is_realview(const char* producer)
{
    static constexpr std::string_view prefixes[] = {"ARM C Compiler, ADS", "Thumb C Compiler, ADS",
                                                    "ARM C++ Compiler, ADS", "Thumb C++ Compiler, ADS",
                                                    "ARM/Thumb C/C++ Compiler, RVCT"};
    return std::ranges::any_of(prefixes,
                               [&](std::string_view prefix) { return text_or_empty(producer).starts_with(prefix); });
}

symbol* fixup_symbol_section(symbol* sym, objfile* file)
{
    if (!sym || sym->obj_section || !is_addressed_class(sym->aclass))
        return sym;
    KIV_ASSERT(file || sym->symtab);
    fixup_section(sym, sym->aclass == LOC_BLOCK ? sym->function_block->start : sym->address,
                  file ? file : sym->symtab->objfile);
    return sym;
}

void fixup_section(symbol_common* sym, core_addr address, objfile* file)
{
    // Overlays share addresses, so the name is the better guide. A static local has no minimal symbol of its name.
    if (const minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_name(address, sym->name, file)) {
        sym->obj_section = msymbol->obj_section;
        sym->section_index = msymbol->section_index;
        return;
    }
    for (objfile_section& section : file->sections)
        if (section.contains(address))
            return set_section(sym, &section);
}

void place_symbol_in_section(symbol_common* sym, objfile* file)
{
    objfile_section* home = nullptr;
    for (objfile_section& section : file->sections) {
        core_addr moved = sym->address + section.offset();
        if (!section.contains(moved) || section.the_ruk_section->has(ruk_section::THREAD_LOCAL))
            continue;
        // Of overlays at one address, take the one in which the linker saw the name.
        const minimal_symbol* msymbol = home ? lookup_minimal_symbol_by_pc_name(moved, sym->name, file) : nullptr;
        if (!home || (msymbol && msymbol->obj_section == &section))
            home = &section;
    }
    if (!home) {
        sym->section_index = -1;
        return;
    }
    set_section(sym, home);
    sym->address += home->offset();
}

bool matching_obj_sections(const objfile_section* first, const objfile_section* second)
{
    if (first == second)
        return true;
    if (!first || !second)
        return false;
    if (first->objfile->separate_debug_objfile_backlink != second->objfile &&
        second->objfile->separate_debug_objfile_backlink != first->objfile)
        return false;

    // Prelinking moves the program but not its debug file, so addresses count from each file's entry point.
    const ruk_section &a = *first->the_ruk_section, &b = *second->the_ruk_section;
    return a.size == b.size && a.vma - a.owner->start_address == b.vma - b.owner->start_address &&
           std::string_view(a.name) == b.name;
}

void set_main_name(std::string_view name)
{
    name_of_main = name;
    language_of_main = language_number::unknown;
}

const char* main_name()
{
    if (name_of_main.empty())
        set_main_name(find_main_name());
    return name_of_main.c_str();
}

const char* main_source_file_name()
{
    std::string name = main_name(); // reading partial symbols may set another
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            if (const char* filename = lazy->find_symbol_file(file, name))
                return filename;
    return nullptr;
}

bool is_known_namespace(std::string_view name)
{
    const auto names_it = [&](objfile* file) {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        return lazy && lazy->names_namespace(file, name);
    };
    const bool known = std::ranges::any_of(current_objfiles(), names_it);
    // That may have read many of the files' names, few of which are needed again soon; a lookup that read few of them,
    // as most do through the indexes of names, holds on to them, as giving them all back costs more than the lookup.
    release_mapped_object_file_pages_if_many();
    return known;
}

} // namespace kiv
