// One pass over the text that writes the spelling as it reads. It knows only the shapes whose spelling is their text
// rearranged: it cuts tokens as the lexer does, accepts only what the grammar accepts in the same way, and gives up
// at anything else, so that the grammar stays the one definition of a name.
#include "lang/cxx/simple_names.h"

#include "lang/cxx/name_builder.h"
#include "lang/cxx/name_grammar.h"
#include "lang/cxx/name_lexer.h"
#include "lang/cxx/names.h"
#include "utility/ascii.h"
#include "utility/byte_block.h"
#include "utility/hash_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace kiv {
namespace {

// The printer recurses once for each node on its way down a tree, and gives up at a depth far beyond this. Each
// level of brackets counts, so this bounds the speller's own recursion too.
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
    open_parenthesis,
    close_parenthesis,
    open_bracket,
    close_bracket,
    ellipsis,
};

struct name_token {
    token_kind kind = token_kind::end;
    std::string_view text;
    int words = 0; // of an integer keyword, or of a literal's type
};

token_kind keyword_kind(std::string_view text, int& words)
{
    switch (name_keyword_token(text)) {
    case 0: return token_kind::name;
    case CONST_KEYWORD: return token_kind::qualifier;
    case INT_KEYWORD: words = word_int; return token_kind::integer_word;
    case CHAR_KEYWORD: words = word_char; return token_kind::integer_word;
    case SHORT: words = word_short; return token_kind::integer_word;
    case LONG: words = word_long; return token_kind::integer_word;
    case SIGNED_KEYWORD: words = word_signed; return token_kind::integer_word;
    case UNSIGNED: words = word_unsigned; return token_kind::integer_word;
    case FLOAT_KEYWORD:
    case DOUBLE_KEYWORD:
    case BOOL_KEYWORD:
    case WCHAR_T_KEYWORD:
    case VOID_KEYWORD: return token_kind::builtin;
    case TRUEKEYWORD:
    case FALSEKEYWORD: return token_kind::boolean;
    default: return token_kind::refused; // volatile, operator, struct and the rest
    }
}

