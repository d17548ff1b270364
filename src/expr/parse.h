// Parsing text into an expression with the grammar of the current language.
#pragma once

#include "expr/expression.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The whole text, in the scope of the selected frame.
expression_ptr parse_expression(std::string_view text);

// Consumes one expression. Without a block the scope is the selected frame's; a pc of 0 is the block's start.
expression_ptr parse_expression_at(std::string_view& text, core_addr pc, const block* scope, bool comma_terminates);

// For text that ends in a member access: the type of the object and what has been typed of the member's name. Text
// that does not parse is an error.
struct member_completion {
    type* object_type;
    std::string prefix;
};
std::optional<member_completion> parse_expression_for_completion(std::string_view text);

// Forgets the block in which the last parse looked names up, when symbols go away.
void clear_parser_context_block();

} // namespace kiv
