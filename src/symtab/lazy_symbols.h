// How lookups reach the symbols of units that have not been read in full. Partial symtabs are one implementation,
// the DWARF index is the other.
#pragma once

#include "symtab/block.h"
#include "symtab/symbol.h"
#include "utility/function_ref.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct minimal_symbol;
struct partial_symtab;

// A source file that is looked for. The two paths are set only for an absolute name.
struct source_file_query {
    std::string_view name;
    std::string full_path; // its directory resolved
    std::string real_path; // every symbolic link resolved
};

// A name as the partial symbols have it, which is without a function's parameter list: C++'s, "f(int)", and a Java
// method's signature, "main()void", which follows its first parenthesis.
std::string partial_search_name(std::string_view name, language_number language);

using symtab_visitor = function_ref<bool(symtab*)>; // true stops the walk
using name_matcher = function_ref<bool(const char*)>;
// Of a search by pattern: whether a name that ends in the text, whatever comes before it, may match where what comes
// before it alone does not. False lets a reader pass over names that it knows only the ends of.
using name_end_matcher = function_ref<bool(std::string_view)>;
using file_name_visitor = function_ref<void(const char* filename, const char* fullname)>; // the second may be null
using block_symbol_visitor = function_ref<bool(block*, symbol*)>;                         // true stops the walk

struct lazy_symbol_ops {
    virtual bool has_symbols(objfile* file) const = 0;
    // The symtab to list when nothing better is known, or null.
    virtual symtab* last_source_symtab(objfile* file) const = 0;
    // Drops the cached full names of unexpanded units.
    virtual void forget_cache(objfile* file) const = 0;
    // Expands the units that match and offers the symtabs that this creates; true when the visitor stopped.
    virtual bool map_symtabs_by_file(objfile* file, const source_file_query& query, symtab_visitor visit) const = 0;
    // A primary symtab, expanded now, whose block of that index has the symbol; or null.
    virtual symtab* lookup_symbol(objfile* file, block_index index, std::string_view name,
                                  symbol_domain domain) const = 0;
    // Of the units, read or not, whose block of that index has the symbol, the first in an order of the units that
    // does not change as they are read: its primary symtab, expanded now. Null when no unit that the reader knows of
    // has it; none when the reader has no such order.
    virtual std::optional<symtab*> lookup_symbol_in_unit_order(objfile*, block_index, std::string_view,
                                                               symbol_domain) const
    {
        return std::nullopt;
    }
    // Offers, in order, the primary symtab of each unit, read or not, that the lookup above would have read to find
    // the symbol had no unit been read, up to the one that has it, and tells whether one has. Only the symbols of the
    // file block that answers count; the global blocks pass over a variable whose type they only declare, as a lookup
    // of a global does. Offers nothing when the reader has no such order.
    virtual bool visit_units_a_lookup_reads(objfile*, block_index, std::string_view, symbol_domain,
                                            function_ref<void(const symtab*)>) const
    {
        return false;
    }
    // Offers the primary symtab of each unit read so far, with the unit's place in that order, in which a unit that
    // another imports comes in the run of the one that imports it, which reads it; nothing when the reader has no such
    // order.
    virtual void number_read_units(objfile*, function_ref<void(const symtab*, std::size_t)>) const {}
    // The same, with each unit's place in the order in which reading every unit in that order reads them: each after
    // the units it depends on, which are read first when it is, and before the units it imports, which its reading
    // reads next.
    virtual void number_units_as_read(objfile*, function_ref<void(const symtab*, std::size_t)>) const {}
    // May expand the units that could hold the name, before the full symtabs are searched for it.
    virtual void pre_expand(objfile* file, block_index index, std::string_view name, symbol_domain domain) const = 0;
    virtual void statistics(objfile* file) const = 0;
    virtual void dump(objfile* file) const = 0;
    virtual void relocate(objfile* file, std::span<const core_addr> new_offsets,
                          std::span<const core_addr> deltas) const = 0;
    virtual void expand_for_function(objfile* file, std::string_view name) const = 0;
    virtual void expand_all(objfile* file) const = 0;
    virtual void expand_by_file(objfile* file, std::string_view filename) const = 0;
    // The file name of a unit that defines the global symbol, or null.
    virtual const char* find_symbol_file(objfile* file, std::string_view name) const = 0;
    // True when the unexpanded units tell, without being read, that the name is a namespace's. Only a namespace is a
    // global type name of the ordinary domain.
    virtual bool names_namespace(objfile* file, std::string_view name) const = 0;
    // Offers each matching symbol of each global or static block, and a null symbol after each block.
    // `ordered_compare` may be null.
    virtual void map_matching(objfile* file, std::string_view name, symbol_domain domain, bool global,
                              block_symbol_visitor visit, symbol_name_compare match,
                              symbol_name_compare ordered_compare) const = 0;
    // Expands each unit whose file name passes (any, without a file matcher) and that has a symbol of the kind whose
    // search name passes.
    virtual void expand_matching(objfile* file, const name_matcher* match_file, name_matcher match_name,
                                 search_domain kind, const name_end_matcher* match_end = nullptr) const = 0;
    // The same for the symbols whose search names answer to the name (search_name_answers_to), in any file.
    virtual void expand_answering(objfile* file, std::string_view name, search_domain kind) const
    {
        expand_matching(file, nullptr, [&](const char* search_name) { return search_name_answers_to(search_name, name); },
                        kind);
    }
    // Expands the units that include one of the files and have a function whose name, as the units not read know it,
    // passes `may_hold`: by default every unit that includes one of the files.
    virtual void expand_units_of_files(objfile* file, std::span<const source_file_query> files, name_matcher) const
    {
        for (const source_file_query& query : files)
            map_symtabs_by_file(file, query, [](symtab*) { return false; });
    }
    // Offers, in order, the primary symtab of each unit, read or not, that expand_matching without a file matcher, or
    // where `match_name` is null expand_answering of `name`, would have read had no unit been read; it reads those
    // units, as the search that asks would. Offers nothing when the reader has no order of units that does not change
    // as they are read.
    virtual void visit_units_a_search_reads(objfile*, const name_matcher* /*match_name*/, std::string_view /*name*/,
                                            search_domain, function_ref<void(const symtab*)>) const
    {}
    // The same for types, except that a unit whose types can be read alone is read so (symtab/types_alone.h).
    virtual void expand_matching_types(objfile* file, const name_matcher* match_file, name_matcher match_name,
                                       const name_end_matcher* match_end = nullptr) const
    {
        expand_matching(file, match_file, match_name, TYPES_DOMAIN, match_end);
    }
    virtual symtab* find_pc_sect_symtab(objfile* file, minimal_symbol* msymbol, core_addr pc, objfile_section* section,
                                        bool warn_if_readin) const = 0;
    // What find_pc_sect_symtab would answer, when it would read nothing for the answer: the unit's symtab, or null for
    // no unit. Nothing when it would read a unit, or the reader cannot tell without reading.
    virtual std::optional<symtab*> find_pc_sect_symtab_if_read(objfile*, minimal_symbol*, core_addr,
                                                               objfile_section*) const
    {
        return std::nullopt;
    }
    // The same for a caller that needs only the unit's lines, of which a reader may then read no more.
    virtual symtab* find_pc_sect_line_symtab(objfile* file, minimal_symbol* msymbol, core_addr pc,
                                             objfile_section* section, bool warn_if_readin) const
    {
        return find_pc_sect_symtab(file, msymbol, pc, section, warn_if_readin);
    }
    // Names the files of the units that are still unexpanded.
    virtual void map_file_names(objfile* file, file_name_visitor visit, bool need_fullname) const = 0;

protected:
    ~lazy_symbol_ops() = default;
};