bool may_be_keyword(std::string_view word)
{
    return is_lower(word[0]) && word.size() < 32 && (keyword_lengths_by_initial[word[0] - 'a'] >> word.size() & 1);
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

    // Whether a ")" follows the next token.
    bool closes_after_next() const
    {
        const char* at = at_;
        while (at != end_ && is_blank_or_newline(*at))
            ++at;
        return at != end_ && *at == ')';
    }

    // Whether a pointer or a reference follows the next token, as after the "(" of "int (*)(char)".
    bool declarator_after_next() const
    {
        const char* at = at_;
        while (at != end_ && is_blank_or_newline(*at))
            ++at;
        return at != end_ && (*at == '*' || *at == '&');
    }

    // Whether the next token is directly followed by a blank.
    bool blank_after_next() const { return at_ != end_ && *at_ == ' '; }

    const char* end_of_text() const { return end_; }

    // Goes on after a piece of the text that was taken whole, which ends before PAST.
    void resume_at(const char* past)
    {
        at_ = past;
        scan();
    }

private:
    static bool is_blank_or_newline(char c) { return c == ' ' || c == '\t' || c == '\n'; }

    char at(std::size_t ahead) const { return ahead < static_cast<std::size_t>(end_ - at_) ? at_[ahead] : '\0'; }

    void scan()
    {
        // Most tokens follow the one before without a blank.
        if (at_ != end_ && static_cast<unsigned char>(*at_) <= ' ') [[unlikely]]
            while (at_ != end_ && is_blank_or_newline(*at_))
                ++at_;
        next_.words = 0;
        if (at_ == end_) {
            next_.kind = token_kind::end;
            return;
        }
        const char c = *at_;
        if (is_name_character(c))
            return is_digit(c) ? literal() : word();
        const char after = at(1);
        std::size_t length = 1;
        token_kind kind = token_kind::refused;
        switch (c) {
        case '<': kind = after == '<' || after == '=' ? token_kind::refused : token_kind::open; break;
        case '>': kind = after == '>' || after == '=' ? token_kind::refused : token_kind::close; break;
        case ',': kind = token_kind::comma; break;
        case '*': kind = after == '=' ? token_kind::refused : token_kind::pointer; break;
        case '&':
            kind = after == '=' ? token_kind::refused : token_kind::reference;
            length = after == '&' ? 2 : 1; // an rvalue reference
            break;
        case ':':
            kind = after == ':' ? token_kind::scope : token_kind::refused;
            length = 2;
            break;
        case '-':
            if (is_digit(after))
                return literal();
            break;
        case '.':
            if (std::string_view(at_, static_cast<std::size_t>(end_ - at_)).starts_with("...")) {
                kind = token_kind::ellipsis;
                length = 3;
            }
            break;
        case '(':
            if (std::string_view(at_, static_cast<std::size_t>(end_ - at_)).starts_with(cp_anonymous_namespace)) {
                kind = token_kind::name;
                length = cp_anonymous_namespace.size();
            } else {
                kind = token_kind::open_parenthesis;
            }
            break;
        case ')': kind = token_kind::close_parenthesis; break;
        case '[': kind = token_kind::open_bracket; break;
        case ']': kind = token_kind::close_bracket; break;
        }
        next_.kind = kind;
        next_.text = {at_, length};
        at_ += length;
    }

    void word()
    {
        const char* stop = at_;
        for (const char* end = end_; stop != end && is_name_character(*stop);)
            ++stop;
        const std::string_view text(at_, static_cast<std::size_t>(stop - at_));
        const bool may_begin_prefix = stop != end_ && (*stop == ' ' || *stop == '-');
        if (may_begin_prefix && begins_special_name({at_, static_cast<std::size_t>(end_ - at_)}, text.size())) {
            next_.kind = token_kind::refused;
            return;
        }
        at_ = stop;
        next_.text = text;
        next_.kind = may_be_keyword(text) ? keyword_kind(text, next_.words) : token_kind::name;
    }

    // Decimal digits, with a sign, and the suffixes "u" and "l".
    void literal()
    {
        const char* start = at_;
        const char* suffix = at_ + (*at_ == '-');
        while (suffix != end_ && is_digit(*suffix))
            ++suffix;
        const char* stop = suffix;
        while (stop != end_ && (to_lower(*stop) == 'u' || to_lower(*stop) == 'l'))
            ++stop;
        if (stop != end_ && (is_alnum(*stop) || *stop == '.')) {
            next_.kind = token_kind::refused; // more of a number than these shapes have
            return;
        }
        int words = word_int;
        for (const char* letter = stop; letter != suffix;) // the lexer reads the suffix from its end
            words |= to_lower(*--letter) == 'u' ? word_unsigned : words & word_long ? word_long_long : word_long;
        at_ = stop;
        next_ = {token_kind::literal, {start, static_cast<std::size_t>(suffix - start)}, words};
    }

    const char* at_;
    const char* end_;
    name_token next_;
};

// Most of a spelling is the text itself, so what is copied from the text is held as a run, and written only when
// something else comes between.
class spelling_writer {
public:
    explicit spelling_writer(std::string& text) : text_(text) { text_.clear(); }

    // A piece of the text.
    void copy(std::string_view piece)
    {
        if (piece.data() != run_end_) {
            flush();
            run_start_ = piece.data();
        }
        run_end_ = piece.data() + piece.size();
    }

    void write(std::string_view other)
    {
        flush();
        text_ += other;
    }

    char back() const { return run_start_ != run_end_ ? run_end_[-1] : text_.back(); }

    std::size_t size() const { return text_.size() + static_cast<std::size_t>(run_end_ - run_start_); }

    // What has been written since the spelling had SIZE characters.
    std::string_view written_since(std::size_t size)
    {
        flush();
        return std::string_view(text_).substr(size);
    }

    void finish() { flush(); }

    void drop_back(std::size_t count)
    {
        flush();
        text_.resize(text_.size() - count);
    }

private:
    void flush()
    {
        if (run_start_ != run_end_)
            text_.append(run_start_, run_end_);
        run_start_ = run_end_ = nullptr;
    }

    std::string& text_;
    const char* run_start_ = nullptr;
    const char* run_end_ = nullptr;
};

class simple_speller {
public:
    simple_speller(std::string_view text, std::string& spelling, spelt_lists* known)
        : text_(text.data()), tokens_(text), out_(spelling), known_(known)
    {
        if (known_)
            closes_ = known_->closing_brackets(text);
    }

    simple_spelling run()
    {
        const bool spelt = entity() && next() == token_kind::end && nodes_ <= most_nodes;
        out_.finish();
        return spelt ? simple_spelling::spelt : no_name_ ? simple_spelling::no_name : simple_spelling::not_simple;
    }

private:
    token_kind next() const { return tokens_.next().kind; }

    void copy_next()
    {
        out_.copy(tokens_.next().text);
        tokens_.advance();
    }

