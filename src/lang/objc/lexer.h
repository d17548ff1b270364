// The lexer of the Objective-C grammar: it scans the parser state's input and classifies each name as it goes.
#pragma once

#include "lang/objc/semantic_value.h"
#include "utility/obstack.h"

#include <string_view>

namespace kiv {

class objc_lexer {
public:
    objc_lexer();
    ~objc_lexer();
    objc_lexer(const objc_lexer&) = delete;
    objc_lexer& operator=(const objc_lexer&) = delete;

    // Returns the token's code, 0 at the end of the expression. Texts in VALUE last as long as the lexer.
    int next_token(objc_semantic_value& value);

private:
    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }
    int scan_number(objc_semantic_value& value);
    int scan_character(objc_semantic_value& value);
    int scan_string(objc_semantic_value& value);
    int scan_selector(objc_semantic_value& value);
    int scan_name(objc_semantic_value& value);
    int classify_name(std::string_view text, objc_semantic_value& value);

    std::string_view& input_;
    obstack texts_;
};

} // namespace kiv
