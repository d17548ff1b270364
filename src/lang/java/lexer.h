// The lexer of the Java grammar.
#pragma once

#include "lang/java/semantic_value.h"
#include "utility/obstack.h"

#include <string_view>

namespace kiv {

class java_lexer {
public:
    java_lexer();
    ~java_lexer();
    java_lexer(const java_lexer&) = delete;
    java_lexer& operator=(const java_lexer&) = delete;

    // Returns the token's code, 0 at the end of the expression. Texts in VALUE last as long as the lexer.
    int next_token(java_semantic_value& value);

    // "a.b": in place when the two texts are one stretch of the input.
    std::string_view joined_name(std::string_view outer, std::string_view inner);

private:
    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }
    int scan_number(java_semantic_value& value);
    int scan_character(java_semantic_value& value);
    int scan_string(java_semantic_value& value);
    int word(std::string_view text, java_semantic_value& value);

    std::string_view& input_;
    obstack texts_;
};

} // namespace kiv
