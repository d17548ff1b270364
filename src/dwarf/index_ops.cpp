// The operations by which lookups reach the unexpanded units of a file that has an index. They also serve a file that
// is expanded in full at once, and has no index: then there is nothing left for them to find.
#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/index_reader.h"
#include "dwarf/per_objfile.h"
#include "dwarf/type_units.h"
#include "dwarf/unit_reader.h"
#include "symtab/address_map.h"
#include "symtab/lazy_symbols.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {
namespace {

// The units that have line tables: compilation units, and groups of type units.
std::vector<dwarf2_per_cu*> primary_units(dwarf2_per_objfile& dwarf)
{
    build_type_unit_groups(dwarf, [](die_reader_state&, die_record*) {});
    std::vector<dwarf2_per_cu*> units;
    for (dwarf2_per_cu& unit : dwarf.all_comp_units)
        units.push_back(&unit);
    for (type_unit_group& group : dwarf.all_type_unit_groups)
        units.push_back(&group);
    return units;
}

// Null for a unit that is expanded, whose files are among the symtabs.
unit_file_names* unexpanded_file_names(dwarf2_per_cu& unit)
{
    check_quit();
    return unit.expanded ? nullptr : dw2_get_file_names(unit);
}

bool kind_is_in_domain(index_symbol_kind kind, symbol_domain domain)
{
    switch (domain) {
    case VAR_DOMAIN: return kind >= KIV_INDEX_SYMBOL_KIND_TYPE && kind <= KIV_INDEX_SYMBOL_KIND_FUNCTION;
    case STRUCT_DOMAIN: return kind == KIV_INDEX_SYMBOL_KIND_TYPE;
    case LABEL_DOMAIN: return kind == KIV_INDEX_SYMBOL_KIND_OTHER;
    default: return true;
    }
}

// The last unit first, as the partial symtabs that the same file would have without its index list them, so that a
// search by file answers in the same order with the index and without it.
std::vector<dwarf2_per_cu*> units_in_search_order(dwarf2_per_objfile& dwarf)
{
    std::vector<dwarf2_per_cu*> units = primary_units(dwarf);
    std::ranges::reverse(units);
    return units;
}

void number_in_search_order(objfile* file, function_ref<void(const symtab*, std::size_t)> visit)
{
    std::size_t place = 0;
    for (const dwarf2_per_cu* unit : units_in_search_order(dw2_setup(file))) {
        if (unit->symtab)
            visit(unit->symtab, place);
        ++place;
    }
}

bool kind_is_searched(index_symbol_kind kind, search_domain wanted)
{
    switch (wanted) {
    case VARIABLES_DOMAIN: return kind == KIV_INDEX_SYMBOL_KIND_VARIABLE;
    case FUNCTIONS_DOMAIN: return kind == KIV_INDEX_SYMBOL_KIND_FUNCTION;
    case TYPES_DOMAIN: return kind == KIV_INDEX_SYMBOL_KIND_TYPE;
    default: return true;
    }
}

void dw2_index_expand_name(dwarf2_per_objfile& dwarf, std::optional<block_index> wanted_block, std::string_view name,
                           symbol_domain domain)
{
    for (const index_entry entry : index_find_symbol(*dwarf.index_view, name)) {
        const bool is_in_block = !wanted_block || entry.is_static == (wanted_block != GLOBAL_BLOCK);
        if (dwarf.index_view->has_kinds() && !(is_in_block && kind_is_in_domain(entry.kind, domain)))
            continue;
        if (dwarf2_per_cu* unit = dw2_get_cu(dwarf, entry.unit))
            dw2_instantiate_symtab(*unit);
    }
}

// Offers the symtabs that the expansion adds.
bool dw2_index_expand_and_apply(dwarf2_per_cu& unit, const source_file_query& query, symtab_visitor visit)
{
    const objfile* file = unit.owner->file;
    symtab* newest_before = file->symtabs;
    dw2_instantiate_symtab(unit);
    return iterate_over_some_symtabs(query, visit, file->symtabs, newest_before);
}

void mark_units_by_file(dwarf2_per_objfile& dwarf, name_matcher match_file)
{
    std::unordered_map<const unit_file_names*, bool> verdicts;
    for (dwarf2_per_cu* unit : primary_units(dwarf)) {
        unit->quick.mark = false;
        if (const unit_file_names* files = unexpanded_file_names(*unit)) {
            const auto [verdict, is_new] = verdicts.try_emplace(files);
            if (is_new)
                verdict->second = std::ranges::any_of(
                    files->names, [&](const std::string& name) { return match_file(name.c_str()); });
            unit->quick.mark = verdict->second;
        }
    }
}

bool is_marked(const dwarf2_per_cu& unit)
{
    if (!unit.is_debug_types)
        return unit.quick.mark;
    const type_unit_group* group = static_cast<const signatured_type&>(unit).group;
    return group && group->quick.mark;
}

// Its list of includes is complete: it has those of the included units too.
symtab* symtab_covering(symtab* table, core_addr pc)
{
    if (!table || blockvector_contains_pc(table->blockvector, pc))
        return table;
    const auto found = std::ranges::find_if(
        table->includes, [&](const symtab* included) { return blockvector_contains_pc(included->blockvector, pc); });
    return found == table->includes.end() ? nullptr : *found;
}

struct index_ops final : lazy_symbol_ops {
    bool has_symbols(objfile*) const override { return true; }

