// Cuts a location specification into tokens. Names may hold blanks, brackets and "::", so a token is usually ended by
// what follows it: a single colon, a comma or a keyword.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kiv {

struct location_token {
    enum class kind_type { keyword, colon, string, number, comma, end_of_input };

    kind_type kind = kind_type::end_of_input;
    std::string_view text;  // without its quotes or trailing white space
    std::string_view start; // the input from the token on

    bool is(kind_type wanted) const { return kind == wanted; }
    // Whether it can follow a whole location.
    bool ends_location() const { return is(kind_type::keyword) || is(kind_type::comma) || is(kind_type::end_of_input); }
};

class location_lexer {
public:
    explicit location_lexer(std::string_view text);

    const location_token& current();
    // Passes the current token and returns the next.
    const location_token& advance();
    // The token after the current one. From now on keywords are recognised.
    location_token peek();
    // Goes on from a tail of the input instead.
    void restart_at(const char* position);

    // Complains of the current token.
    [[noreturn]] void malformed();

private:
    location_token read_token();
    std::optional<std::string_view> read_number();
    std::string_view read_quoted_string();
    std::string_view read_plain_string();
    bool closes_location(std::string_view text) const;

    std::string_view rest_;
    std::optional<location_token> current_;
    bool quote_enclosed_ = false; // a front end put the whole location in quotes
    bool keywords_allowed_ = false;
};

// The first place where `word` stands outside quotes and brackets, or npos.
std::size_t scan_top_level_string(std::string_view text, std::string_view word);

} // namespace kiv