    // Qualifiers may be repeated, and mean one.
    bool take_qualifiers()
    {
        bool found = false;
        for (; next() == token_kind::qualifier; tokens_.advance())
            found = true;
        return found;
    }

    static constexpr std::string_view const_qualifier = " const";

    void write_qualifier(bool present)
    {
        if (present) {
            out_.write(const_qualifier);
            ++nodes_;
            qualifier_end_ = out_.size();
        }
    }

    // A parameter's own qualifier, the last word of its type, is no part of the function's type.
    void drop_parameter_qualifier()
    {
        if (out_.size() != qualifier_end_)
            return;
        out_.drop_back(const_qualifier.size());
        --nodes_;
    }

    // A type, or a function's name and parameters as the reader spells a method: "A::f(int) const".
    bool entity()
    {
        if (next() != token_kind::name)
            return type();
        if (!name())
            return false;
        if (next() != token_kind::open_parenthesis)
            return type_after_name();
        if (!parameters())
            return false;
        write_qualifier(take_qualifiers());
        return true;
    }

    bool type()
    {
        const bool const_before = take_qualifiers();
        const token_kind first = next();
        if (first == token_kind::integer_word || first == token_kind::builtin ? !builtin_type() : !name())
            return false;
        return type_after_name(const_before);
    }

    bool type_after_name(bool const_before = false)
    {
        write_qualifier(take_qualifiers() || const_before);
        return pointers(true) && declarator_suffix();
    }

    // Pointers, with their qualifiers, and a reference last. Within parentheses there must be one.
    bool pointers(bool may_be_none)
    {
        for (;; may_be_none = true) {
            ++nodes_;
            switch (next()) {
            case token_kind::pointer:
                copy_next();
                write_qualifier(take_qualifiers());
                break;
            case token_kind::reference: copy_next(); return true;
            default: return may_be_none;
            }
        }
    }

    // Dimensions of an array, a parenthesised pointer to a function or an array, or the parameters of a function's
    // type.
    bool declarator_suffix()
    {
        if (next() == token_kind::open_bracket)
            return dimensions();
        if (next() != token_kind::open_parenthesis)
            return true;
        if (!tokens_.declarator_after_next())
            return function_type();
        tokens_.advance();
        out_.write(" (");
        if (!pointers(false) || next() != token_kind::close_parenthesis)
            return false;
        copy_next();
        if (next() == token_kind::open_bracket)
            return dimensions();
        return next() == token_kind::open_parenthesis && parameters();
    }

    // Within a template's arguments or a parameter list, where only a type may stand, a type followed by parameters
    // is a function's type: "f<void (int)>", "g<int* (char) const>". Elsewhere the type would be the function's name,
    // which is no shape of these. A pointer to a member, "void (A::*)()", ends the parameter that it begins.
    bool function_type()
    {
        if (depth_ == 0)
            return false;
        out_.write(" ");
        if (!parameters())
            return false;
        // Those of the function itself, which a parameter that has this type keeps.
        if (take_qualifiers()) {
            out_.write(const_qualifier);
            ++nodes_;
        }
        return true;
    }

    // An argument in parentheses is an expression, or a cast whose type may be a pointer to a member, "(A B::*)".
    // A compiler writes "f<(lambda at a.cpp:1:2)>" for the type of a lambda, which is neither.
    bool refuse_cast()
    {
        tokens_.advance();
        if (next() != token_kind::name)
            return false;
        tokens_.advance();
        if (next() != token_kind::name)
            return false;
        tokens_.advance();
        no_name_ = next() != token_kind::scope && next() != token_kind::open;
        return false;
    }

    // Each is written as "[N]", and the first after a blank.
    bool dimensions()
    {
        out_.write(" ");
        while (next() == token_kind::open_bracket) {
            copy_next();
            if (next() == token_kind::literal)
                literal();
            if (next() != token_kind::close_bracket)
                return false;
            copy_next();
            nodes_ += 2;
        }
        return true;
    }

    // At the "(". Types, and "..." last; "(void)" is none.
    bool parameters()
    {
        nodes_ += 2;
        if (nodes_ > most_nodes)
            return false;
        copy_next();
        ++depth_;
        if (next() == token_kind::builtin && tokens_.next().text == "void" && tokens_.closes_after_next())
            tokens_.advance();
        for (bool first = true; next() != token_kind::close_parenthesis; first = false) {
            if (!first && !comma())
                return false;
            if (next() == token_kind::ellipsis) {
                copy_next();
                ++nodes_;
                if (first && next() != token_kind::close_parenthesis)
                    return false;
            } else if (!type()) {
                return false;
            } else {
                drop_parameter_qualifier();
            }
            ++nodes_;
        }
        copy_next();
        --depth_;
        return true;
    }

