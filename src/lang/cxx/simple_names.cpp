// One pass over the text that writes the spelling as it reads. It knows only the shapes whose spelling is their text
// rearranged: it cuts tokens as the lexer does, accepts only what the grammar accepts in the same way, and gives up
// at anything else, so that the grammar stays the one definition of a name.
#include "lang/cxx/simple_names.h"

#include "lang/cxx/name_builder.h"
#include "lang/cxx/name_grammar.h"
#include "lang/cxx/name_lexer.h"
#include "lang/cxx/names.h"
#include "utility/ascii.h"

#include <array>

namespace kiv {
namespace {

// The printer recurses once for each node on its way down a tree, and gives up at a depth far beyond this.
constexpr int most_nodes = 1000;

constexpr auto name_characters = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = is_alnum(c) || c == '_' || c == '$';
    return table;
}();

constexpr bool is_name_character(char c)
{
    return name_characters[static_cast<unsigned char>(c)];
}

enum class token_kind : unsigned char {
    end,
    refused, // anything that these shapes do not have
    name,
    qualifier, // "const"
    integer_word,
    builtin, // the other words of built-in types
    boolean,
    literal,
    open, // "<"
    close,
    comma,
    pointer,
    reference,
    scope, // "::"
};

struct name_token {
    token_kind kind = token_kind::end;
    std::string_view text;
    int words = 0; // of an integer keyword, or of a literal's type
};

name_token classify(std::string_view text)
{
    if (!is_lower(text[0]))
        return {token_kind::name, text}; // as no keyword begins
    switch (name_keyword_token(text)) {
    case 0: return {token_kind::name, text};
    case CONST_KEYWORD: return {token_kind::qualifier, text};
    case INT_KEYWORD: return {token_kind::integer_word, text, word_int};
    case CHAR_KEYWORD: return {token_kind::integer_word, text, word_char};
    case SHORT: return {token_kind::integer_word, text, word_short};
    case LONG: return {token_kind::integer_word, text, word_long};
    case SIGNED_KEYWORD: return {token_kind::integer_word, text, word_signed};
    case UNSIGNED: return {token_kind::integer_word, text, word_unsigned};
    case FLOAT_KEYWORD:
    case DOUBLE_KEYWORD:
    case BOOL_KEYWORD:
    case WCHAR_T_KEYWORD:
    case VOID_KEYWORD: return {token_kind::builtin, text};
    case TRUEKEYWORD:
    case FALSEKEYWORD: return {token_kind::boolean, text};
    default: return {token_kind::refused}; // volatile, operator, struct and the rest
    }
}

// The suffix with which the printer writes an integer literal of the type that these words make.
std::string_view literal_suffix(int words)
{
    const bool is_unsigned = words & word_unsigned;
    if (words & word_long_long)
        return is_unsigned ? "ull" : "ll";
    if (words & word_long)
        return is_unsigned ? "ul" : "l";
    return is_unsigned ? "u" : "";
}

// The tokens of the text, one ahead.
class name_tokens {
public:
    explicit name_tokens(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) { scan(); }

    const name_token& next() const { return next_; }
    void advance() { scan(); }

private:
    char at(std::size_t ahead) const { return ahead < static_cast<std::size_t>(end_ - at_) ? at_[ahead] : '\0'; }

    void scan()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n'))
            ++at_;
        next_ = at_ == end_ ? name_token{} : scan_token();
    }

    name_token scan_token()
    {
        const char c = *at_;
        if (is_name_character(c))
            return is_digit(c) ? literal() : word();
        const char after = at(1);
        std::size_t length = 1;
        token_kind kind = token_kind::refused;
        switch (c) {
        case '<':
        case '>': kind = after == c || after == '=' ? token_kind::refused : c == '<' ? token_kind::open : token_kind::close; break;
        case ',': kind = token_kind::comma; break;
        case '*': kind = after == '=' ? token_kind::refused : token_kind::pointer; break;
        case '&': kind = after == '&' || after == '=' ? token_kind::refused : token_kind::reference; break;
        case ':':
            kind = after == ':' ? token_kind::scope : token_kind::refused;
            length = 2;
            break;
        case '-': return is_digit(after) ? literal() : name_token{token_kind::refused};
        case '(':
            if (!std::string_view(at_, static_cast<std::size_t>(end_ - at_)).starts_with(cp_anonymous_namespace))
                return {token_kind::refused};
            kind = token_kind::name;
            length = cp_anonymous_namespace.size();
            break;
        }
        const std::string_view text(at_, length);
        at_ += length;
        return {kind, text};
    }

