// Assembles the symtabs of one compilation unit from the symbols, scopes and lines that a reader meets.
#pragma once

#include "symtab/address_map.h"
#include "symtab/block.h"
#include "symtab/symtab.h"

#include <cstddef>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

struct type;

// Symbols that wait for their block, in the order of reading.
using pending_list = std::vector<symbol*>;

// Passes over aliases, whose names start with '#'.
void add_symbol_to_list(symbol* sym, pending_list& list);
// The symbol added last of those whose linkage name is NAME; null when there is none.
symbol* find_symbol_in_list(const pending_list& list, std::string_view name);
// Which of 127 chains a name goes in, for the readers that keep their symbols hashed by name.
int name_hash_127(std::string_view name);
// Gives the enumeration type T its CONSTANTS as fields, in their order, and makes it unsigned when none is negative.
void set_enum_constants(type* t, std::span<symbol* const> constants);

// One source file of the unit.
struct subfile {
    std::string name;
    std::string dirname; // empty for none
    std::vector<linetable_entry> line_vector;
    language_number language = language_number::unknown;
    const char* producer = nullptr;
    const char* debugformat = nullptr;
    kiv::symtab* symtab = nullptr; // where the reader made it beforehand
};

// An open lexical scope, holding what was pending in the scope around it.
struct scope_context {
    pending_list locals, params;
    using_directive* using_directives = nullptr;
    std::size_t old_blocks = 0; // how many blocks were finished before it
    symbol* name = nullptr;     // its function, if any
    core_addr start_addr = 0, end_addr = 0;
    int depth = 0;
};

// How a unit's symtabs were left when only its lines were read, from which the reading of the rest goes on.
struct unit_line_tables {
    std::list<subfile> subfiles;   // as they were at the end, without their lines
    blockvector* blocks = nullptr; // the unit's, still without blocks
    symtab* primary = nullptr;
};

// A builder that is destroyed before its unit is ended discards what was pending, with the symtabs made for it.
class symtab_builder {
public:
    explicit symtab_builder(objfile* file);
    ~symtab_builder();
    symtab_builder(const symtab_builder&) = delete;
    symtab_builder& operator=(const symtab_builder&) = delete;

    // The innermost builder alive, or null.
    static symtab_builder* active();

    void start_symtab(std::string_view name, std::string_view dirname, core_addr start);
    // For a unit that adds to another one's symtab.
    void restart_symtab(core_addr start);

    // Makes the file current, new or known. The record lasts until the unit ends.
    subfile* start_subfile(std::string_view name, std::string_view dirname);
    void fix_directory_subfile_name(subfile* file, std::string_view name);
    void push_subfile();
    std::string pop_subfile();
    // For the current subfile; the texts are not copied.
    void record_debugformat(const char* format) { current_subfile->debugformat = format; }
    void record_producer(const char* producer) { current_subfile->producer = producer; }
    // Line 0 ends a sequence.
    void record_line(subfile* file, int line, core_addr pc);

    // Opens a scope, putting the pending locals, parameters and using directives aside. The reference lasts until the
    // next push or pop.
    scope_context& push_context(int depth, core_addr start);
    // Closes it. The caller makes the block with finish_block and then calls resume_context.
    scope_context pop_context();
    void resume_context(scope_context&& closed);
    std::size_t context_depth() const { return scope_stack_.size(); }

    // Makes a block of `symbols`, which it empties, around the blocks finished since `old_blocks`.
    block* finish_block(symbol* function, pending_list& symbols, std::size_t old_blocks, core_addr start,
                        core_addr end);
    void record_block_range(block* b, core_addr start, core_addr last);

    // Ending a unit gives its primary symtab, or null when it was empty. The first two are the steps of the others.
    block* end_symtab_get_static_block(core_addr end, bool expandable);
    symtab* end_symtab_from_static_block(block* static_block, int line_section, bool expandable);
    symtab* end_symtab(core_addr end, int line_section);
    symtab* end_expandable_symtab(core_addr end, int line_section);
    // Ends a type unit by adding its symbols to an expandable symtab.
    void augment_type_symtab(symtab* primary);

    // Ends a unit of which only the lines have been read. Its symtabs have a blockvector without blocks, whose first
    // use has `unread` read the rest. Null, with nothing made, when no line was recorded.
    symtab* end_line_tables(unit_line_tables& kept, int line_section, unread_unit* unread);
    // Takes up a unit where end_line_tables left it, in place of reading its lines: ending the unit then gives the
    // same symtabs their blocks.
    void resume_line_tables(const unit_line_tables& kept);

    pending_list file_symbols, global_symbols, local_symbols, param_symbols;
    using_directive* using_directives = nullptr;
    std::unique_ptr<macro_set> pending_macros;
    subfile* current_subfile = nullptr;
    std::string unit_main_file;
    core_addr unit_start_addr = 0;
    bool imports_units = false; // then it needs a symtab to reach their symbols by, even with none of its own

    // For the readers' own use.
    bool within_function = false;
    bool has_namespace_info = false;
    int compiler_output_level = 0;

private:
    block* finish_block_internal(symbol* function, pending_list& symbols, std::size_t old_blocks, core_addr start,
                                 core_addr end, bool is_global, bool expandable);
    void adopt_inner_blocks(block* outer, std::size_t old_blocks);
    blockvector* make_blockvector();
    void index_subfile(subfile* file);
    void watch_main_source_file_lossage();
    symtab* finish_subfile(subfile& file, blockvector* blocks, macro_set* macros, int line_section);
    void finish_resumed_unit(blockvector* blocks);
    void discard_unfinished_symtabs();
    void reset();

    objfile* objfile_;
    symtab_builder* outer_;
    symtab* older_symtabs_;              // the object file's newest before this unit
    std::vector<block*> pending_blocks_; // outer before inner, earlier before later
    std::vector<scope_context> scope_stack_;
    std::list<subfile> subfiles_; // newest first, so the main file is the last
    std::unordered_map<std::string, subfile*> subfiles_by_name_;
    std::vector<std::string> subfile_stack_;
    // The ranges of the blocks, in the order in which they were recorded. Most units need no map of them: one is built
    // only when some block's range is not simply its start and end.
    struct block_range {
        core_addr start;
        core_addr last;
        block* b;
    };
    std::vector<block_range> pending_ranges_;
    bool pending_addrmap_needed_ = false;
    bool have_line_numbers_ = false;
    const unit_line_tables* resumed_ = nullptr;
};

} // namespace kiv
