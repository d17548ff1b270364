// Takes a location specification apart, and resolves its names on the way.
#pragma once

#include "symtab/location_search.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct line_offset {
    enum class sign_type { none, plus, minus };

    sign_type sign = sign_type::none;
    longest value = 0; // as given, so that a line that no int numbers is named as it was given
};

// Texts are as they were typed, and empty for a part that was not given.
struct location_parts {
    std::string expr_text; // with its star
    core_addr expr_address = 0;
    std::string file_name;
    std::vector<symtab*> file_tables;
    std::string func_name;
    function_matches functions;
    std::string label_text;
    std::vector<label_match> labels;
    std::optional<line_offset> line_spec;
};

// Leaves `text` at the first token that is no part of the location.
location_parts parse_linespec(const location_context& context, std::string_view& text);

[[noreturn]] void error_no_label(std::string_view label, std::string_view function);

} // namespace kiv
