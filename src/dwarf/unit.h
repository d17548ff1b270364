// The records of a unit: the small one that lasts as long as the object file, and the large one that holds its DIEs
// while they are needed.
#pragma once

#include "dwarf/names.h"
#include "dwarf/unit_header.h"
#include "lang/language_number.h"
#include "symtab/spelt_function.h"
#include "utility/obstack.h"
#include "utility/offset_table.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace kiv {

struct die_record;
struct dwarf_loaded_unit;
struct dwo_file;
struct dwo_unit;
struct language_record;
struct line_program_header;
class lines_only_unit;
struct partial_die_record;
struct partial_symtab;
struct symtab;
struct type;
struct type_unit_group;

// The full names of the files of one line table.
struct unit_file_names {
    std::vector<std::string> names;
    std::vector<std::string> real_names; // each is empty until it is asked for
};

// What is known of an unexpanded unit when the index is used.
struct index_unit_quick {
    unit_file_names* file_names = nullptr;
    bool no_file_data = false;
    bool mark = false;
};

// A compilation unit, a type unit or a group of type units.
struct dwarf2_per_cu {
    dwarf2_per_objfile* owner = nullptr;
    dwarf2_section_info* section = nullptr; // null for a group
    dwarf_offset offset = 0;
    dwarf_offset length = 0;
    bool is_debug_types = false;
    bool queued = false;
    bool expanded = false;
    bool load_all_dies = false; // some reference has led to a DIE that the partial-symbol pass would skip

    dwarf_loaded_unit* cu = nullptr; // while it is loaded
    partial_symtab* psymtab = nullptr;
    kiv::symtab* symtab = nullptr; // once it is expanded, unless it was empty
    std::shared_ptr<lines_only_unit> lines_only; // while only its lines have been read
    std::vector<std::shared_ptr<lines_only_unit>> failed_lines; // whose whole reading failed, kept for their symtabs
    index_unit_quick quick;
    std::vector<dwarf2_per_cu*> imported_units;
    offset_table<type> die_types; // they outlive the DIEs that they were made of
    kiv::symtab* types_alone = nullptr; // its types, read without the rest of it (dwarf/types_only.h)
    bool types_need_whole_unit = false;
    // Its functions of C++ or Java without a linkage name, whose symbols go by their parameter lists; and once their
    // DIEs have been read for them, those names.
    std::vector<std::pair<dwarf_offset, bool>> functions_to_spell; // the DIE, and whether the function is global
    bool spells_lambda_methods = false; // some of which have no partial symbols
    std::optional<std::vector<spelt_function>> spelt_functions;
    // Its instances of class templates that nest types or have static members with a value, which have no partial
    // symbols; and once their DIEs have been read for them, the names of those types and of those members.
    std::vector<dwarf_offset> instances_with_nested_types;
    std::optional<std::vector<const char*>> spelt_nested_types;
    // The names of those types as their DIEs give them, read when a search first asks for them: the last components
    // of the names that the unit spells, which may need a canonical spelling; those of instances apart, which are
    // spelt with their template arguments. Unless some of the names cannot be told so, they tell a search whether the
    // spelt names may match.
    std::vector<const char*> nested_type_names;
    std::vector<const char*> nested_instance_names;
    std::vector<const char*> nested_constant_names; // of the static members with a value, in them and in instances
    std::vector<std::string> declared_instance_names; // of the instances that it only declares
    // The names of its classes and enumerations defined in functions, where those of instances may spell them.
    std::vector<std::string> local_type_names;
    bool nested_names_untold = false;
    bool nested_names_read = false; // each once
    std::optional<std::vector<const char*>> spelt_static_constants;

    // Noted whenever the unit is read, for the expressions that are evaluated long after. The header is the one in
    // front of the DIEs, so for a split unit it is that in the split file.
    std::optional<comp_unit_head> header;
    std::uint64_t address_base = 0;

    bool is_group() const { return !section; }
    unit_kind kind() const { return is_debug_types ? unit_kind::type : unit_kind::compilation; }
};

// A type unit.
struct signatured_type : dwarf2_per_cu {
    std::uint64_t signature = 0;
    dwarf_offset type_offset_in_tu = 0;
    dwarf_offset type_offset_in_section = 0; // 0 until the unit has been read
    type_unit_group* group = nullptr;
};

// Type units that share a line table, and so a symtab.
struct type_unit_group : dwarf2_per_cu {
    std::vector<signatured_type*> members;
    kiv::symtab* primary_symtab = nullptr;
    std::vector<kiv::symtab*> symtabs; // one for each file of the line table
};

