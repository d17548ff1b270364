// The lexer of the grammar of C++ names. It also keeps the first error of the parse, which raises none.
#pragma once

#include "lang/cxx/name_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

class name_lexer {
public:
    name_lexer(std::string_view text, name_builder& builder) : rest_(text), builder_(builder) {}

    // Returns the token's code, 0 at the end of the text.
    int next_token(name_semantic_value& value);

    // Notes the message and the place of the last token, unless there has been an error before.
    void record_error(const char* message);
    std::string error_message() const;

private:
    int fail(const char* message);
    int number(name_semantic_value& value);
    int character(name_semantic_value& value, std::string_view type_name);
    int word(name_semantic_value& value);
    int punctuation(name_semantic_value& value);
    int braced_name();
    int ordinal(name_semantic_value& value);

    std::string_view rest_;
    std::string_view token_start_;
    name_builder& builder_;
    const char* error_ = nullptr;
    std::string_view error_position_;
};

// The token of a keyword of the grammar; 0 for a word that is a name.
int name_keyword_token(std::string_view word);

// For each lower-case letter, the lengths of the keywords that begin with it, as bits: a word of another length is
// a name.
extern const std::array<std::uint32_t, 26>& keyword_lengths_by_initial;

// Whether the text, whose first word is LENGTH long, begins with the words that introduce a special name, such as
// "vtable for ".
bool begins_special_name(std::string_view text, std::size_t length);

} // namespace kiv
