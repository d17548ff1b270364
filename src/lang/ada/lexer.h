// The lexer of the Ada grammar. It consumes the parser state's input one token at a time.
#pragma once

#include "lang/ada/semantic_value.h"

#include <string>
#include <string_view>

namespace kiv {

class obstack;

class ada_lexer {
public:
    // Texts of names and strings are kept in POOL, which outlives the parse.
    explicit ada_lexer(obstack& pool) : pool_(pool) {}

    // Returns the token's code, 0 at the end of the expression.
    int next_token(ada_semantic_value& value);

private:
    int scan(ada_semantic_value& value);
    int end_here(std::string_view rest); // ends the expression with the input at REST
    int scan_number(ada_semantic_value& value);
    int scan_apostrophe(ada_semantic_value& value);
    int scan_string(ada_semantic_value& value);
    int scan_name(ada_semantic_value& value);
    int scan_dot(ada_semantic_value& value);
    std::string_view keep_id(std::string_view text);

    obstack& pool_;
    bool after_name_quote_ = false;
    bool ended_ = false;
};

// Attribute lookup by (possibly abbreviated) word: the token, or an error.
int ada_attribute_token(std::string_view word);

} // namespace kiv
