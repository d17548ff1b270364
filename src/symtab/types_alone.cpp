// The places of units whose types have been read alone.
#include "symtab/types_alone.h"

#include "common/errors.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/symtab.h"

#include <algorithm>
#include <iterator>

namespace kiv {
namespace {

using symtab_link = symtab* symtab::*;

std::uint64_t types_read_alone = 0;
std::size_t units_in_place = 0; // of those whose types have been read alone, those not read whole since

// The symtabs before `old_head` are the newest; they go before `anchor`, which is further down the list or null.
// Returns the first of them, or `anchor` when there were none.
symtab* move_newest(symtab*& head, symtab* old_head, symtab* anchor, symtab_link next)
{
    if (head == old_head)
        return anchor;
    symtab* first = head;
    symtab* last = first;
    while (last->*next != old_head)
        last = last->*next;
    if (old_head == anchor)
        return first;

    head = old_head;
    symtab** link = &head;
    while (*link != anchor) {
        KIV_ASSERT(*link);
        link = &((*link)->*next);
    }
    last->*next = anchor;
    *link = first;
    return first;
}

std::vector<partial_symtab*> placed_units(objfile* file)
{
    std::vector<partial_symtab*> placed;
    // The latest first. A unit read whole as another's dependency has its symtabs where that one's went.
    for (auto read = file->units_read_for_types.rbegin(); read != file->units_read_for_types.rend(); ++read) {
        const auto [pst, sequence] = *read;
        if (pst->types_place && pst->types_place->sequence == sequence && !pst->readin)
            placed.push_back(pst);
    }
    return placed;
}

} // namespace

symtab* read_psymtab_types(partial_symtab* pst)
{
    if (pst->types_place)
        return pst->types_place->types;
    if (pst->readin || pst->user || !pst->dependencies.empty() || !pst->reading->read_types)
        return nullptr;
    symtab* types = pst->reading->read_types(pst);
    if (!types)
        return nullptr;
    objfile* file = pst->objfile;
    pst->types_place = file->objfile_obstack.make<types_alone_place>(types_alone_place{
        .types = types, .next_symtab = file->symtabs, .next_primary = file->primary_symtabs, .sequence = ++types_read_alone});
    file->units_read_for_types.emplace_back(pst, types_read_alone);
    ++units_in_place;
    return types;
}

std::pair<symtab*, symtab*> take_types_alone_place(partial_symtab* pst, symtab* old_symtabs, symtab* old_primaries)
{
    types_alone_place* place = std::exchange(pst->types_place, nullptr);
    if (!place)
        return {pst->objfile->symtabs, old_symtabs};
    --units_in_place;
    objfile* file = pst->objfile;
    symtab* first = move_newest(file->symtabs, old_symtabs, place->next_symtab, &symtab::next);
    symtab* first_primary = move_newest(file->primary_symtabs, old_primaries, place->next_primary, &symtab::next_primary);
    // Those read alone after it, at the same place, come before it.
    for (partial_symtab* other : placed_units(file)) {
        types_alone_place& later = *other->types_place;
        if (later.sequence < place->sequence)
            continue;
        if (later.next_symtab == place->next_symtab)
            later.next_symtab = first;
        if (later.next_primary == place->next_primary)
            later.next_primary = first_primary;
    }
    return {first, place->next_symtab};
}

std::vector<placed_symtab> primary_symtabs_in_place(objfile* file)
{
    const std::vector<partial_symtab*> placed = units_in_place ? placed_units(file) : std::vector<partial_symtab*>{};
    std::vector<placed_symtab> tables;
    auto add_placed_before = [&](const symtab* next) {
        for (partial_symtab* pst : placed)
            if (pst->types_place->next_primary == next)
                tables.push_back({pst->types_place->types, pst});
    };
    for (symtab* table : file->all_primary_symtabs()) {
        add_placed_before(table);
        tables.push_back({table});
    }
    add_placed_before(nullptr);
    return tables;
}

std::vector<symtab*> primary_symtabs_with_types_alone(objfile* file)
{
    std::vector<symtab*> tables;
    std::ranges::transform(primary_symtabs_in_place(file), std::back_inserter(tables), &placed_symtab::table);
    return tables;
}

std::vector<symtab*> primary_symtabs_for_lookup(objfile* file, symbol_domain domain)
{
    // Every symbol of that domain is a type's.
    if (domain == STRUCT_DOMAIN && units_in_place)
        return primary_symtabs_with_types_alone(file);
    std::vector<symtab*> tables;
    std::ranges::copy(file->all_primary_symtabs(), std::back_inserter(tables));
    return tables;
}

void read_whole_units_read_for_types(objfile* file)
{
    if (!units_in_place)
        return;
    for (partial_symtab* pst : placed_units(file))
        psymtab_expand(pst);
}

} // namespace kiv