    name_token word()
    {
        const char* stop = at_;
        for (const char* end = end_; stop != end && is_name_character(*stop);)
            ++stop;
        const std::string_view text(at_, static_cast<std::size_t>(stop - at_));
        const bool may_begin_prefix = stop != end_ && (*stop == ' ' || *stop == '-');
        if (may_begin_prefix && begins_special_name({at_, static_cast<std::size_t>(end_ - at_)}, text.size()))
            return {token_kind::refused};
        at_ = stop;
        return classify(text);
    }

    // Decimal digits, with a sign, and the suffixes "u" and "l".
    name_token literal()
    {
        const char* start = at_;
        const char* digits = at_ + (*at_ == '-');
        const char* suffix = digits;
        while (suffix != end_ && is_digit(*suffix))
            ++suffix;
        const char* stop = suffix;
        while (stop != end_ && (to_lower(*stop) == 'u' || to_lower(*stop) == 'l'))
            ++stop;
        if (stop != end_ && (is_alnum(*stop) || *stop == '.'))
            return {token_kind::refused}; // more of a number than these shapes have
        int words = word_int;
        for (const char* letter = stop; letter != suffix;) // the lexer reads the suffix from its end
            words |= to_lower(*--letter) == 'u' ? word_unsigned : words & word_long ? word_long_long : word_long;
        at_ = stop;
        return {token_kind::literal, {start, static_cast<std::size_t>(suffix - start)}, words};
    }

    const char* at_;
    const char* end_;
    name_token next_;
};

class simple_speller {
public:
    simple_speller(std::string_view text, std::string& spelling) : tokens_(text), out_(spelling) { out_.clear(); }

    bool run() { return type() && tokens_.next().kind == token_kind::end && nodes_ <= most_nodes; }

private:
    token_kind next() const { return tokens_.next().kind; }

    // Qualifiers may be repeated, and mean one.
    bool take_qualifiers()
    {
        bool found = false;
        for (; next() == token_kind::qualifier; tokens_.advance())
            found = true;
        return found;
    }

    void add_const()
    {
        out_ += " const";
        ++nodes_;
    }

    bool type()
    {
        const bool const_before = take_qualifiers();
        const token_kind first = next();
        if (first == token_kind::integer_word || first == token_kind::builtin ? !builtin_type() : !name())
            return false;
        if (take_qualifiers() || const_before)
            add_const();
        return declarator();
    }

    // Pointers, with their qualifiers, and a reference last.
    bool declarator()
    {
        for (;;) {
            switch (next()) {
            case token_kind::pointer:
                tokens_.advance();
                out_ += '*';
                ++nodes_;
                if (take_qualifiers())
                    add_const();
                break;
            case token_kind::reference:
                tokens_.advance();
                out_ += '&';
                ++nodes_;
                return true;
            default: return true;
            }
        }
    }

    bool builtin_type()
    {
        const name_token first = tokens_.next();
        tokens_.advance();
        ++nodes_;
        if (first.kind == token_kind::builtin) {
            out_ += first.text;
            return true;
        }
        if (first.words == word_long && next() == token_kind::builtin && tokens_.next().text == "double") {
            tokens_.advance();
            out_ += "long double";
            return true;
        }
        int words = first.words;
        for (; next() == token_kind::integer_word; tokens_.advance()) {
            const int word = tokens_.next().words;
            words |= words & word & word_long ? word_long_long : word;
        }
        const char* spelling = integer_type_name(words);
        if (!spelling)
            return false;
        out_ += spelling;
        return true;
    }

    bool name()
    {
        for (;;) {
            if (next() != token_kind::name)
                return false;
            out_ += tokens_.next().text;
            tokens_.advance();
            ++nodes_;
            if (next() == token_kind::open && !template_arguments())
                return false;
            if (next() != token_kind::scope)
                return true;
            tokens_.advance();
            out_ += "::";
            ++nodes_;
        }
    }

    bool template_arguments()
    {
        nodes_ += 2;
        if (nodes_ > most_nodes)
            return false;
        tokens_.advance();
        out_ += '<';
        for (;;) {
            if (!template_argument())
                return false;
            if (next() == token_kind::comma) {
                tokens_.advance();
                out_ += ", ";
                ++nodes_;
                continue;
            }
            if (next() != token_kind::close)
                return false;
            tokens_.advance();
            out_ += out_.back() == '>' ? " >" : ">"; // two brackets together would be a shift
            return true;
        }
    }

    bool template_argument()
    {
        const name_token& argument = tokens_.next();
        if (argument.kind == token_kind::literal) {
            out_.append(argument.text).append(literal_suffix(argument.words));
        } else if (argument.kind == token_kind::boolean) {
            out_ += argument.text;
        } else {
            return type();
        }
        tokens_.advance();
        nodes_ += 3;
        return true;
    }

    name_tokens tokens_;
    std::string& out_;
    int nodes_ = 0;
};

} // namespace

bool spell_simple_name(std::string_view name, std::string& spelling)
{
    return simple_speller(name, spelling).run();
}

} // namespace kiv
