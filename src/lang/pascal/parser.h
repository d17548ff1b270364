// The lexer and the actions of the Pascal grammar. One object lasts for one parse.
#pragma once

#include "lang/pascal/semantic_value.h"
#include "utility/obstack.h"

#include <string_view>

namespace kiv {

// The integer or floating constant that the text spells: INT, FLOAT or ERROR.
int pascal_parse_number(std::string_view text, bool is_float, pascal_semantic_value& value);

class pascal_parser {
public:
    explicit pascal_parser(pascal_parse_state& state) : state_(state) {}

    // Returns the token's code, 0 at the end of the expression. Texts in VALUE last as long as the parser.
    int next_token(pascal_semantic_value& value);

    // Actions that need more than one line.
    void integer(type* integer_type, longest number);
    void boolean(bool truth);
    void floating(const pascal_float& number);
    void string(std::string_view bytes);
    void size_of(type* measured);
    void field(std::string_view name);
    type* subscript_string(); // the type of what is subscripted
    void division(bool left_is_integer);
    void cast(type* target);
    void this_object();
    void variable(const pascal_name& name);
    void global_variable(std::string_view name);
    void start_field_search() { state_.searching_field = true; }
    void variable_in_block(const block* scope, std::string_view name);
    void scoped_name(type* scope, std::string_view name);
    const block* function_block(const pascal_name& function);
    void call_result(type* function);
    type* pointer_to(type* target);
    type* struct_named(std::string_view name);

    type* current_type() const { return state_.current_type; }
    void set_current_type(type* t) { state_.current_type = t; }
    bool current_is_integral() const;

private:
    int scan();
    int scan_number();
    int scan_character(pascal_semantic_value& value);
    int scan_string(pascal_semantic_value& value);
    int classify_word(std::string_view word, pascal_semantic_value& value);
    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }

    pascal_parse_state& state_;
    obstack texts_;
    bool dot_while_completing_ = false;
    pascal_semantic_value* value_ = nullptr;
};

} // namespace kiv
