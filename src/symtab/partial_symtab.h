// What a reader notes of a compilation unit at load time: its addresses and its file-scope names. The unit is read in
// full ("expanded") only when a lookup needs it.
#pragma once

#include "symtab/lazy_symbols.h"
#include "symtab/spelt_function.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct types_alone_place;

// Interned per object file. A function's `address` is its entry.
struct partial_symbol : symbol_common {
    symbol_domain domain = UNDEF_DOMAIN;
    address_class aclass = LOC_UNDEF;
    longest constant = 0;
};

using partial_symbol_list = std::vector<partial_symbol*>;

// A global that a unit has too, which the global list holds once, in the first unit that had it.
struct repeated_global {
    partial_symbol* sym;
    partial_symtab* pst;
};

// How a reader reads the units of its partial symtabs: one table serves all the units that it reads alike.
struct psymtab_reading {
    void (*expand)(partial_symtab*) = nullptr;
    // Where the reader can read a unit's lines before the rest: the unit then counts as read in, and its symtabs
    // read the rest when their blocks are first used.
    void (*read_lines)(partial_symtab*) = nullptr;
    // The unit's types read alone, in a symtab of no list; null where the reader must read it whole for them.
    kiv::symtab* (*read_types)(partial_symtab*) = nullptr;
    // The names, as the unit's symbols will have them, of its functions whose partial symbols leave out the parameter
    // lists that those names hold, spelt when first asked for; null where the partial symbols spell every function so.
    std::span<const spelt_function> (*spell_functions)(partial_symtab*) = nullptr;
    // The names of the types nested in its instances of class templates, which have no partial symbols, spelt when
    // first asked for; null where there are none.
    std::span<const char* const> (*spell_nested_types)(partial_symtab*) = nullptr;
    // Likewise the names of the static members with a value of those instances.
    std::span<const char* const> (*spell_static_constants)(partial_symtab*) = nullptr;
    // Whether one of the names of the nested types may match a search by pattern, told without spelling them from
    // the ends of the names, where the instances' own symbols answer for the instances' names; null where only the
    // spelt names tell.
    bool (*nested_types_may_match)(partial_symtab*, name_matcher, name_end_matcher) = nullptr;
    // The same for the names of the static members with a value; null where only the spelt names tell.
    bool (*static_constants_may_match)(partial_symtab*, name_matcher, name_end_matcher) = nullptr;
};

inline constexpr psymtab_reading no_psymtab_reading{};

// A load makes one for each file of every unit, most of them for files that the unit includes, so the record is kept
// small: it lives in the object file's pool, and its names are interned.
struct partial_symtab {
    enum class search_mark : unsigned char { not_searched, found, not_found };

    partial_symtab* next = nullptr; // in the object file, newest first
    const char* filename = nullptr;
    const char* dirname = nullptr;
    const char* fullname = nullptr; // null until resolved
    kiv::objfile* objfile = nullptr;
    std::span<const core_addr> section_offsets; // only where the unit has other offsets than its object file
    core_addr text_low = 0, text_high = 0;      // the second is exclusive
    std::span<partial_symtab*> dependencies;    // expanded before this one; the array is in the object file's pool
    partial_symtab* user = nullptr;             // the unit that imports this one

    // This unit's slices of the object file's two lists.
    std::uint32_t globals_start = 0, global_count = 0;
    std::uint32_t statics_start = 0, static_count = 0;

    bool readin = false;
    bool psymtabs_addrmap_supported = false; // the object file's address map describes this unit
    bool anonymous = false;                  // `filename` names no source file
    bool globals_sorted = true;              // false while sort_psymtab_global_symbols has put its work off
    search_mark searched = search_mark::not_searched;
    // Whether some of the names that the reading's spell_functions gives are the only ones of their functions, which
    // have no partial symbols: methods of a lambda that only the unit's DIEs can name.
    bool spells_lambda_methods = false;
    bool repeats_globals = false; // the global list holds some of its globals for an earlier unit
    kiv::symtab* symtab = nullptr; // once read in, unless the unit was empty
    const psymtab_reading* reading = &no_psymtab_reading; // the reader's own, which outlives the file
    types_alone_place* types_place = nullptr; // since its types were read alone, until it is read whole
    void* reader_data = nullptr;

