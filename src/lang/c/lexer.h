// The lexer of the C grammar. It consumes the parser state's input, expanding macros as it goes.
#pragma once

#include "lang/c/semantic_value.h"
#include "symtab/macro_table.h"
#include "utility/obstack.h"

#include <deque>
#include <optional>
#include <string_view>

namespace kiv {

// The integer constant that the whole text spells, if it does.
std::optional<c_number> parse_c_integer(std::string_view text);

// What a word means as a variable or function in that scope.
c_name look_up_c_name(std::string_view text, const block* scope);

class c_lexer {
public:
    c_lexer();
    ~c_lexer();
    c_lexer(const c_lexer&) = delete;
    c_lexer& operator=(const c_lexer&) = delete;

    // Returns the token's code, 0 at the end of the expression. Texts in VALUE last as long as the lexer.
    int next_token(c_semantic_value& value);

private:
    struct token {
        int code;
        c_semantic_value value;
    };

    bool in_expansion() const { return text_after_macro_.has_value(); }
    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }

    token classified_token();
    token join_qualified_name(token first);
    std::optional<token> type_defined_in_function(std::string_view function);
    std::optional<token> type_defined_in_operator(std::string_view scope);
    std::optional<token> type_defined_in_destructor(std::string_view scope);
    std::optional<token> whole_name(std::string_view text);
    std::optional<token> name_within_undefined_class(std::string_view scope);

    token scan_token();
    void skip_to_token();
    int end_of_input(bool after_member_operator);
    token scan_operator();
    token scan_literal();
    token scan_identifier();
    std::size_t identifier_length() const;
    std::size_t anonymous_scopes_length(std::string_view text) const;
    token word(std::string_view text);

    std::string_view& input_;
    const bool is_cplus_;
    const macro_position macro_scope_;
    std::optional<std::string_view> text_after_macro_; // where to go on when the expansion being scanned ends
    obstack texts_;
    std::deque<token> queue_; // scanned while looking for the end of a qualified name
    int last_scanned_ = 0;
    int last_returned_ = 0;
    bool name_at_end_ = false; // the text being completed ends in the name just scanned
};

} // namespace kiv
