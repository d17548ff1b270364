// Expanding a unit together with those that it refers to, so that every symbol of the result has a complete type.
#include "dwarf/expansion.h"

#include "common/catchers.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "dwarf/call_site.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/lines_only.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/producer.h"
#include "dwarf/ranges.h"
#include "dwarf/scopes.h"
#include "dwarf/settings.h"
#include "dwarf/type_units.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"
#include "lang/go/go.h"
#include "symtab/block.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "value/type.h"
#include "value/type_builders.h"

namespace kiv {
namespace {

// Go has no DIE for a package, so its symbol is made from the names of the functions.
void fix_go_package_symbol(unit_expansion& expansion)
{
    objfile* file = expansion.unit.file();
    std::optional<std::string> package;
    for (const symbol* function : expansion.builder.global_symbols) {
        if (function->language != language_number::go || function->aclass != LOC_BLOCK)
            continue;
        std::optional<std::string> name = go_symbol_package_name(function);
        if (!package)
            package = std::move(name);
        else if (name && name != package)
            complaint("Symtab %s has objects from two different Go packages: %s and %s",
                      function->symtab ? function->symtab->filename : file->name.c_str(), *name, *package);
    }
    if (!package)
        return;

    symbol* sym = file->objfile_obstack.make<symbol>();
    symbol_set_language(sym, language_number::go);
    symbol_set_names(sym, *package, true, file);
    sym->domain = STRUCT_DOMAIN;
    sym->aclass = LOC_TYPEDEF;
    sym->type = init_type(TYPE_CODE_MODULE, 0, 0, *package, file);
    sym->type->main_type->tagname = sym->type->name();
    add_symbol_to_list(sym, expansion.builder.global_symbols);
}

void fill_delayed_method_physnames(const unit_expansion& expansion)
{
    for (const auto& [method, die] : expansion.delayed_methods)
        if (const char* physname = die_physname(die))
            method->physname = physname;
}

// Some compilers call everything C, so in that case the file's name knows better.
void set_symtab_language(symtab* table, const dwarf_loaded_unit& unit)
{
    if (!unit.is(language_number::c))
        table->language = unit.language;
}

const call_site_table* make_call_site_table(const unit_expansion& expansion)
{
    if (expansion.call_sites.empty())
        return nullptr;
    std::vector<call_site*> sites;
    for (const auto& [pc, site] : expansion.call_sites)
        sites.push_back(site);
    obstack& pool = expansion.unit.dwarf.pool();
    return pool.make<call_site_table>(pool.copy_array(sites));
}

// What a typedef stands for, as far as the unit has said; a chain that goes on and on is left where it is.
const type* without_typedefs(const type* t)
{
    for (int depth = 0; t && t->code() == TYPE_CODE_TYPEDEF && t->target_type() && depth < 16; ++depth)
        t = t->target_type();
    return t;
}

// A static object and each of its members lie in the object's section, so a type that is longer than what the section
// holds from the object on is damaged. Only once the unit has been read are its types complete.
void complain_of_types_beyond_sections(const symtab* table)
{
    const blockvector& blocks = *table->blockvector;
    for (const block* scope : {blocks.global_block(), blocks.static_block()})
        for (symbol* sym : block_symbols(scope)) {
            const objfile_section* home = sym->obj_section;
            const type* whole = without_typedefs(sym->type);
            if (sym->aclass != LOC_STATIC || !home || !whole)
                continue;
            const std::uint64_t end = home->wide_end_address();
            if (sym->address >= end)
                continue;
            const std::uint64_t room = end - sym->address;
            const auto complain_if_beyond = [&](const type* t, std::uint64_t limit, const char* what) {
                if (t && t->length > limit)
                    complaint("%s of %s is %u bytes long, beyond the end of section %s", what, sym->print_name(),
                              t->length, home->name());
            };
            complain_if_beyond(whole, room, "the type");
            if (whole->code() != TYPE_CODE_STRUCT && whole->code() != TYPE_CODE_UNION)
                continue;
            // A plain member ends within the room, where its offset leaves it. A packed bit-field's storage unit may
            // stand out past the object, but by no more than the widest integer.
            for (const field& member : whole->fields()) {
                if (field_is_static(member) || member.location_kind() != field_location_kind::bitpos)
                    continue;
                const std::uint64_t offset = static_cast<std::uint64_t>(std::max(member.bitpos(), 0)) / 8;
                const std::uint64_t limit = member.bitsize ? room + 16 : room - std::min(room, offset);
                complain_if_beyond(without_typedefs(member.type), limit, "a member's type");
            }
        }
}

// A whole read leaves the layouts of most classes to be read when first asked for, but the check of the static objects
// below asks for those of their types. It asks once the symtab is in the object file's lists, where damage met in a
// layout would leave a unit half read: so they are read first, and such damage fails the read as a whole.
void read_layouts_of_static_objects(const symtab_builder& builder)
{
    for (const pending_list* symbols : {&builder.global_symbols, &builder.file_symbols})
        for (const symbol* sym : *symbols)
            if (const type* whole = without_typedefs(sym->type); sym->aclass == LOC_STATIC && whole)
                if (whole->code() == TYPE_CODE_STRUCT || whole->code() == TYPE_CODE_UNION)
                    whole->contents();
}

symtab* end_comp_unit(unit_expansion& expansion, const die_record* top)
{
    dwarf_loaded_unit& unit = expansion.unit;
    symtab_builder& builder = expansion.builder;
    read_layouts_of_static_objects(builder);
    block* static_block =
        builder.end_symtab_get_static_block(die_scope_pc_bounds(top).high + unit.dwarf.text_offset(), false);
    if (static_block)
        dwarf2_record_block_ranges(top, static_block, builder);
    symtab* table = builder.end_symtab_from_static_block(static_block, unit.file()->sect_index_text, false);
    unit.dwarf.just_read_units.push_back(&unit.per_cu);
    if (!table)
        return nullptr;

    set_symtab_language(table, unit);
    complain_of_types_beyond_sections(table);
    if (producer_describes_every_instruction(unit.producer_text())) {
        table->epilogue_unwind_valid = true;
        table->locations_valid = expansion.has_location_list;
    }
    table->call_sites = make_call_site_table(expansion);
    return table;
}

symtab* end_type_unit(unit_expansion& expansion, const die_record* top)
{
    type_unit_group& group = type_unit_group_of(top);
    if (group.primary_symtab) {
        expansion.builder.augment_type_symtab(group.primary_symtab);
    } else {
        group.primary_symtab = expansion.builder.end_expandable_symtab(0, expansion.unit.file()->sect_index_text);
        if (group.primary_symtab)
            set_symtab_language(group.primary_symtab, expansion.unit);
    }
    return group.primary_symtab;
}

// A template argument lies in no block, so ending the unit gives it no symtab as it gives every block's symbols; yet
// whatever describes a symbol or finds its place in the source reaches its object file through one.
void give_template_arguments_symtab(std::span<symbol* const> arguments, symtab* primary)
{
    for (symbol* argument : arguments)
        if (!argument->symtab)
            argument->symtab = primary;
}

symtab* build_symtab(dwarf_loaded_unit& unit)
{
    die_record* top = unit.dies.front();
    const scoped_whole_read after_lines(unit.per_cu);
    unit_expansion expansion(unit);
    const std::size_t earlier_template_arguments = unit.file()->template_symbols.size();
    if (unit.per_cu.is_debug_types)
        setup_type_unit_groups(top, expansion);
    else
        read_unit_scope(top, expansion);

    if (unit.is(language_number::go))
        fix_go_package_symbol(expansion);
    fill_delayed_method_physnames(expansion);
    symtab* table = unit.per_cu.is_debug_types ? end_type_unit(expansion, top) : end_comp_unit(expansion, top);
    if (table)
        give_template_arguments_symtab(
            std::span(unit.file()->template_symbols).subspan(earlier_template_arguments), table);
    return table;
}

void set_unit_symtab(dwarf2_per_cu& unit, symtab* table)
{
    unit.symtab = table;
    unit.expanded = true;
    if (unit.psymtab) {
        unit.psymtab->symtab = table;
        unit.psymtab->readin = true;
    }
}

void expand_unit(const unit_queue_item& item)
{
    dwarf2_per_cu& unit = *item.unit;
    const char* kind = unit.is_debug_types ? "TU" : "CU";
    if (dwarf2_read_debug)
        log_printf("Expanding symtab of %s at offset 0x%x\n", kind, unit.offset);
    dwarf_loaded_unit* loaded = nullptr;
    try {
        loaded = load_cu(unit, item.pretend_language);
    } catch (const error_exception& failure) {
        // A skeleton whose split file is gone is read as a unit without DIEs, once, and the queue goes on.
        if (failure.code != error_code::not_found)
            throw;
        exception_print(*std_err_stream, failure);
    }
    set_unit_symtab(unit, loaded ? build_symtab(*loaded) : nullptr);
    if (dwarf2_read_debug)
        log_printf("Done expanding %s at offset 0x%x\n", kind, unit.offset);
}

void process_queue(dwarf2_per_objfile& dwarf)
{
    const scoped_restore expanding(dwarf.expanding, true);
    for (auto& queue = dwarf.expansion_queue; !queue.empty(); queue.pop_front()) {
        expand_unit(queue.front());
        queue.front().unit->queued = false;
    }
}

void expand_unit_queue(dwarf2_per_cu& unit)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    enqueue_unit(unit, language_number::minimal);
    if (dwarf.expanding) // spelling a template's argument has made a lookup; the run under way will see to the unit
        return;

