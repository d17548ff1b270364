// The library's own way from an address to a source line, which a linker uses for its messages.
#pragma once

#include "ruk/symbol.h"

#include <memory>
#include <optional>
#include <string>

namespace kiv {

// A name that is not known is empty, a line 0.
struct ruk_source_position {
    std::string file_name = {};
    std::string function_name = {};
    uint32_t line = 0;
};

using ruk_line_result = std::optional<ruk_source_position>;

// The names under which a format keeps the DWARF sections, where they are not the standard ones. A format's vector
// points to them; a name that is null is a section that the format does not have.
struct ruk_dwarf_section_names {
    const char* info;
    const char* abbrev;
    const char* line;
    const char* str;
    const char* ranges;
};
using ruk_line_cache = std::unique_ptr<ruk_private_data>;

ruk_line_result ruk_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols, ruk_vma offset);

struct ruk_stab_lookup {
    bool failed = false; // unlike a file without stabs, or an address that they do not cover
    ruk_line_result position = {};
};
ruk_stab_lookup ruk_stab_section_find_nearest_line(ruk_file* file, ruk_symbol_span symbols, ruk_section* section,
                                                   ruk_vma offset, ruk_line_cache& cache);

ruk_line_result ruk_dwarf1_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                             ruk_vma offset, ruk_line_cache& cache);
ruk_line_result ruk_dwarf2_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                             ruk_vma offset, ruk_line_cache& cache);
ruk_line_result ruk_dwarf2_find_line(ruk_file* file, ruk_symbol_span symbols, const ruk_symbol* symbol,
                                     ruk_line_cache& cache);
ruk_line_result ruk_dwarf2_find_inliner_info(ruk_file* file, ruk_line_cache& cache);

} // namespace kiv