    std::span<partial_symbol*> globals();
    std::span<partial_symbol*> sorted_globals(); // by search name
    std::span<partial_symbol*> statics();
};

// A new partial symtab at the head of the object file's list.
partial_symtab* allocate_psymtab(std::string_view filename, objfile* file);
// The same, with its slices starting at the present ends of the object file's lists.
partial_symtab* start_psymtab(objfile* file, std::string_view filename, core_addr text_low);
void discard_psymtab(partial_symtab* pst);

void init_psymbol_list(objfile* file, std::size_t expected_symbols);
// `list` is one of the object file's two. For `copy_name` see symbol_set_names.
void add_psymbol_to_list(std::string_view name, bool copy_name, symbol_domain domain, address_class aclass,
                         partial_symbol_list& list, longest constant, core_addr address, language_number language,
                         objfile* file);
// Adds partial symbols as add_psymbol_to_list does, and in the order given, but a batch at a time: the tables that the
// batch goes into are read for all its symbols at once, so that it waits for memory about as long as one symbol would.
// This is for a reader that makes many in a row. It must be flushed before the lists are looked at; what is not
// flushed is dropped. The globals that the list already has are noted as the unit's repeats.
class partial_symbol_batch {
public:
    partial_symbol_batch(objfile* file, partial_symtab* unit) : file_(file), unit_(unit) {}
    partial_symbol_batch(const partial_symbol_batch&) = delete;
    partial_symbol_batch& operator=(const partial_symbol_batch&) = delete;

    void add(std::string_view name, bool copy_name, symbol_domain domain, address_class aclass,
             partial_symbol_list& list, core_addr address, language_number language);
    void flush();

private:
    struct pending {
        std::string copy; // of a name that does not last; its storage serves again and again
        std::string_view name;
        std::uint32_t name_hash = 0;
        bool copy_name = false;
        symbol_domain domain = UNDEF_DOMAIN;
        address_class aclass = LOC_UNDEF;
        language_number language = language_number::unknown;
        core_addr address = 0;
        partial_symbol_list* list = nullptr;
    };

    static constexpr std::size_t size = 16;
    objfile* file_;
    partial_symtab* unit_;
    std::array<pending, size> pending_;
    std::size_t count_ = 0;
};

// To be called once the unit's counts are set.
void sort_psymtab_global_symbols(partial_symtab* pst);

// Reads the partial symbols now if their reading was put off. Returns the object file.
objfile* require_partial_symbols(objfile* file, bool verbose);

// The unit's full symtab, or null when it is empty.
symtab* psymtab_expand(partial_symtab* pst);
// The symtabs that a reading added to the object file's list, from `first` up to `stop`. They are not always at its
// head: those of a unit whose types were read alone go to the unit's place.
struct added_symtabs {
    symtab* first = nullptr;
    symtab* stop = nullptr;
};
// Reads the unit whole, as psymtab_expand does; nothing is added when it had been read.
added_symtabs psymtab_expand_adding(partial_symtab* pst);
// The same for a caller that needs only the unit's lines.
symtab* psymtab_read_lines(partial_symtab* pst);

// A unit that has a symbol that answers to a name, and the first such symbol of its list.
struct partial_symbol_match {
    partial_symtab* pst;
    partial_symbol* sym;
};
enum class partial_symbol_lists { globals, statics, both };
// The first of the unit's symbols of the list that answers to the name in the domain, or null.
partial_symbol* find_partial_symbol(partial_symtab* pst, std::string_view name, bool global, symbol_domain domain);
// The object file's units that have a symbol of those lists that answers to the name in the domain, in the order of
// the object file's list. Of both lists, a unit's globals come first.
std::vector<partial_symbol_match> find_partial_symbols(objfile* file, std::string_view name,
                                                       partial_symbol_lists lists, symbol_domain domain);
// The unit's function that starts nearest below an address, or null.
partial_symbol* find_pc_sect_psymbol(partial_symtab* pst, core_addr pc, objfile_section* section);
void fixup_psymbol_section(partial_symbol* sym, objfile* file);

// Null when the source file cannot be found.
const char* psymtab_fullname(partial_symtab* pst);

const lazy_symbol_ops& partial_symtab_ops();

} // namespace kiv