    const scope_exit abandon([&] { release_unit_queue(dwarf); });
    if (dwarf2_read_debug)
        log_printf("Expanding one or more symtabs of objfile %s ...\n", dwarf.module());
    process_queue(dwarf);
    if (dwarf2_read_debug)
        log_printf("Done expanding symtabs of %s.\n", dwarf.module());
    age_cached_units(dwarf);
}

// Depth first, and each unit once.
std::vector<symtab*> collect_included_symtabs(const dwarf2_per_cu& unit)
{
    std::vector<symtab*> tables;
    std::unordered_set<const dwarf2_per_cu*> visited{&unit};
    std::vector<const dwarf2_per_cu*> pending(unit.imported_units.rbegin(), unit.imported_units.rend());
    while (!pending.empty()) {
        const dwarf2_per_cu* imported = pending.back();
        pending.pop_back();
        if (!visited.insert(imported).second)
            continue;
        if (imported->symtab)
            tables.push_back(imported->symtab);
        pending.insert(pending.end(), imported->imported_units.rbegin(), imported->imported_units.rend());
    }
    return tables;
}

void record_unit_includes(dwarf2_per_objfile& dwarf)
{
    if (dwarf.expanding)
        return;
    for (const dwarf2_per_cu* unit : std::exchange(dwarf.just_read_units, {})) {
        symtab* table = unit->symtab;
        if (!table || unit->imported_units.empty())
            continue;
        table->includes = dwarf.pool().copy_array(collect_included_symtabs(*unit));

        const symtab* outermost = table;
        while (outermost->user)
            outermost = outermost->user;
        for (symtab* included : table->includes)
            if (!included->user && included != outermost)
                included->user = table;
    }
}

void announce_dependency(const partial_symtab* dependency)
{
    for (const std::string& words :
         {std::string(" "), std::string("and "), dependency->filename + std::string("...")}) {
        filtered_puts(words);
        set_wrap_point("");
    }
    std_out_stream->flush();
}

// A dependency that has a user is an imported unit: the walk of the importing unit queues that.
void expand_psymtab_with_dependencies(partial_symtab* pst)
{
    if (pst->readin)
        return;
    for (partial_symtab* dependency : pst->dependencies) {
        if (dependency->readin || dependency->user)
            continue;
        if (info_verbose)
            announce_dependency(dependency);
        expand_psymtab_with_dependencies(dependency);
    }

    auto* unit = static_cast<dwarf2_per_cu*>(pst->reader_data);
    if (unit && !unit->is_group())
        expand_unit_queue(*unit);
    else // it stands for an included file, or for a group of type units
        pst->readin = true;
}

} // namespace

