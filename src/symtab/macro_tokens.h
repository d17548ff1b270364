// The C preprocessor's tokens: reading them from a text, and writing them so that they read back the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct macro_token {
    std::string_view space_before; // white space and comments
    std::string_view text;
    bool is_identifier = false;
};

// Consumes the next token. At the end there is none, and what is left of `source` is only space.
std::optional<macro_token> get_token(std::string_view& source);

constexpr bool is_macro_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\f');
}

// The length of the identifier at the front, or 0.
std::size_t identifier_length(std::string_view text);

class macro_text_buffer {
public:
    // Puts a blank before the token if it would otherwise run together with the last, as "-" and "-" would.
    void append_token(std::string_view token);
    // Adds text as it is. What follows it is not checked for running together with it.
    void append_text(std::string_view text);

    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::size_t last_token_ = 0; // where the token that ends the text starts; the text's size when there is none
};

} // namespace kiv
