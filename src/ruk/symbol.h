// Symbols as every format hands them out. They live in their file's pool.
#pragma once

#include "ruk/types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ruk_link_hash_entry;

enum : uint32_t {
    SYM_LOCAL = 0x1,
    SYM_GLOBAL = 0x2,
    SYM_DEBUGGING = 0x4,
    SYM_FUNCTION = 0x8,
    SYM_KEEP = 0x20,
    SYM_KEEP_G = 0x40,
    SYM_WEAK = 0x80,
    SYM_SECTION_SYM = 0x100,
    SYM_OLD_COMMON = 0x200,
    SYM_NOT_AT_END = 0x400,
    SYM_CONSTRUCTOR = 0x800,
    SYM_WARNING = 0x1000,
    SYM_INDIRECT = 0x2000,
    SYM_FILE = 0x4000,
    SYM_DYNAMIC = 0x8000,
    SYM_OBJECT = 0x10000,
    SYM_DEBUGGING_RELOC = 0x20000,
    SYM_THREAD_LOCAL = 0x40000,
    SYM_RELC = 0x80000,
    SYM_SRELC = 0x100000,
    SYM_SYNTHETIC = 0x200000,
    SYM_INDIRECT_FUNCTION = 0x400000,
    SYM_UNIQUE = 0x800000,
};

struct ruk_symbol {
    ruk_file* owner = nullptr;
    const char* name = "";
    ruk_vma value = 0; // relative to the section
    uint32_t flags = 0;
    ruk_section* section = nullptr;
    void* udata = nullptr; // for whoever is working on the symbols: a link keeps its hash entry here
};

using ruk_symbol_table = std::vector<ruk_symbol*>;
using ruk_symbol_span = std::span<ruk_symbol* const>;

struct ruk_symbol_info_record {
    ruk_vma value = 0;
    char type = '?';
    const char* name = "";
};

enum class ruk_print_style { name, more, all };

// Nothing on failure. A file without a dynamic symbol table fails the second with invalid_operation.
std::optional<ruk_symbol_table> ruk_canonicalize_symtab(ruk_file* file);
std::optional<ruk_symbol_table> ruk_canonicalize_dynamic_symtab(ruk_file* file);
// Symbols that the file does not hold but its code suggests, such as "puts@plt". They are plain ruk_symbol records.
std::optional<ruk_symbol_table> ruk_get_synthetic_symtab(ruk_file* file, ruk_symbol_span symbols,
                                                         ruk_symbol_span dynamic_symbols);
std::optional<ruk_symbol_table> ruk_generic_read_minisymbols(ruk_file* file, bool dynamic);

ruk_symbol* ruk_make_empty_symbol(ruk_file* file);
ruk_symbol* ruk_generic_make_empty_symbol(ruk_file* file);
bool ruk_set_symtab(ruk_file* file, ruk_symbol_table symbols);

bool ruk_is_target_special_symbol(ruk_file* file, const ruk_symbol* symbol);
bool ruk_is_local_label(ruk_file* file, const ruk_symbol* symbol);
bool ruk_generic_is_local_label_name(ruk_file* file, std::string_view name);

// The letter by which listings class the symbol: 'T' for global code, 'U' for undefined, and so on.
char ruk_decode_symclass(const ruk_symbol* symbol);
bool ruk_is_undefined_symclass(char letter);
ruk_symbol_info_record ruk_symbol_info(const ruk_symbol* symbol);

// The source form of a symbol's NAME under the demangling OPTIONS. The format's leading character, when FILE is
// given, and the dots and dollars that some compilers put in front are not part of the mangled name, nor is a version
// behind an '@'; those last two are kept around the result. Nothing when the name is not mangled, unless a leading
// character was dropped: then the name without it.
std::optional<std::string> ruk_demangle(const ruk_file* file, std::string_view name, unsigned options);

std::string ruk_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style);
// The symbol's address and seven columns of flags.
std::string ruk_print_symbol_vandf(const ruk_symbol* symbol);

} // namespace kiv
