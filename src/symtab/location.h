// Location specifications: the texts by which users name places in the program, such as FILE:LINE, FUNCTION or
// *ADDRESS. One that names nothing raises a not-found error.
#pragma once

#include "symtab/source_position.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum decode_line_flag : unsigned {
    DECODE_LINE_FIRST_LINE = 1, // a function stands for its first line after the prologue
    DECODE_LINE_LIST_MODE = 2,  // every symbol counts, and lines are taken as written
    // For a command that acts at one place: a function that has an out-of-line copy stands for that alone, not for
    // the copies of it inlined into other functions.
    DECODE_LINE_OUT_OF_LINE = 4,
};

// What to do when a name has several meanings.
enum multiple_symbols_mode { multiple_symbols_ask, multiple_symbols_all, multiple_symbols_cancel };

// The "multiple-symbols" setting.
multiple_symbols_mode multiple_symbols_select_mode();

// The positions that make one breakpoint.
struct linespec_sals {
    std::string group_name; // the filter that selects them again; empty when they are all that were found
    std::vector<sal_record> sals;
};

struct linespec_result {
    bool shows_label = false;
    bool pre_expanded = false; // the groups hold the final positions
    std::string addr_string;   // the canonical text of the whole specification
    std::vector<linespec_sals> sal_groups;
};

// These two leave `text` at the first thing that is no part of the location.
// Without a mode the setting decides; a filter needs the mode "all".
linespec_result decode_line_full(std::string_view& text, unsigned flags, symtab* default_symtab, int default_line,
                                 std::optional<multiple_symbols_mode> mode = {}, std::string_view filter = {});
std::vector<sal_record> decode_line_1(std::string_view& text, unsigned flags, symtab* default_symtab, int default_line);

// Functions that a search found, with the file and the name by which a location names them again.
struct found_functions {
    std::string_view file_name;
    std::vector<symtab*> file_tables; // those of the file
    std::string_view function_name;   // as stored
    std::vector<symbol*> functions;   // every function of that name in those symtabs, inlined copies included
    std::string_view location_text;   // FILE:'NAME'
};

// The positions that decoding the location text would give, from what was found without reading it.
linespec_result decode_found_functions(found_functions found, unsigned flags,
                                       std::optional<multiple_symbols_mode> mode = {});

// These two want the whole text to be a specification.
std::vector<sal_record> decode_line_with_current_source(std::string_view text, unsigned flags);
std::vector<sal_record> decode_line_at_last_displayed(std::string_view text, unsigned flags);

} // namespace kiv