    // Written ", " whatever the blanks.
    bool comma()
    {
        if (next() != token_kind::comma)
            return false;
        if (tokens_.blank_after_next())
            out_.copy({tokens_.next().text.data(), 2});
        else
            out_.write(", ");
        tokens_.advance();
        return true;
    }

    bool builtin_type()
    {
        const name_token first = tokens_.next();
        ++nodes_;
        if (first.kind == token_kind::builtin) {
            copy_next();
            return true;
        }
        tokens_.advance();
        if (first.words == word_long && next() == token_kind::builtin && tokens_.next().text == "double") {
            tokens_.advance();
            out_.write("long double");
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
        if (first.text == spelling)
            out_.copy(first.text);
        else
            out_.write(spelling);
        return true;
    }

    bool name()
    {
        for (;;) {
            if (next() != token_kind::name)
                return false;
            copy_next();
            ++nodes_;
            if (next() == token_kind::open && !template_arguments())
                return false;
            if (next() != token_kind::scope)
                return true;
            copy_next();
            ++nodes_;
        }
    }

    // A list met before is taken whole. The closing bracket must not begin a longer token, which would fail the
    // name, and that is all that the text after a list can change.
    bool template_arguments()
    {
        if (!known_)
            return read_template_arguments();
        const char* const open = tokens_.next().text.data();
        const char* const close = matching_close(open);
        if (!close)
            return read_template_arguments();
        const std::string_view text(open, static_cast<std::size_t>(close + 1 - open));
        const std::uint32_t hash = hash_words(text);
        if (const std::optional<spelt_lists::known_list> list = known_->find(text, hash)) {
            nodes_ += list->nodes;
            if (nodes_ > most_nodes)
                return false;
            if (list->as_written)
                out_.copy(text);
            else
                out_.write(list->spelling);
            tokens_.resume_at(close + 1);
            return true;
        }
        const int nodes_before = nodes_;
        const std::size_t written_before = out_.size();
        if (!read_template_arguments())
            return false;
        if (last_close_ == close)
            known_->add(text, hash, out_.written_since(written_before), nodes_ - nodes_before);
        return true;
    }

    // The ">" that closes the list that opens at OPEN, counting brackets alone; null where it would be cut short.
    const char* matching_close(const char* open) const
    {
        const std::uint32_t close = closes_[static_cast<std::size_t>(open - text_)];
        if (close == spelt_lists::no_close)
            return nullptr;
        const char* const at = text_ + close;
        const char after = at + 1 != tokens_.end_of_text() ? at[1] : '\0';
        return after == '>' || after == '=' ? nullptr : at;
    }

    // An empty list, "std::tuple<>", is how the demangler spells an empty pack.
    bool read_template_arguments()
    {
        nodes_ += 2;
        if (nodes_ > most_nodes)
            return false;
        copy_next();
        ++depth_;
        for (bool empty = next() == token_kind::close;;) {
            if (!empty && !template_argument())
                return false;
            if (!empty && comma()) {
                ++nodes_;
                continue;
            }
            if (next() != token_kind::close)
                return false;
            // Two brackets together would be a shift.
            const std::string_view bracket = tokens_.next().text;
            last_close_ = bracket.data();
            if (out_.back() != '>')
                out_.copy(bracket);
            else if (bracket.data()[-1] == ' ')
                out_.copy({bracket.data() - 1, 2});
            else
                out_.write(" >");
            tokens_.advance();
            --depth_;
            return true;
        }
    }

    bool template_argument()
    {
        if (next() == token_kind::open_parenthesis)
            return refuse_cast();
        if (next() == token_kind::literal) {
            literal();
        } else if (next() == token_kind::boolean) {
            copy_next();
            nodes_ += 3;
        } else {
            return type();
        }
        return true;
    }

    void literal()
    {
        const name_token& literal = tokens_.next();
        out_.copy(literal.text);
        if (const std::string_view suffix = literal_suffix(literal.words); !suffix.empty())
            out_.write(suffix);
        tokens_.advance();
        nodes_ += 3;
    }

    const char* text_;
    name_tokens tokens_;
    spelling_writer out_;
    spelt_lists* known_;
    std::span<const std::uint32_t> closes_;
    const char* last_close_ = nullptr; // of the list that was closed last
    std::size_t qualifier_end_ = 0;    // where the spelling stood after the last qualifier written
    int nodes_ = 0;
    int depth_ = 0; // of template arguments and parameter lists
    bool no_name_ = false;
};

} // namespace

