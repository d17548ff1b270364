// The lexer of the Go grammar: it scans the parser state's input, joins a package's name to the name that follows
// it, and classifies each name by looking it up.
#pragma once

#include "lang/go/semantic_value.h"
#include "utility/obstack.h"

#include <deque>
#include <string_view>

namespace kiv {

struct block;

// The number that the whole text spells: INT, FLOAT or ERROR.
int go_parse_number(std::string_view text, bool is_floating, go_number& number);

class go_lexer {
public:
    go_lexer();
    ~go_lexer();
    go_lexer(const go_lexer&) = delete;
    go_lexer& operator=(const go_lexer&) = delete;

    // Returns the token's code, 0 at the end of the expression. Texts in VALUE last as long as the lexer.
    int next_token(go_semantic_value& value);

    // A list of string pieces that lasts as long as the lexer.
    std::vector<go_literal>* new_literal_list(const go_literal& first);

private:
    struct token {
        int code = 0;
        go_semantic_value value;
    };

    std::string_view keep(std::string_view text) { return {texts_.copy_string(text), text.size()}; }
    // "package.name", kept.
    std::string_view build_packaged_name(std::string_view package, std::string_view name);
    int classify_name(go_name& name);
    token scan_token();
    token scan_literal();
    token scan_number();
    token scan_name();
    token word(std::string_view text);

    std::string_view& input_;
    obstack texts_;
    std::deque<token> queue_;
    std::deque<std::vector<go_literal>> literal_lists_;
    bool after_member_operator_ = false; // in completion mode, the last token scanned was "."
    bool name_at_end_ = false;           // in completion mode, the last name ended the input
};

} // namespace kiv