// What reads the DIEs of a unit that holds only some of them, as they are asked for.
class die_source {
public:
    virtual ~die_source() = default;
    // The DIE that begins at the offset, read with what it needs, or null where none begins there.
    virtual die_record* read_die(dwarf_offset offset) = 0;
};

struct dwarf_loaded_unit {
    explicit dwarf_loaded_unit(dwarf2_per_cu& unit) : per_cu(unit), dwarf(*unit.owner) {}
    dwarf_loaded_unit(const dwarf_loaded_unit&) = delete;
    dwarf_loaded_unit& operator=(const dwarf_loaded_unit&) = delete;

    ~dwarf_loaded_unit()
    {
        if (per_cu.cu == this)
            per_cu.cu = nullptr;
    }

    objfile* file() const;
    const std::string& module() const; // the object file's name, for messages

    bool is(language_number wanted) const { return language == wanted; }
    // A unit that keeps its DIEs holds no more room than they take.
    void set_dies(std::vector<die_record*> read, bool kept = true);
    // The DIE at the offset, or null; where only some are loaded, `more_dies` reads the others.
    die_record* find_die(dwarf_offset offset) const;
    die_record* find_loaded_die(dwarf_offset offset) const;
    // DIEs read later, of consecutive offsets between those of the DIEs loaded.
    void insert_dies(std::span<die_record* const> read);
    std::span<const dwarf_offset> offsets() const { return {die_offsets.get(), dies.size()}; } // of `dies`
    void clear_dies()
    {
        dies.clear();
        die_offsets.reset();
        maybe_local_types.clear();
    }

    bool is_cplus_or_java() const { return is(language_number::cplus) || is(language_number::java); }
    std::string_view producer_text() const { return producer ? producer : ""; }

    dwarf2_per_cu& per_cu;
    dwarf2_per_objfile& dwarf;
    comp_unit_head header;
    obstack pool{obstack::bulk_chunk_size, 0};

    std::optional<core_addr> base_address; // of its location lists and range lists
    language_number language = language_number::minimal;
    const language_record* language_details = nullptr;
    const char* producer = nullptr;

    const dwo_unit* split_unit = nullptr; // where the DIEs are, if the object file has only a skeleton
    std::uint64_t ranges_base = 0;

    // All are in order of offset, and empty until read.
    std::vector<die_record*> dies; // the first is the top DIE; set with set_dies
    // Of `dies`, packed so that a search stays in the cache: as many as they are.
    std::unique_ptr<dwarf_offset[]> die_offsets;
    // Of `dies`, the classes and enumerations that may lie in a function: those below a function, a block or a class,
    // and those that take their place from another DIE. Noted as the DIEs are set, for find_local_class_names.
    std::vector<const die_record*> maybe_local_types;
    die_source* more_dies = nullptr;       // while it holds only some of its DIEs
    std::vector<partial_die_record*> partial_dies;
    std::vector<dwarf_offset> partial_die_offsets; // of `partial_dies`, packed so that a search stays in the cache
    // Where in `partial_die_offsets` the DIEs of each stretch of the unit begin, and its end: a search by offset reads
    // only those of its stretch (see partial_die.cpp).
    std::vector<std::uint32_t> partial_die_stretches;
    // The partial DIEs hold a class or enumeration defined in a function, which the names of template instances spell
    // by its bare name.
    bool has_local_types = false;
    // Of `partial_dies`, the classes and enumerations that lie in code, or in such a class, in C++.
    std::vector<partial_die_record*> local_type_dies;
    // The names of its classes and enumerations defined in functions, once a name of the tree has needed them, to be
    // looked for in names.
    std::unique_ptr<unqualified_words> local_class_names;
    bool whole_tree_wanted = false; // they were asked for while the unit held only some of its DIEs, which cannot tell

    const line_program_header* line_header = nullptr; // while the unit is being expanded
    bool may_refer_outside = false; // its abbreviations allow references to DIEs of other units

    // The cache keeps a unit while it, or a unit that depends on it, is young.
    std::unordered_set<dwarf2_per_cu*> dependencies;
    int age = 0;
    bool mark = false;
};

// The header in front of the unit's DIEs; the unit is not loaded for it.
const comp_unit_head& per_cu_header_of(dwarf2_per_cu& unit);

// For a unit of a separate debug file, the object file that the program runs.
objfile* per_cu_objfile(const dwarf2_per_cu& unit);
core_addr per_cu_text_offset(const dwarf2_per_cu& unit);

} // namespace kiv