void dwarf2_psymtab_to_symtab(partial_symtab* pst)
{
    if (pst->readin) {
        report_warning("bug: psymtab for %s is already read in.", pst->filename);
    } else {
        if (info_verbose) {
            filtered_printf("Reading in symbols for %s...", pst->filename);
            std_out_stream->flush();
        }
        expand_psymtab_with_dependencies(pst);
        if (info_verbose)
            filtered_puts("done.\n");
    }
    record_unit_includes(dw2_setup(pst->objfile));
}

symtab* dw2_instantiate_symtab(dwarf2_per_cu& unit)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    KIV_ASSERT(dwarf.using_index);
    if (!unit.expanded) {
        const scope_exit unload([&] { free_cached_units(dwarf); });
        const scoped_reading_symtab reading;
        if (unit.is_group()) {
            auto& group = static_cast<type_unit_group&>(unit);
            for (std::size_t i = 0; i < group.members.size(); ++i)
                expand_unit_queue(*group.members[i]);
            set_unit_symtab(group, group.primary_symtab);
        } else {
            expand_unit_queue(unit);
        }
        record_unit_includes(dwarf);
    }
    return unit.symtab;
}

void expand_unit_now(dwarf2_per_cu& unit)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    const scoped_reading_symtab reading;
    if (dwarf.expanding) { // a lookup made while other units are read needs this one at once
        expand_unit({.unit = &unit, .pretend_language = language_number::minimal});
        return;
    }
    expand_unit_queue(unit);
    record_unit_includes(dwarf);
}

void reject_import_in_type_unit(const dwarf_loaded_unit& unit)
{
    if (unit.per_cu.is_debug_types)
        throw_formatted_error("Dwarf Error: DW_TAG_imported_unit is not supported in type units [in module %s]",
                              unit.module());
}

} // namespace kiv
