// The lexer and the actions of the Fortran grammar. One object lasts for one parse.
#pragma once

#include "lang/fortran/semantic_value.h"
#include "utility/obstack.h"

#include <string_view>

namespace kiv {

// The constant that the text spells: INT, FLOAT or ERROR.
int fortran_parse_number(std::string_view text, bool is_float, fortran_semantic_value& value);

class fortran_parser {
public:
    int next_token(fortran_semantic_value& value);

    void variable(const fortran_name& name);
    void string(std::string_view text);

private:
    int scan_number(fortran_semantic_value& value);
    int scan_string(fortran_semantic_value& value);
    int classify_word(std::string_view word, fortran_semantic_value& value);
    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }

    obstack texts_;
};

} // namespace kiv