    symtab* last_source_symtab(objfile* file) const override
    {
        auto& units = dw2_setup(file).all_comp_units;
        return units.empty() ? nullptr : dw2_instantiate_symtab(units.back());
    }

    void forget_cache(objfile* file) const override
    {
        for (auto& [key, files] : dw2_setup(file).file_names)
            files.real_names.clear();
    }

    bool map_symtabs_by_file(objfile* file, const source_file_query& query, symtab_visitor visit) const override
    {
        for (dwarf2_per_cu* unit : units_in_search_order(dw2_setup(file))) {
            unit_file_names* files = unexpanded_file_names(*unit);
            for (std::size_t i = 0; files && !unit->expanded && i < files->names.size(); ++i)
                if (source_file_matches(query, files->names[i], [&] { return unit_file_real_name(*files, i); }) &&
                    dw2_index_expand_and_apply(*unit, query, visit))
                    return true;
        }
        return false;
    }

    // The units in the order in which the searches by file walk them.
    void number_read_units(objfile* file, function_ref<void(const symtab*, std::size_t)> visit) const override
    {
        number_in_search_order(file, visit);
    }

    // The index knows nothing of what a unit imports until it is read, so a unit's place is its own, as in the
    // searches by file; that is the same whichever units were read before.
    void number_units_as_read(objfile* file, function_ref<void(const symtab*, std::size_t)> visit) const override
    {
        number_in_search_order(file, visit);
    }

    // By the time that this is asked, pre_expand has made symtabs of all the candidates.
    symtab* lookup_symbol(objfile*, block_index, std::string_view, symbol_domain) const override { return nullptr; }

    void pre_expand(objfile* file, block_index index, std::string_view name, symbol_domain domain) const override
    {
        dw2_index_expand_name(dw2_setup(file), index, name, domain);
    }

    void statistics(objfile* file) const override
    {
        const dwarf2_per_objfile& dwarf = dw2_setup(file);
        filtered_printf("  Number of unread CUs: %d\n",
                        std::ranges::count(dwarf.all_comp_units, false, &dwarf2_per_cu::expanded) +
                            std::ranges::count(dwarf.all_type_units, false, &dwarf2_per_cu::expanded));
    }

    void dump(objfile*) const override {}

    // The one thing that has addresses is the map of units, which the object file moves itself.
    void relocate(objfile*, std::span<const core_addr>, std::span<const core_addr>) const override {}

    void expand_for_function(objfile* file, std::string_view name) const override
    {
        dw2_index_expand_name(dw2_setup(file), std::nullopt, name, VAR_DOMAIN);
    }

    void expand_all(objfile* file) const override
    {
        dwarf2_per_objfile& dwarf = dw2_setup(file);
        for (std::uint32_t number = 0; dwarf2_per_cu* unit = dw2_get_cu(dwarf, number); ++number)
            dw2_instantiate_symtab(*unit);
    }

    void expand_by_file(objfile* file, std::string_view filename) const override
    {
        // The name may be as a symtab has it, whereas ours have the directory of the compilation in front.
        const auto is_wanted = [&](const std::string& name) {
            return file_name_equal(name, filename) ||
                   (!is_absolute_path(filename) && compare_filenames_for_search(name, filename));
        };
        for (dwarf2_per_cu& unit : dw2_setup(file).all_comp_units)
            if (const unit_file_names* files = unexpanded_file_names(unit);
                files && std::ranges::any_of(files->names, is_wanted))
                dw2_instantiate_symtab(unit);
    }

