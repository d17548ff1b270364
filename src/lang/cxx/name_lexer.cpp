// Cutting a C++ name into tokens, and the entry to its grammar.
#include "lang/cxx/name_lexer.h"

#include "lang/c/number_text.h"
#include "lang/cxx/name_grammar.h"
#include "lang/cxx/name_parser.h"
#include "lang/cxx/names.h"
#include "utility/demangle/itanium.h"
#include "utility/format.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace kiv {
namespace {

using kind = component_kind;

constexpr std::size_t longest_error_message = 57;

struct token_row {
    std::string_view text;
    int code;
};

// A token comes before those that it begins with. Names are full of "::", which goes first.
constexpr token_row operator_tokens[] = {
    {"::", COLONCOLON},
    {"-in-", CONSTRUCTION_IN},
    {"...", DOTDOTDOT},
    {"<<=", ASSIGN_MODIFY},
    {">>=", ASSIGN_MODIFY},
    {"%=", ASSIGN_MODIFY},
    {"&=", ASSIGN_MODIFY},
    {"*=", ASSIGN_MODIFY},
    {"+=", ASSIGN_MODIFY},
    {"-=", ASSIGN_MODIFY},
    {"/=", ASSIGN_MODIFY},
    {"^=", ASSIGN_MODIFY},
    {"|=", ASSIGN_MODIFY},
    {"!=", NOTEQUAL},
    {"&&", ANDAND},
    {"||", OROR},
    {"++", INCREMENT},
    {"--", DECREMENT},
    {"->", ARROW},
    {"<<", LSH},
    {">>", RSH},
    {"<=>", SPACESHIP},
    {"<=", LEQ},
    {">=", GEQ},
    {"==", EQUAL},
};

// What each character may be in a token, so that the lexer looks at a character once.
enum character_role : unsigned char { in_name = 1, single_token = 2, begins_longer = 4, second_of_longer = 8 };

constexpr auto character_roles = [] {
    std::array<unsigned char, 256> roles{};
    for (int c = 0; c < 256; ++c)
        if (is_alnum(c) || c == '_' || c == '$')
            roles[c] |= in_name;
    for (const char c : std::string_view("<>,()*&[]~!%+-/:=^|.?@{}"))
        roles[static_cast<unsigned char>(c)] |= single_token;
    for (const token_row& row : operator_tokens) {
        roles[static_cast<unsigned char>(row.text[0])] |= begins_longer;
        roles[static_cast<unsigned char>(row.text[1])] |= second_of_longer;
    }
    return roles;
}();

constexpr bool has_role(char c, character_role role)
{
    return (character_roles[static_cast<unsigned char>(c)] & role) != 0;
}

constexpr token_row keywords[] = {
    {"int", INT_KEYWORD},
    {"const", CONST_KEYWORD},
    {"char", CHAR_KEYWORD},
    {"unsigned", UNSIGNED},
    {"long", LONG},
    {"void", VOID_KEYWORD},
    {"bool", BOOL_KEYWORD},
    {"short", SHORT},
    {"signed", SIGNED_KEYWORD},
    {"float", FLOAT_KEYWORD},
    {"double", DOUBLE_KEYWORD},
    {"wchar_t", WCHAR_T_KEYWORD},
    {"true", TRUEKEYWORD},
    {"false", FALSEKEYWORD},
    {"operator", OPERATOR},
    {"noexcept", NOEXCEPT},
    {"new", NEW},
    {"delete", DELETE},
    {"volatile", VOLATILE_KEYWORD},
    {"restrict", RESTRICT_KEYWORD},
    {"enum", ENUM},
    {"class", CLASS},
    {"union", UNION},
    {"struct", STRUCT},
    {"sizeof", SIZEOF},
    {"template", TEMPLATE},
    {"static_cast", STATIC_CAST},
    {"dynamic_cast", DYNAMIC_CAST},
    {"reinterpret_cast", REINTERPRET_CAST},
};

// Most words are names, so a word is compared only with the keywords of its length and first letter: nearly always
// there is none.
class keyword_table {
public:
    constexpr keyword_table()
    {
        for (std::size_t row = 0; row < std::size(keywords); ++row) {
            const std::string_view text = keywords[row].text;
            std::uint8_t* bucket = buckets_[text.size()][text[0] - 'a'];
            while (*bucket)
                ++bucket; // a bucket that overflows does not compile
            *bucket = static_cast<std::uint8_t>(row + 1);
        }
    }

