// The shared libraries loaded beside the program. How they are listed and relocated is left to a flavour.
#pragma once

#include "symtab/open_file.h"
#include "symtab/source_path.h"
#include "symtab/symbol.h"
#include "utility/function_ref.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct block_symbol;
struct program_space;
struct ruk_symbol;
struct section_table_entry;

// A flavour's own knowledge of one library.
struct lm_info {
    virtual ~lm_info() = default;
};

inline constexpr std::size_t max_library_name_length = 511;

struct so_list {
    so_list();
    ~so_list();

    std::unique_ptr<kiv::lm_info> lm_info;
    std::string reported_name; // as the flavour has it
    std::string resolved_name; // of the file that was opened
    program_space* pspace = nullptr;
    ruk_file_ref file;
    bool syms_read = false;
    kiv::objfile* objfile = nullptr;
    std::vector<section_table_entry> section_table; // at their load addresses
    core_addr addr_low = 0, addr_high = 0;          // both 0 when unknown
};

using library_list = std::vector<std::unique_ptr<so_list>>;

struct program_libraries {
    library_list loaded;
    unsigned solib_add_generation = 0; // counts the calls of solib_add
    // The changes since the observer of library events last cleared them.
    std::vector<so_list*> added;
    std::vector<std::string> removed;
};

program_libraries& program_space_libraries(program_space* pspace);

// A flavour. The last four operations are optional.
struct shared_library_ops {
    void (*relocate_section_addresses)(so_list& library, section_table_entry& section) = nullptr;
    void (*clear_private)() = nullptr;
    void (*inferior_created)(bool from_tty) = nullptr;
    void (*special_symbols)() = nullptr;
    library_list (*current_libraries)() = nullptr;
    bool (*open_main_symbol_file)(bool from_tty) = nullptr;
    bool (*in_resolver_code)(core_addr pc) = nullptr;
    ruk_file_ref (*open_library_file)(std::string_view path) = nullptr;
    found_file (*find_library_file)(std::string_view name, int open_mode) = nullptr;
    block_symbol (*lookup_global_symbol)(const objfile* file, std::string_view name, symbol_domain domain) = nullptr;
    bool (*same_library)(const so_list& known, const so_list& reported) = nullptr;
    bool (*keep_in_core)(core_addr address, core_addr size) = nullptr;
};

// The default flavour, which asks the target for a list.
extern const shared_library_ops target_list_ops;
void set_library_ops(kivarch* arch, const shared_library_ops* ops);
// The flavour of the target architecture.
const shared_library_ops& current_library_ops();

// Settings
extern bool auto_solib_add;
extern std::string solib_search_path;

// Brings the list up to date and, with `read_symbols`, reads the libraries that match the pattern (all when empty).
void solib_add(std::string_view pattern, bool from_tty, bool read_symbols);
void refresh_library_list(bool from_tty);
void forget_all_libraries();
// Also frees their object files.
void no_shared_libraries();

bool library_contains_address(const so_list& library, core_addr address);
// Whether a core file must hold the contents of this read-only memory, which the libraries' files might not.
bool library_keep_in_core(core_addr address, core_addr size);
// Null when the address is in no library.
const char* solib_name_from_address(program_space* pspace, core_addr address);

void libraries_inferior_created(bool from_tty);
bool in_library_resolver_code(core_addr pc);
block_symbol library_global_lookup(const objfile* file, std::string_view name, symbol_domain domain);

// For flavours

// Null when there is no such file; other failures are errors.
ruk_file_ref open_library_checked(std::string_view path);
// The address of the first symbol accepted, or 0. The second also tries the dynamic symbols.
core_addr ruk_symtab_lookup(ruk_file* file, function_ref<bool(const ruk_symbol&)> accept);
core_addr ruk_symbol_lookup(ruk_file* file, function_ref<bool(const ruk_symbol&)> accept);

} // namespace kiv
