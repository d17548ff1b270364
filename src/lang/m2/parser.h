// The lexer and the actions of the Modula-2 grammar. One object lasts for one parse.
#pragma once

#include "lang/m2/semantic_value.h"
#include "utility/obstack.h"

#include <string_view>

namespace kiv {

class m2_parser {
public:
    // Returns the token's code, 0 at the end of the expression. Texts in VALUE last as long as the parser.
    int next_token(m2_semantic_value& value);

    // A unary minus makes the integer literal after it signed.
    void set_number_sign(int sign) { number_sign_ = sign; }

    void variable(std::string_view name);
    symbol* function(std::string_view name, const block* scope);
    symbol* function_in_block(const block* scope, std::string_view name);
    [[noreturn]] static void reject_set();

private:
    int scan_number(m2_semantic_value& value);
    int scan_quoted(m2_semantic_value& value);
    int classify_word(std::string_view word, m2_semantic_value& value);
    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }

    obstack texts_;
    int number_sign_ = 1;
};

} // namespace kiv
