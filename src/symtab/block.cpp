// Finding the block of an address, walking outward from it, and walking its symbols.
#include "symtab/block.h"

#include "common/errors.h"
#include "common/names.h"
#include "symtab/address_map.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kiv {

namespace {

// Finds the block of an address in the blockvector of its symtab, then answers questions about it
// by following superblock links outward. The chain ends in a static block and then a global block,
// whose superblock is null, so the walks tell the two outer levels by the links that are left. A
// global block is allocated with room for its unit's symtab, and that owner leads a block_iterator
// from a block to its unit and on to the imported ones. Copies of inlined functions are found by
// name key through an index cached on the blockvector.
struct global_block : block {
    symtab* owner = nullptr;
};

} // namespace

block* allocate_block(obstack& pool)
{
    return pool.make<block>();
}

block* allocate_global_block(obstack& pool)
{
    return pool.make<global_block>();
}

// The block must come from allocate_global_block, since the cast relies on the larger type, and
// its owner can be set only once.
void set_block_symtab(block* global, symtab* table)
{
    KIV_ASSERT(!global->superblock);
    symtab*& owner = static_cast<global_block*>(global)->owner;
    KIV_ASSERT(!owner);
    owner = table;
}

symtab* get_block_symtab(const block* global)
{
    KIV_ASSERT(!global->superblock);
    symtab* owner = static_cast<const global_block*>(global)->owner;
    KIV_ASSERT(owner);
    return owner;
}

block* find_block_in_blockvector(const blockvector* blocks, core_addr pc)
{
    // Where a block has scattered ranges, its start and end span the gaps too, so the map has to
    // answer instead of the bounds.
    if (blocks->map)
        return static_cast<block*>(addrmap_find(blocks->map, pc));
    KIV_ASSERT(blocks->blocks.size() >= 2);

    // Of the blocks that start at or before the address, the last that reaches past it is the innermost.
    std::span<block*> locals = blocks->blocks.subspan(FIRST_LOCAL_BLOCK);
    // With blocks 0x10-0x50 and 0x20-0x30, address 0x35 starts after both; the second ends too
    // early, so the step back finds the first.
    for (auto above = std::ranges::upper_bound(locals, pc, {}, &block::start); above != locals.begin();)
        if ((*--above)->end > pc)
            return *above;
    return blocks->static_block()->end > pc ? blocks->static_block() : nullptr;
}

bool blockvector_contains_pc(const blockvector* blocks, core_addr pc)
{
    return find_block_in_blockvector(blocks, pc) != nullptr;
}

blockvector* blockvector_for_pc_sect(core_addr pc, objfile_section* section, symtab* table)
{
    if (!table)
        table = find_pc_sect_symtab(pc, section);
    // A table handed in by the caller may not cover the address; the answer is then null, not
    // another unit's blocks.
    return table && blockvector_contains_pc(table->blockvector, pc) ? table->blockvector.get() : nullptr;
}

blockvector* blockvector_for_pc(core_addr pc)
{
    return blockvector_for_pc_sect(pc, find_pc_mapped_section(pc));
}

block* block_for_pc_sect(core_addr pc, objfile_section* section)
{
    symtab* table = find_pc_sect_symtab(pc, section);
    return table ? find_block_in_blockvector(table->blockvector, pc) : nullptr;
}

block* block_for_pc(core_addr pc)
{
    return block_for_pc_sect(pc, find_pc_mapped_section(pc));
}

bool block_is_inlined(const block* b)
{
    return b->function && b->function->is_inlined;
}

// The blocks of the copies of inlined functions by the key of their functions' names.
struct inlined_function_index {
    std::span<block*> blocks; // those that it was made of: a resumed unit's blockvector gets new ones
    std::span<std::pair<std::size_t, std::uint32_t>> by_key; // the key and the block's index, in that order
};

// Different names can share a key, so a match on it only narrows the search.
std::size_t inlined_function_key(std::string_view name)
{
    return std::hash<std::string_view>{}(compared_name_head(name));
}