std::optional<spelt_lists::known_list> spelt_lists::find(std::string_view text, std::uint32_t hash) const
{
    if (entries_.empty())
        return std::nullopt;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
        const entry& candidate = entries_[index];
        if (!candidate.text)
            return std::nullopt;
        if (candidate.hash == hash && candidate.length == text.size() &&
            std::memcmp(candidate.text, text.data(), text.size()) == 0)
            return known_list{.as_written = candidate.spelling_length == 0,
                              .spelling = candidate.spelling_length == 0
                                              ? std::string_view()
                                              : std::string_view(spelling_at(candidate.spelling_start),
                                                                 candidate.spelling_length),
                              .nodes = static_cast<int>(candidate.nodes)};
    }
}

std::uint32_t spelt_lists::keep_spelling(std::string_view spelling)
{
    if (spelling.size() > block_room_ || blocks_.empty()) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(block_size, spelling.size())));
        block_room_ = std::max(block_size, spelling.size());
    }
    const std::size_t offset = spelling.size() > block_size ? 0 : block_size - block_room_;
    std::memcpy(blocks_.back().get() + offset, spelling.data(), spelling.size());
    block_room_ -= spelling.size();
    return static_cast<std::uint32_t>(((blocks_.size() - 1) << block_bits) | offset);
}

void spelt_lists::add(std::string_view text, std::uint32_t hash, std::string_view spelling, int nodes)
{
    static_assert(most_nodes + 1 < 1 << 10, "the slots' count of nodes");
    if (text.size() > longest_list)
        return;
    if ((count_ + 1) * 4 > entries_.size() * 3) {
        std::vector<entry> old(std::max<std::size_t>(1024, entries_.size() * 2));
        old.swap(entries_);
        for (const entry& kept : old)
            if (kept.text)
                for (std::size_t index = kept.hash;; ++index)
                    if (entry& slot = entries_[index & (entries_.size() - 1)]; !slot.text) {
                        slot = kept;
                        break;
                    }
    }
    // Any count past the most fails a name that holds the list as the count itself would.
    entry added{.text = text.data(),
                .hash = hash,
                .length = static_cast<std::uint32_t>(text.size()),
                .nodes = static_cast<std::uint32_t>(std::min(nodes, most_nodes + 1))};
    if (spelling != text) { // a list's spelling has its brackets at least
        added.spelling_start = keep_spelling(spelling);
        added.spelling_length = static_cast<std::uint32_t>(spelling.size());
    }
    for (std::size_t index = hash;; ++index)
        if (entry& slot = entries_[index & (entries_.size() - 1)]; !slot.text) {
            slot = added;
            break;
        }
    ++count_;
}

// Sixteen characters at a time: '<' and '>' differ in one bit alone, so one comparison of each byte finds both, and
// only the brackets are visited.
std::span<const std::uint32_t> spelt_lists::closing_brackets(std::string_view text)
{
    if (closes_.size() < text.size()) {
        closes_.resize(text.size());
        open_brackets_.resize(text.size()); // no more can be open than there are characters
    }
    std::size_t open = 0;
    const auto take = [&](std::size_t at) {
        if (text[at] == '<') {
            closes_[at] = no_close;
            open_brackets_[open++] = static_cast<std::uint32_t>(at);
        } else if (open != 0) {
            closes_[open_brackets_[--open]] = static_cast<std::uint32_t>(at);
        }
    };
    const auto brackets_at = [&](std::size_t at) { return (load_byte_block(text.data() + at) | 2) == '>'; };
    std::size_t i = 0;
    for (; i + 16 <= text.size(); i += 16)
        if (const auto brackets = brackets_at(i); any_marked(brackets))
            for_each_marked_byte(brackets, [&](std::size_t place) { take(i + place); });
    if (i != text.size() && text.size() >= 16) {
        // The last characters, in the block that ends with them, past those already taken.
        const std::size_t last_block = text.size() - 16;
        if (const auto brackets = brackets_at(last_block); any_marked(brackets))
            for_each_marked_byte(brackets, [&](std::size_t place) {
                if (last_block + place >= i)
                    take(last_block + place);
            });
        i = text.size();
    }
    for (; i < text.size(); ++i)
        if (text[i] == '<' || text[i] == '>')
            take(i);
    return std::span(closes_).first(text.size());
}

simple_spelling spell_simple_name(std::string_view name, std::string& spelling, spelt_lists* known)
{
    return simple_speller(name, spelling, known).run();
}

} // namespace kiv