// These ask every object file of the current program space.
void expand_partial_symbol_names(name_matcher match_name);
void map_partial_symbol_filenames(file_name_visitor visit, bool need_fullname);

// Counts the symtabs being expanded; while there is one, types must not be looked up by name.
extern int currently_reading_symtab;

// Counts the commands under way that want nothing but types: for them a lookup of a type's name may read a unit's
// types alone (symtab/types_alone.h). Others would soon read the unit whole.
extern int wanting_types_only;

// Whether the types of the unit, read alone, may stand for the whole unit in a lookup of the name: a command wants
// nothing but types, and none of the unit's file-scope symbols with that name is other than a type.
bool types_alone_may_answer(partial_symtab* pst, std::string_view name);

struct scoped_wanting_types_only {
    scoped_wanting_types_only() { ++wanting_types_only; }
    ~scoped_wanting_types_only() { --wanting_types_only; }
    scoped_wanting_types_only(const scoped_wanting_types_only&) = delete;
    scoped_wanting_types_only& operator=(const scoped_wanting_types_only&) = delete;
};

struct scoped_reading_symtab {
    scoped_reading_symtab() { ++currently_reading_symtab; }
    ~scoped_reading_symtab() { --currently_reading_symtab; }
    scoped_reading_symtab(const scoped_reading_symtab&) = delete;
    scoped_reading_symtab& operator=(const scoped_reading_symtab&) = delete;
};

} // namespace kiv
