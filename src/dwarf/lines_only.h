// Reading a unit's line table before the rest of it, for the lookups by address that need no more.
//
// The symtabs that this makes are those that expanding the unit would have made at that moment, in the same place on
// the object file's lists. The first use of their blocks expands the unit, which takes them up as they are.
#pragma once

#include "dwarf/line_header.h"
#include "dwarf/names.h"
#include "symtab/builder.h"
#include "symtab/unread_unit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

struct partial_symtab;

// A DIE that is a child of its unit or of a namespace: every other DIE lies below one of them. Those of a unit, in order
// of offset, tell where to read any one of its DIEs without reading the others.
struct outer_die {
    dwarf_offset offset = 0;
    std::int32_t scope = -1; // the namespace that holds it, by its place in the list, or -1 for the unit
    bool is_namespace = false;
};

class lines_only_unit final : public unread_unit {
public:
    explicit lines_only_unit(dwarf2_per_cu& unit) : unit_(unit) {}

    // From the top DIE of the unit. False, with nothing made, where the lines cannot be read apart.
    bool read(dwarf_loaded_unit& unit, const die_record* top);

    void read_whole() override;
    std::optional<std::optional<function_at_pc>> function_at(core_addr pc) override;

    unit_line_tables tables;
    std::vector<line_file_entry> files; // those of the line table once it was run, with their symtabs
    std::vector<symtab*> symtabs;       // all that were made, as they lie on the object file's list

private:
    // A large program has hundreds of thousands, so they are kept small.
    struct function_entry {
        core_addr start = 0;
        dwarf_offset die = 0;
        const char* linkage = nullptr;  // the physname is made of it when first asked for, if it can be read
        const char* physname = nullptr; // otherwise made from the DIEs when first asked for
    };

    struct function_interval {
        core_addr low = 0;
        core_addr high = 0;         // exclusive
        std::uint32_t function = 0; // its place among the functions
    };

    // The functions of the unit that are not nested in others, by their code.
    struct function_index {
        bool known = false; // false where the blocks of the whole unit might tell otherwise
        std::vector<function_entry> functions;
        std::vector<function_interval> intervals; // sorted, and apart
    };

    class function_indexer;

    void index_functions();
    void forget();
    bool needs_tree_name(const function_entry& function) const;
    bool name_from_tree(function_entry& function);
    void find_tree_names();

    dwarf2_per_cu& unit_;
    language_number language_ = language_number::minimal;
    std::optional<function_index> functions_;
    std::vector<outer_die> outer_dies_; // found as the index was made
    // What names the classes defined in functions, found in the DIEs that the index reads when a name first asks for
    // it; none where it could not be told so.
    struct tree_names {
        std::optional<unqualified_words> local_class_names;
    };
    std::optional<tree_names> tree_names_;
};

// How a DWARF partial symtab's lines are read: its reading's `read_lines`. A unit whose lines cannot be read apart
// is expanded whole.
void dwarf2_psymtab_read_lines(partial_symtab* pst);

// In the expansion of a unit whose lines were read: the builder and the line table take up what that made.
void resume_after_lines(const lines_only_unit& unit, line_program_header* lines, symtab_builder& builder);

// While the rest of such a unit is read, its symtabs are off the object file's lists, as an expanding unit's are.
// They are put back afterwards; if the reading failed, their blocks are still to be read.
class scoped_whole_read {
public:
    explicit scoped_whole_read(dwarf2_per_cu& unit);
    ~scoped_whole_read();
    scoped_whole_read(const scoped_whole_read&) = delete;
    scoped_whole_read& operator=(const scoped_whole_read&) = delete;

private:
    dwarf2_per_cu& unit_;
    std::shared_ptr<lines_only_unit> lines_;
    symtab* after_ = nullptr;         // the symtab that followed the unit's on the list
    symtab* after_primary_ = nullptr; // the same among the primary ones
};

} // namespace kiv