    const token_row* find(std::string_view word) const
    {
        if (word.size() >= longest || !is_lower(word[0]))
            return nullptr;
        for (const std::uint8_t row : buckets_[word.size()][word[0] - 'a']) {
            if (!row)
                return nullptr;
            if (keywords[row - 1].text == word)
                return &keywords[row - 1];
        }
        return nullptr;
    }

private:
    static constexpr std::size_t longest = 17;
    std::uint8_t buckets_[longest][26][4]{}; // rows of the keywords, one more than each
};

constexpr keyword_table keyword_rows;

constexpr std::array<std::uint32_t, 26> keyword_lengths_of_initials = [] {
    std::array<std::uint32_t, 26> lengths{};
    for (const token_row& row : keywords)
        lengths[row.text[0] - 'a'] |= 1u << row.text.size();
    return lengths;
}();

const token_row* find_keyword(std::string_view word)
{
    return keyword_rows.find(word);
}

struct special_prefix_row {
    std::string_view text;
    component_kind kind;
};

constexpr special_prefix_row special_prefixes[] = {
    {"VTT for ", kind::vtt},
    {"non-virtual thunk to ", kind::thunk},
    {"guard variable for ", kind::guard_variable},
    {"vtable for ", kind::vtable},
    {"virtual thunk to ", kind::virtual_thunk},
    {"typeinfo for ", kind::typeinfo},
    {"typeinfo fn for ", kind::typeinfo_function},
    {"typeinfo name for ", kind::typeinfo_name},
    {"covariant return thunk to ", kind::covariant_thunk},
    {"reference temporary for ", kind::reference_temporary},
    {"construction vtable for ", kind::construction_vtable},
    {"global constructors keyed to ", kind::global_constructors},
    {"global destructors keyed to ", kind::global_destructors},
};

constexpr bool is_name_character(char c)
{
    return has_role(c, in_name);
}

// For each letter, the lengths of the first words of the prefixes that begin with it, as bits.
constexpr auto special_first_words = [] {
    std::array<std::uint32_t, 256> lengths{};
    for (const special_prefix_row& prefix : special_prefixes)
        lengths[static_cast<unsigned char>(prefix.text[0])] |= 1u << prefix.text.find_first_of(" -");
    return lengths;
}();

// The prefix that TEXT begins with, whose first word is LENGTH long.
const special_prefix_row* find_special_prefix(std::string_view text, std::size_t length)
{
    const char after = char_at(text, length);
    if ((after != ' ' && after != '-') || length >= 32 ||
        !(special_first_words[static_cast<unsigned char>(text[0])] & (1u << length)))
        return nullptr;
    // Most words are followed by a blank, and few of them begin a prefix: the cheap test goes first.
    for (const special_prefix_row& prefix : special_prefixes)
        if (prefix.text.size() > length && prefix.text[length] == after && text.starts_with(prefix.text))
            return &prefix;
    return nullptr;
}

// What the compiler made without a name in the source is named by the words after a brace, and numbered after '#'.
constexpr token_row braced_names[] = {
    {"lambda", LAMBDA},
    {"unnamed type", UNNAMED_TYPE},
    {"default arg", DEFAULT_ARGUMENT},
};

// Consumes WORDS, one blank of which stands for any number, when a whole word ends them.
bool consume_words(std::string_view& text, std::string_view words)
{
    std::string_view rest = text;
    for (;;) {
        const std::size_t blank = words.find(' ');
        if (!consume_prefix(rest, words.substr(0, blank)))
            return false;
        if (blank == words.npos)
            break;
        if (take_while(rest, is_blank).empty())
            return false;
        words.remove_prefix(blank + 1);
    }
    if (is_name_character(char_at(rest)))
        return false;
    text = rest;
    return true;
}

bool begins_number(std::string_view text)
{
    return is_digit(char_at(text, text.starts_with('.') || text.starts_with('-')));
}

using character_type = std::pair<std::string_view, std::size_t>;

// The type of a character constant by its prefix, which TEXT begins with, and the prefix's length. Every word of
// a name comes here first, so the prefix is told by its letters alone.
std::optional<character_type> character_prefix(std::string_view text)
{
    const char first = char_at(text);
    if (first == 'u' && char_at(text, 1) == '8' && char_at(text, 2) == '\'')
        return character_type{"char8_t", 2};
    if (char_at(text, 1) != '\'')
        return std::nullopt;
    switch (first) {
    case 'L': return character_type{"wchar_t", 1};
    case 'u': return character_type{"char16_t", 1};
    case 'U': return character_type{"char32_t", 1};
    default: return std::nullopt;
    }
}

// The code of the character that an escape after a backslash stands for, and its length; none for an escape
// without its digits or a number too large for a character.
std::optional<std::pair<std::uint32_t, std::size_t>> escaped_character(std::string_view escape)
{
    constexpr std::string_view control_letters = "abefnrtv";
    constexpr std::string_view control_codes = "\a\b\033\f\n\r\t\v";
    const char letter = char_at(escape);
    if (const std::size_t control = control_letters.find(letter); letter && control != control_letters.npos)
        return std::pair<std::uint32_t, std::size_t>(static_cast<unsigned char>(control_codes[control]), 1);
    if (letter == '^' && escape.size() > 1)
        return std::pair<std::uint32_t, std::size_t>(escape[1] == '?' ? 127 : escape[1] & 31, 2);
    const bool is_hex = letter == 'x' || letter == 'u' || letter == 'U';
    std::string_view digits = is_hex ? escape.substr(1) : escape.substr(0, 3);
    digits = take_while(digits, [is_hex](char c) { return is_hex ? is_hex_digit(c) : is_octal_digit(c); });
    // A universal character name has four digits or eight, a hexadecimal escape at least one.
    if (const std::size_t universal = letter == 'u' ? 4 : letter == 'U' ? 8 : 0) {
        if (digits.size() < universal)
            return std::nullopt;
        digits = digits.substr(0, universal);
    } else if (letter == 'x' && digits.empty()) {
        return std::nullopt;
    }
    if (digits.empty())
        return std::pair<std::uint32_t, std::size_t>(static_cast<unsigned char>(letter), 1);
    std::uint64_t code = 0;
    for (const char digit : digits)
        if ((code = code * (is_hex ? 16 : 8) + digit_value(digit)) > 0xffffffff)
            return std::nullopt;
    return std::pair<std::uint32_t, std::size_t>(static_cast<std::uint32_t>(code), digits.size() + is_hex);
}

} // namespace

