// The symbol table of one source file, with its line table.
#pragma once

#include "common/basic_types.h"
#include "lang/language_number.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct blockvector;
struct call_site_table;
struct macro_set;
struct objfile;
class unread_unit;

struct linetable_entry {
    int line = 0; // 0 ends a sequence: the addresses from `pc` on have no line
    core_addr pc = 0;
};

// In ascending order of address.
using linetable = std::span<linetable_entry>;

// The files of one compilation unit share a blockvector, which the primary one owns.
// Where the lines of a source file start. Only every `stride`th start is kept, so that the table stays small however
// many lines the file has; the lines between are found by reading on from the nearest.
struct source_line_table {
    static constexpr int stride = 64;
    std::vector<std::uint64_t> starts; // of lines 1, 1 + stride, 1 + 2 * stride and so on
    int count = 0;                     // of lines; 0 until the file has been read
};

// A reader may read a unit's lines before the rest, when a lookup by address needs no more: its symtabs are then made,
// in their place among the object file's, with everything but their blocks and symbols. Whoever reaches for the
// blocks has the reader read the whole unit first, so that no one but the line lookups sees a unit in part.
class blockvector_ref {
public:
    blockvector_ref& operator=(kiv::blockvector* blocks)
    {
        blocks_ = blocks;
        return *this;
    }

    kiv::blockvector* get() const
    {
        if (unread_) [[unlikely]]
            read_whole_unit(unread_);
        return blocks_;
    }
    operator kiv::blockvector*() const { return get(); }
    kiv::blockvector* operator->() const { return get(); }

    // As far as the unit has been read: a unit with its lines alone has a blockvector without blocks.
    kiv::blockvector* as_read() const { return blocks_; }
    kiv::unread_unit* unread() const { return unread_; }
    void set_unread(kiv::unread_unit* unit) { unread_ = unit; }

private:
    static void read_whole_unit(kiv::unread_unit* unit);

    kiv::blockvector* blocks_ = nullptr;
    kiv::unread_unit* unread_ = nullptr; // until the blocks have been read
};

struct symtab {
    symtab* next = nullptr;         // in the object file, newest first
    symtab* next_primary = nullptr; // the same, among the primary ones
    kiv::objfile* objfile = nullptr;
    blockvector_ref blockvector;
    kiv::linetable linetable;
    int line_section_index = 0; // the section whose offset moves the lines and blocks
    language_number language = language_number::unknown;
    bool primary = false;
    bool locations_valid = false;       // variable locations hold at a function's first instruction
    bool epilogue_unwind_valid = false; // the call-frame information covers epilogues
    macro_set* macro_table = nullptr;
    const char* filename = nullptr; // as the debug information has it
    const char* dirname = nullptr;  // the compilation directory, or null
    const char* debugformat = "unknown";
    const char* producer = nullptr;
    const call_site_table* call_sites = nullptr; // keyed by unrelocated address
    std::span<symtab*> includes;                 // the units whose symbols this one imports
    symtab* user = nullptr;                      // a unit that imports this one

    // What is known of the source file on the host; both are empty until first needed.
    std::string fullname;
    source_line_table lines;

    // The places in `linetable` in order of line, made by the first lookup of a line in `linetable_of`.
    std::span<const std::uint32_t> linetable_by_line;
    const linetable_entry* linetable_by_line_of = nullptr;
};

// The "symtab-create" debug setting.
extern bool symtab_create_tracing;

// Logs a new symtab or partial symtab (`kind`), and its object file unless that is `last_objfile`, which it updates.
void trace_symtab_creation(std::string_view kind, const void* record, std::string_view filename, const objfile* file,
                           std::string& last_objfile);

// A new symtab at the head of the object file's list, its language deduced from the name.
symtab* allocate_symtab(std::string_view filename, objfile* file);

// Whether the file could be the one to list first: headers and made-up files are not.
bool is_default_source_candidate(std::string_view filename);

// Makes the symtab the owner of its blockvector, which lookups will search from now on.
void make_symtab_primary(symtab* table);

} // namespace kiv
