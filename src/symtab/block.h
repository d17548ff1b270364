// Lexical scopes: ranges of code with the symbols declared in them, nested up to a file's static and global blocks.
#pragma once

#include "common/basic_types.h"
#include "symtab/dictionary.h"
#include "utility/function_ref.h"

#include <iterator>
#include <span>
#include <string_view>

namespace kiv {

struct addrmap;
struct inlined_function_index;
struct objfile_section;
struct symtab;
struct using_directive;

struct block {
    core_addr start = 0;
    core_addr end = 0;           // the first address after the block
    symbol* function = nullptr;  // set in a function's outermost block
    block* superblock = nullptr; // null in a global block
    dictionary* dict = nullptr;
    const char* scope = nullptr; // the C++ namespace, where it is set on this block itself
    using_directive* using_directives = nullptr;
};

enum block_index { GLOBAL_BLOCK, STATIC_BLOCK, FIRST_LOCAL_BLOCK };

// The blocks of one compilation unit.
struct blockvector {
    std::span<block*> blocks;   // by block_index, the local ones in order of their start
    addrmap* map = nullptr;     // from address to innermost block, when some block is not one contiguous range
    std::span<symtab*> symtabs; // the unit's files that have lines, in the object file's order
    const inlined_function_index* inlined_functions = nullptr; // made when first searched

    block* global_block() const { return blocks[GLOBAL_BLOCK]; }
    block* static_block() const { return blocks[STATIC_BLOCK]; }
};

block* allocate_block(obstack& pool);
block* allocate_global_block(obstack& pool);
void set_block_symtab(block* global_block, symtab* table);
symtab* get_block_symtab(const block* global_block);

// From an address to its innermost block; null where there is none.
block* find_block_in_blockvector(const blockvector* blocks, core_addr pc);
bool blockvector_contains_pc(const blockvector* blocks, core_addr pc);
blockvector* blockvector_for_pc_sect(core_addr pc, objfile_section* section, symtab* table = nullptr);
blockvector* blockvector_for_pc(core_addr pc);
block* block_for_pc_sect(core_addr pc, objfile_section* section);
block* block_for_pc(core_addr pc);

// The key of the names of inlined functions that may answer to the name, as search_name_answers_to has it.
std::size_t inlined_function_key(std::string_view name);

// Offers the function of each block of a copy of an inlined function whose name has the key, in the order of the
// blocks; the caller asks each whether it answers. The blocks' index of names is made in `pool`, which must live as
// long as they do, the first time.
void for_each_inlined_function_with_key(blockvector* blocks, obstack& pool, std::size_t key,
                                        function_ref<void(symbol*)> visit);

// Outward walks

// Whether `inner` is `outer` or lies in it, short of crossing a function that is not inlined.
bool block_contained_in(const block* inner, const block* outer);
symbol* block_containing_noninlined_function(const block* b);
symbol* block_containing_function(const block* b);
bool block_is_inlined(const block* b);
const block* block_static_block(const block* b);
const block* block_global_block(const block* b);

// The namespace of the block or of the nearest one around it that has one, else "".
const char* block_scope(const block* b);

inline using_directive* block_using(const block* b)
{
    return b ? b->using_directives : nullptr;
}

// Walks the symbols of a block. For a global or static block that includes the units imported by its unit.
class block_iterator {
public:
    using value_type = symbol*;
    using difference_type = std::ptrdiff_t;

    // Without a comparison every symbol is visited.
    block_iterator(const block* b, std::string_view name, symbol_name_compare compare);

    symbol* operator*() const { return current_; } // null at the end
    block_iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !current_; }

    block_iterator begin() const { return *this; }
    std::default_sentinel_t end() const { return {}; }

private:
    void enter(const block* b);
    void skip_exhausted_blocks();

    std::string_view name_;
    symbol_name_compare compare_;
    std::span<symtab*> remaining_includes_;
    block_index which_ = FIRST_LOCAL_BLOCK;
    dict_iterator position_;
    symbol* current_ = nullptr;
};

// For range-for loops. The name must outlive the loop.
block_iterator block_symbols(const block* b);
block_iterator block_symbols_named(const block* b, std::string_view name); // ignoring white space
block_iterator block_symbols_matching(const block* b, std::string_view name, symbol_name_compare compare);

} // namespace kiv