int name_lexer::next_token(name_semantic_value& value)
{
    take_while(rest_, [](char c) { return is_blank(c) || c == '\n'; });
    token_start_ = rest_;
    if (rest_.empty())
        return 0;
    if (begins_number(rest_))
        return number(value);
    if (rest_[0] == '\'')
        return character(value, "char");
    if (is_name_character(rest_[0])) {
        if (const auto prefix = character_prefix(rest_)) {
            rest_.remove_prefix(prefix->second);
            return character(value, prefix->first);
        }
        return word(value);
    }
    if (rest_[0] == '(' && consume_prefix(rest_, cp_anonymous_namespace)) {
        value.node = builder_.name(cp_anonymous_namespace);
        return NAME;
    }
    if (rest_[0] == '{')
        if (const int code = braced_name())
            return code;
    if (rest_[0] == '#')
        return ordinal(value);
    return punctuation(value);
}

int name_lexer::braced_name()
{
    std::string_view rest = rest_.substr(1);
    take_while(rest, is_blank);
    for (const token_row& row : braced_names) {
        if (consume_words(rest, row.text)) {
            rest_ = rest;
            return row.code;
        }
    }
    return 0;
}

// "#2}", which ends a braced name, is its second of the kind in its scope.
int name_lexer::ordinal(name_semantic_value& value)
{
    rest_.remove_prefix(1);
    take_while(rest_, is_blank);
    const std::string_view digits = take_while(rest_, is_digit);
    take_while(rest_, is_blank);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of('0') == digits.npos ||
        !consume_prefix(rest_, "}"))
        return fail("invalid number");
    int number = 0;
    for (const char digit : digits)
        number = number * 10 + (digit - '0');
    value.flags = number - 1;
    return ORDINAL;
}

// The digits are kept as text; only the suffix is read, for the type.
int name_lexer::number(name_semantic_value& value)
{
    const bool negative = consume_prefix(rest_, "-");
    const c_number_text scanned = take_c_number(rest_, 10);
    std::string_view text = scanned.text;
    if (scanned.is_floating) {
        const char suffix = to_lower(text.back());
        if (suffix == 'f' || suffix == 'l')
            text.remove_suffix(1);
        else if (!is_digit(suffix) && suffix != '.')
            return fail("invalid number");
        value.node = builder_.literal(suffix == 'f'   ? "float"
                                      : suffix == 'l' ? "long double"
                                                      : "double",
                                      text, negative);
        return FLOAT;
    }

    int words = word_int;
    for (char suffix; (suffix = to_lower(text.back())) == 'u' || suffix == 'l'; text.remove_suffix(1))
        words |= suffix == 'u' ? word_unsigned : words & word_long ? word_long_long : word_long;
    value.node = builder_.make(negative ? kind::negative_literal : kind::literal, builder_.integer_type(words),
                               builder_.name(text));
    return INT;
}