    bool names_namespace(objfile*, std::string_view) const override
    {
        return false; // the index does not tell a namespace from a typedef
    }

    const char* find_symbol_file(objfile* file, std::string_view name) const override
    {
        dwarf2_per_objfile& dwarf = dw2_setup(file);
        const std::vector<index_entry> entries = index_find_symbol(*dwarf.index_view, name);
        dwarf2_per_cu* unit = entries.empty() ? nullptr : dw2_get_cu(dwarf, entries.front().unit);
        const char* file_name = unit && unit->symtab ? unit->symtab->filename : nullptr;
        if (unit && !file_name)
            init_cutu_and_read_dies(*unit, unit_retention::discard, [&](die_reader_state&, die_record* top, bool) {
                file_name = die_string(top, DW_AT_name);
            });
        return file_name;
    }

    // Only Ada asks for this, and no index is made of Ada.
    void map_matching(objfile*, std::string_view, symbol_domain, bool, block_symbol_visitor, symbol_name_compare,
                      symbol_name_compare) const override
    {}

    void expand_matching(objfile* file, const name_matcher* match_file, name_matcher match_name, search_domain kind,
                         const name_end_matcher* /*match_end*/) const override
    {
        dwarf2_per_objfile& dwarf = dw2_setup(file);
        const index_section_view& index = *dwarf.index_view;
        if (match_file)
            mark_units_by_file(dwarf, *match_file);

        for (std::size_t slot = 0; slot < index.slot_count(); ++slot) {
            check_quit();
            const std::optional<index_symbol> candidate = index_symbol_in_slot(index, slot);
            if (!candidate || !match_name(candidate->name))
                continue;
            for (const index_entry entry : candidate->entries()) {
                dwarf2_per_cu* unit = dw2_get_cu(dwarf, entry.unit);
                if (unit && (!index.has_kinds() || kind_is_searched(entry.kind, kind)) &&
                    (!match_file || is_marked(*unit)))
                    dw2_instantiate_symtab(*unit);
            }
        }
        if (match_file && (kind == FUNCTIONS_DOMAIN || kind == ALL_DOMAIN))
            expand_units_of_matching_functions(file, match_name);
    }

    // The index names a C++ function without its parameter list, where the name that a pattern is matched against
    // holds it: a search of some files reads their units that hold a function whose minimal symbol's name matches, as
    // a search of every file reads the unit of each such function to describe it.
    static void expand_units_of_matching_functions(objfile* file, name_matcher match_name)
    {
        if (!file->psymtabs_addrmap)
            return;
        for (minimal_symbol& sym : file->msymbols) {
            check_quit();
            if (sym.created_by_debugger || !sym.is_function())
                continue;
            // The unit is asked for first: most names need not be demangled.
            auto* unit = static_cast<dwarf2_per_cu*>(addrmap_find(file->psymtabs_addrmap, sym.address));
            if (unit && !unit->symtab && is_marked(*unit) && match_name(symbol_display_name(&sym)))
                dw2_instantiate_symtab(*unit);
        }
    }

    symtab* find_pc_sect_symtab(objfile* file, minimal_symbol*, core_addr pc, objfile_section*,
                                bool warn_if_readin) const override
    {
        auto* unit =
            static_cast<dwarf2_per_cu*>(file->psymtabs_addrmap ? addrmap_find(file->psymtabs_addrmap, pc) : nullptr);
        if (!unit)
            return nullptr;
        if (warn_if_readin && unit->symtab)
            report_warning("(Internal error: pc %s in read in CU, but not in symtab.)",
                           format_target_address(objfile_arch(file), pc));
        return symtab_covering(dw2_instantiate_symtab(*unit), pc);
    }

    void map_file_names(objfile* file, file_name_visitor visit, bool need_fullname) const override
    {
        const std::vector<dwarf2_per_cu*> units = primary_units(dw2_setup(file));
        std::unordered_set<const unit_file_names*> visited;
        for (const dwarf2_per_cu* unit : units)
            if (unit->expanded)
                visited.insert(unit->quick.file_names);

        for (dwarf2_per_cu* unit : units)
            if (unit_file_names* files = unexpanded_file_names(*unit); files && visited.insert(files).second)
                for (std::size_t i = 0; i < files->names.size(); ++i)
                    visit(files->names[i].c_str(), need_fullname ? unit_file_real_name(*files, i) : nullptr);
    }
};

} // namespace

const lazy_symbol_ops& dwarf2_index_ops()
{
    static const index_ops ops;
    return ops;
}

} // namespace kiv