void for_each_inlined_function_with_key(blockvector* blocks, obstack& pool, std::size_t key,
                                        function_ref<void(symbol*)> visit)
{
    const inlined_function_index* index = blocks->inlined_functions;
    // A resumed unit's blockvector gets a new array of blocks, which would make the stored indexes
    // wrong; a changed address or size of the array has the index made again.
    if (!index || index->blocks.data() != blocks->blocks.data() || index->blocks.size() != blocks->blocks.size()) {
        std::vector<std::pair<std::size_t, std::uint32_t>> by_key;
        for (std::size_t i = 0; i < blocks->blocks.size(); ++i)
            if (block_is_inlined(blocks->blocks[i]))
                by_key.emplace_back(inlined_function_key(symbol_search_name(blocks->blocks[i]->function)),
                                    static_cast<std::uint32_t>(i));
        std::ranges::sort(by_key);
        index = blocks->inlined_functions =
            pool.make<inlined_function_index>(inlined_function_index{blocks->blocks, pool.copy_array(by_key)});
    }
    // Index 0 makes the smallest possible pair for the key, so the search lands on its first
    // entry. With (5,2), (5,7), (9,3) and key 5, blocks 2 and 7 are visited.
    const auto first = std::ranges::lower_bound(index->by_key, std::pair<std::size_t, std::uint32_t>(key, 0));
    for (auto at = first; at != index->by_key.end() && at->first == key; ++at)
        visit(blocks->blocks[at->second]->function);
}

bool block_contained_in(const block* inner, const block* outer)
{
    for (; inner; inner = inner->superblock) {
        if (inner == outer)
            return true;
        // Tested after the comparison, so a function's own block still counts as contained in
        // itself.
        if (inner->function && !block_is_inlined(inner))
            break;
    }
    return false;
}

symbol* block_containing_noninlined_function(const block* b)
{
    while ((!b->function || block_is_inlined(b)) && b->superblock)
        b = b->superblock;
    // Null when the walk has reached the outermost block without meeting such a function.
    return b->function;
}

symbol* block_containing_function(const block* b)
{
    while (!b->function && b->superblock)
        b = b->superblock;
    return b->function;
}

// Null for a global block as well as for null, as neither has a static block around it.
const block* block_static_block(const block* b)
{
    if (!b || !b->superblock)
        return nullptr;
    while (b->superblock->superblock)
        b = b->superblock;
    return b;
}

const block* block_global_block(const block* b)
{
    while (b && b->superblock)
        b = b->superblock;
    return b;
}

const char* block_scope(const block* b)
{
    for (; b; b = b->superblock)
        if (b->scope)
            return b->scope;
    return "";
}

block_iterator::block_iterator(const block* b, std::string_view name, symbol_name_compare compare)
    : name_(name), compare_(compare)
{
    if (!b->superblock || !b->superblock->superblock) {
        which_ = b->superblock ? STATIC_BLOCK : GLOBAL_BLOCK;
        const symtab* outermost = get_block_symtab(block_global_block(b));
        // Starting from an included unit gives the same symbols as starting from the one that
        // includes it, because both begin at the outermost user.
        while (outermost->user)
            outermost = outermost->user;
        remaining_includes_ = outermost->includes;
        if (!remaining_includes_.empty())
            b = outermost->blockvector->blocks[which_];
    }
    enter(b);
    skip_exhausted_blocks();
}

block_iterator& block_iterator::operator++()
{
    current_ = compare_ ? dict_iter_match_next(name_, compare_, position_) : dict_iterator_next(position_);
    skip_exhausted_blocks();
    return *this;
}

void block_iterator::enter(const block* b)
{
    current_ =
        compare_ ? dict_iter_match_first(b->dict, name_, compare_, position_) : dict_iterator_first(b->dict, position_);
}

void block_iterator::skip_exhausted_blocks()
{
    // A loop, since several imported units in a row may hold no match. A local block has no
    // includes and ends with its own dictionary.
    while (!current_ && !remaining_includes_.empty()) {
        enter(remaining_includes_.front()->blockvector->blocks[which_]);
        remaining_includes_ = remaining_includes_.subspan(1);
    }
}

block_iterator block_symbols(const block* b)
{
    return {b, {}, nullptr};
}

block_iterator block_symbols_named(const block* b, std::string_view name)
{
    return {b, name, compare_names_ignoring_space};
}

block_iterator block_symbols_matching(const block* b, std::string_view name, symbol_name_compare compare)
{
    return {b, name, compare};
}

} // namespace kiv