// A character constant is a literal of its type whose value is written as a number, as the demangler writes one:
// 'a' and (char)97 are one argument of a template. A character of a plain constant is a byte, as this target's char is
// unsigned.
int name_lexer::character(name_semantic_value& value, std::string_view type_name)
{
    if (rest_.starts_with("''"))
        return fail("empty character constant");
    std::string_view rest = rest_.substr(1);
    std::uint32_t code = static_cast<unsigned char>(char_at(rest));
    std::size_t length = 1;
    if (char_at(rest) == '\\') {
        const auto escaped = escaped_character(rest.substr(1));
        if (!escaped)
            return fail("invalid character constant");
        std::tie(code, length) = *escaped;
        ++length;
    }
    if (rest.empty() || char_at(rest, length) != '\'')
        return fail("invalid character constant");
    value.node = builder_.character_literal(type_name, code);
    if (!value.node)
        return fail("invalid character constant");
    rest_ = rest.substr(length + 1);
    return INT;
}

int name_lexer::word(name_semantic_value& value)
{
    const std::size_t length = count_while(rest_, is_name_character);
    if (const special_prefix_row* prefix = find_special_prefix(rest_, length)) {
        rest_.remove_prefix(prefix->text.size());
        if (prefix->kind == kind::global_constructors || prefix->kind == kind::global_destructors) {
            const auto symbol = take_while(rest_, [](char c) { return is_name_character(c) || c == '.'; });
            value.node = builder_.keyed_to(prefix->kind, symbol);
            return NAME;
        }
        value.kind = prefix->kind;
        return prefix->kind == kind::construction_vtable ? CONSTRUCTION_VTABLE_PREFIX : SPECIAL_PREFIX;
    }

    const std::string_view text = take_front(rest_, length);
    if (const token_row* keyword = find_keyword(text))
        return keyword->code;
    value.node = builder_.name(text);
    return NAME;
}

int name_lexer::punctuation(name_semantic_value& value)
{
    const char c = rest_[0];
    // After most brackets comes a name, so the longer tokens are rarely tried.
    if (rest_.size() > 1 && has_role(c, begins_longer) && has_role(rest_[1], second_of_longer)) {
        for (const token_row& row : operator_tokens) {
            if (row.text[0] == c && consume_prefix(rest_, row.text)) {
                value.spelling = row.text.data();
                return row.code;
            }
        }
    }
    if (!has_role(c, single_token))
        return fail(c == '"' ? "unexpected string literal" : "invalid character");
    rest_.remove_prefix(1);
    return c;
}

int name_lexer::fail(const char* message)
{
    record_error(message);
    return ERROR;
}

void name_lexer::record_error(const char* message)
{
    if (!error_) {
        error_ = message;
        error_position_ = token_start_;
    }
}

std::string name_lexer::error_message() const
{
    return string_printf("%s, near `%s", error_, error_position_).substr(0, longest_error_message) + "'";
}

const std::array<std::uint32_t, 26>& keyword_lengths_by_initial = keyword_lengths_of_initials;

int name_keyword_token(std::string_view word)
{
    const token_row* keyword = find_keyword(word);
    return keyword ? keyword->code : 0;
}

bool begins_special_name(std::string_view text, std::size_t length)
{
    return find_special_prefix(text, length) != nullptr;
}

demangle_component* cp_demangled_name_to_comp(std::string_view text, obstack& pool, std::string* message)
{
    name_builder builder(pool);
    name_lexer lexer(text, builder);
    name_node tree = nullptr;
    if (name_grammar_parse(lexer, builder, tree) == 0 && !builder.failed())
        return tree;
    lexer.record_error("syntax error");
    if (message)
        *message = lexer.error_message();
    return nullptr;
}

std::optional<std::string> cp_comp_to_string(const demangle_component* tree)
{
    return demangle_with_allocated_buffer(demangle_params | demangle_ansi, tree);
}

} // namespace kiv
