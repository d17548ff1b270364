// The linker's symbols: a name, an address and a size, known even without debug information.
#pragma once

#include "symtab/symbol.h"
#include "utility/function_ref.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

struct breakpoint;
struct ruk_section;

enum minimal_symbol_kind : unsigned char {
    minsym_unknown,
    minsym_text,
    minsym_text_ifunc,
    minsym_got_plt_slot,
    minsym_data,
    minsym_bss,
    minsym_abs,
    minsym_solib_trampoline,
    minsym_file_text,
    minsym_file_data,
    minsym_file_bss,
};

struct minimal_symbol : symbol_common {
    minimal_symbol_kind kind = minsym_unknown;
    bool created_by_debugger : 1 = false;
    bool target_flag_1 : 1 = false; // these two are the architecture's
    bool target_flag_2 : 1 = false;
    std::uint32_t size = 0;         // 0 when unknown
    const char* filename = nullptr; // the source file of a file-local symbol

    bool is_file_local() const { return kind >= minsym_file_text; }
    bool is_data() const
    {
        return kind == minsym_data || kind == minsym_bss || kind == minsym_abs || kind == minsym_file_data ||
               kind == minsym_file_bss;
    }
    // Code of a function, as a search of functions takes it.
    bool is_function() const { return kind != minsym_unknown && kind != minsym_got_plt_slot && !is_data(); }
};

struct minsym_and_objfile {
    minimal_symbol* minsym = nullptr;
    kiv::objfile* objfile = nullptr;
};

// While one lives, a search of every minimal symbol's name gives the pages of the names back to the host as it passes
// them: for a caller that needs few of the names again soon, and that would otherwise keep them all.
extern int minimal_names_read_once;
struct scoped_minimal_names_read_once {
    scoped_minimal_names_read_once() { ++minimal_names_read_once; }
    ~scoped_minimal_names_read_once() { --minimal_names_read_once; }
    scoped_minimal_names_read_once(const scoped_minimal_names_read_once&) = delete;
    scoped_minimal_names_read_once& operator=(const scoped_minimal_names_read_once&) = delete;
};

// Collects the minimal symbols that a reader finds. Those not installed are dropped with it.
class minimal_symbol_collection {
public:
    explicit minimal_symbol_collection(objfile* file) : file_(file) {}

    // Makes room for that many more at once.
    void reserve(std::size_t count);

    // Null when the name is a compiler's marker. The record may be completed until the next is made.
    minimal_symbol* record_minimal_symbol_full(std::string_view name, bool copy_name, core_addr address,
                                               minimal_symbol_kind kind, int section_index, const ruk_section* section);
    // The section follows from the kind.
    minimal_symbol* record_minimal_symbol_default_section(std::string_view name, core_addr address,
                                                          minimal_symbol_kind kind);

    // Merges the collection into the object file's table.
    void install_minimal_symbols();

private:
    objfile* file_;
    std::vector<minimal_symbol> symbols_;
    std::optional<char> leading_char_; // of the names, which is taken off them
    // The objfile section of the last symbol's section.
    const ruk_section* last_section_ = nullptr;
    objfile_section* last_obj_section_ = nullptr;
};

// Restores the table's order after its addresses changed.
void msymbols_sort(objfile* file);
// Once the debug information shows that `file` holds Ada, its names that only an old C++ style read are Ada's.
void claim_minimal_symbols_for_ada(objfile* file);

// Lookups by name search the given object file with its separate debug files, or all. They return null for none.

// Prefers external symbols to file-local ones (of `source_file` only, when given), and those to trampolines.
minimal_symbol* lookup_minimal_symbol(std::string_view name, std::string_view source_file = {},
                                      objfile* file = nullptr);
minimal_symbol* lookup_minimal_symbol_text(std::string_view name, objfile* file = nullptr);
minimal_symbol* lookup_minimal_symbol_by_pc_name(core_addr pc, std::string_view name, objfile* file = nullptr);
minsym_and_objfile lookup_minimal_symbol_and_objfile(std::string_view name);
// Every symbol of the name, as lookup_minimal_symbol takes it, and every instance of a function template of the name,
// as "apply" names "int apply<char const, 2>(char)": a location takes them all.
void iterate_over_minimal_symbols(objfile* file, std::string_view name, function_ref<void(minimal_symbol*)> visit);
// The demangled name of a function template's instance without the return type that begins it, by which it is
// looked up too; null for any other symbol.
const char* minimal_symbol_name_without_return_type(objfile* file, const minimal_symbol* sym);

// The symbol that covers an address. Without a section, the one that holds the address is taken.
minimal_symbol* lookup_minimal_symbol_by_pc_section(core_addr pc, objfile_section* section);
minimal_symbol* lookup_minimal_symbol_by_pc(core_addr pc);
minimal_symbol* lookup_solib_trampoline_symbol_by_pc(core_addr pc);

// Where the shared-library trampoline at `pc` leads, or 0.
core_addr find_solib_trampoline_target(frame_record* frame, core_addr pc);
// The code address, when the symbol names a function descriptor.
std::optional<core_addr> function_descriptor_target(const objfile* file, const minimal_symbol* sym);
bool in_indirect_function_stub(core_addr pc);
objfile* msymbol_objfile(const minimal_symbol* sym);

unsigned msymbol_name_hash(std::string_view name);
// Passes over white space and stops at a parameter list.
unsigned msymbol_name_hash_nospace(std::string_view name);

// How the function behind an indirect-function symbol is found.
struct indirect_function_ops {
    core_addr (*resolve_address)(kivarch* arch, core_addr pc);
    std::optional<core_addr> (*resolve_name)(std::string_view name);
    void (*resolver_stop)(breakpoint* b);
    void (*resolver_return_stop)(breakpoint* b);
};

extern const indirect_function_ops* current_ifunc_ops;

} // namespace kiv
