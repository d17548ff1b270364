// Expands preprocessor macros in a text as the C preprocessor would.
#pragma once

#include "symtab/macro_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

using macro_lookup = function_ref<std::optional<macro_def>(std::string_view name)>;

std::string macro_expand_text(std::string_view text, macro_lookup lookup);
std::string macro_expand_one_level(std::string_view text, macro_lookup lookup);

// When `text` starts with a macro invocation, consumes it and returns its expansion.
std::optional<std::string> macro_expand_first_token(std::string_view& text, macro_lookup lookup);

// The text as a string literal, as the # operator makes it.
std::string quote_to_new_string(std::string_view text);

} // namespace kiv
