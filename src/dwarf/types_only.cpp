// Reading a unit for its types: the walk of a whole expansion, with functions walked only for the types that they
// define, and nothing made of the lines but the names of their files. The types are the object file's, as any others
// are, so that reading the unit whole later finds them made and fills them in again the same way.
#include "dwarf/types_only.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "dwarf/aggregates.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/scopes.h"
#include "dwarf/types.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"
#include "symtab/block.h"
#include "symtab/dictionary.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "utility/file_name.h"
#include "value/type.h"

#include <unordered_map>

namespace kiv {
namespace {

// Where each file's symbols are listed. The symtabs are the object file's but in none of its lists.
class file_symtabs {
public:
    explicit file_symtabs(const dwarf_loaded_unit& unit) : unit_(unit) {}

    symtab* of(const subfile& file)
    {
        symtab*& made = made_[&file];
        if (!made)
            made = make(file);
        return made;
    }

    // The unit's own file, which has the symbols that name no other.
    symtab* primary(const subfile& main)
    {
        symtab* table = of(main);
        if (!unit_.is(language_number::c))
            table->language = unit_.language;
        return table;
    }

    // When the unit's own file has no lines, its symtab may become that of another file of the same base name,
    // which only the lines tell.
    bool may_lose_main_file(const subfile& main) const
    {
        return std::ranges::count_if(made_, [&](const auto& entry) {
                   return entry.first != &main &&
                          file_name_equal(file_base_name(entry.first->name), file_base_name(main.name));
               }) == 1;
    }

    void share(blockvector* blocks)
    {
        for (const auto& [file, table] : made_)
            table->blockvector = blocks;
    }

private:
    symtab* make(const subfile& file) const
    {
        objfile* home = unit_.file();
        symtab* table = &home->symtab_storage.emplace_back();
        table->objfile = home;
        table->filename = home->filename_cache.intern_string(file.name);
        table->dirname = file.dirname.empty() ? nullptr : home->objfile_obstack.copy_string(file.dirname);
        table->language = file.language;
        table->debugformat = "DWARF 2";
        table->producer = unit_.producer;
        return table;
    }

    const dwarf_loaded_unit& unit_;
    std::unordered_map<const subfile*, symtab*> made_;
};

// A class without a name is shown with its contents wherever it is named, so the physnames of its methods are worked
// out now, while its DIEs are at hand, as at the end of a whole read. Those of the others wait until they are asked
// for.
void settle_method_physnames(const unit_expansion& expansion)
{
    std::vector<delayed_method_info> later;
    for (const delayed_method_info& method : expansion.delayed_methods) {
        const type* owner =
            method.die->parent ? find_die_type(expansion.unit.per_cu, method.die->parent->offset) : nullptr;
        if (owner && !owner->tagname()) {
            if (const char* physname = die_physname(method.die))
                method.method->physname = physname;
        } else {
            later.push_back(method);
        }
    }
    defer_method_physnames(later, expansion.unit.per_cu);
}

block* make_block(obstack& pool, const pending_list& symbols, symtab* primary, bool global)
{
    block* made = global ? allocate_global_block(pool) : allocate_block(pool);
    made->dict = dict_create_hashed(pool, symbols);
    for (symbol* sym : symbols)
        if (!sym->symtab)
            sym->symtab = primary;
    return made;
}

symtab* collect_unit_types(unit_expansion& expansion, file_symtabs& files)
{
    symtab_builder& builder = expansion.builder;
    const subfile& main = *builder.current_subfile;
    if (files.may_lose_main_file(main))
        return nullptr;
    symtab* primary = files.primary(main);

    obstack& pool = expansion.unit.file()->objfile_obstack;
    block* global = make_block(pool, builder.global_symbols, primary, true);
    block* statics = make_block(pool, builder.file_symbols, primary, false);
    statics->superblock = global;
    statics->using_directives = builder.using_directives;
    set_block_symtab(global, primary);

    auto* blocks = pool.make<blockvector>();
    blocks->blocks = pool.make_array<block*>(2);
    blocks->blocks[GLOBAL_BLOCK] = global;
    blocks->blocks[STATIC_BLOCK] = statics;
    files.share(blocks);
    return primary;
}

bool is_read_alone(const dwarf_loaded_unit& unit)
{
    return unit.is(language_number::c) || unit.is(language_number::cplus);
}

// Null when the unit has to be read whole.
symtab* read_types_of_loaded_unit(dwarf_loaded_unit& unit)
{
    unit_expansion expansion(unit);
    expansion.types_only = true;
    file_symtabs files(unit);
    read_unit_type_scope(unit.dies.front(), expansion, [&](const subfile& file) { return files.of(file); });
    settle_method_physnames(expansion);

    if (expansion.needs_whole_unit || !unit.dependencies.empty() || !unit.dwarf.expansion_queue.empty() ||
        !is_read_alone(unit) || expansion.builder.current_subfile->name.ends_with('/'))
        return nullptr;
    return collect_unit_types(expansion, files);
}

} // namespace

symtab* read_unit_types(dwarf2_per_cu& unit)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    if (unit.types_alone || unit.types_need_whole_unit || unit.expanded || unit.is_group() || unit.is_debug_types)
        return unit.types_alone;
    // A lookup made while units are being read gets what is read so far, as it always has.
    if (dwarf.expanding || currently_reading_symtab || !dwarf.expansion_queue.empty())
        return nullptr;

    // The DIEs of a unit are large, and what was read of them lasts without them.
    const bool was_loaded = unit.cu != nullptr;
    symtab* types = nullptr;
    {
        const scoped_reading_symtab reading;
        const scoped_restore expanding(dwarf.expanding, true);
        const scope_exit forget_queue([&] { release_unit_queue(dwarf); });
        try {
            if (dwarf_loaded_unit* loaded = load_cu(unit, language_number::minimal))
                types = read_types_of_loaded_unit(*loaded);
        } catch (const error_exception&) {
            // Reading the unit whole will say what is wrong with it.
        }
    }
    if (!was_loaded)
        free_one_cached_unit(unit);
    age_cached_units(dwarf);
    unit.types_alone = types;
    unit.types_need_whole_unit = !types;
    return types;
}

symtab* dwarf2_psymtab_read_types(partial_symtab* pst)
{
    auto* unit = static_cast<dwarf2_per_cu*>(pst->reader_data);
    return unit && !unit->is_group() ? read_unit_types(*unit) : nullptr;
}

} // namespace kiv
