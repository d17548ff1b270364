// The reader's order of units, whatever was read before.
#include "symtab/unit_order.h"

#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/program_space.h"
#include "symtab/symtab.h"

#include <limits>

namespace kiv {

std::pair<int, std::ptrdiff_t> objfile_order(const objfile* file)
{
    std::span<objfile* const> files = program_space_objfiles(file->pspace);
    return std::pair(file->pspace->number, std::ranges::find(files, file) - files.begin());
}

std::size_t unit_places::of(const symtab* table)
{
    objfile* file = table->objfile;
    if (const lazy_symbol_ops* lazy = file->lazy_symbols(); lazy && numbered_.insert(file).second)
        lazy->number_read_units(file, [&](const symtab* primary, std::size_t place) {
            places_.emplace(primary->blockvector.as_read(), place);
        });
    const auto found = places_.find(table->blockvector.as_read());
    return found == places_.end() ? std::numeric_limits<std::size_t>::max() : found->second;
}

void sort_symtabs_in_unit_order(std::vector<symtab*>& tables)
{
    if (tables.empty())
        return;
    unit_places places;
    stable_sort_by_key(tables, [&](const symtab* table) {
        return std::pair(objfile_order(table->objfile), places.of(table));
    });
}

} // namespace kiv
