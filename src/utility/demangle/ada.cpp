// Decoding the symbols of Ada programs: lower-case names joined by "__", with suffixes for what the compiler made up.
#include "utility/demangle/demangle.h"

#include "utility/text.h"

namespace kiv {
namespace {

// Turns an encoded Ada symbol into its dotted source name by taking the encoding off from the
// front. The decoder holds the part still to be read and the text decoded so far; a step shortens
// the first and may append to the second, so one decoder serves for one symbol. An entity is read,
// then its suffixes, and the outcome tells whether another entity follows, the name is complete,
// or the symbol is not in this encoding. A symbol that cannot be decoded is still answered, in
// angle brackets.
struct spelling_row {
    std::string_view encoded;
    std::string_view text;
};

constexpr spelling_row operators[] = {
    {"Oabs", "abs"},  {"Oand", "and"},    {"Omod", "mod"},  {"Onot", "not"},  {"Oor", "or"},
    {"Orem", "rem"},  {"Oxor", "xor"},    {"Oeq", "="},     {"One", "/="},    {"Olt", "<"},
    {"Ole", "<="},    {"Ogt", ">"},       {"Oge", ">="},    {"Oadd", "+"},    {"Osubtract", "-"},
    {"Oconcat", "&"}, {"Omultiply", "*"}, {"Odivide", "/"}, {"Oexpon", "**"},
};

constexpr spelling_row special_names[] = {
    {"_elabb", "'Elab_Body"},     {"_elabs", "'Elab_Spec"}, {"_size", "'Size"},
    {"_alignment", "'Alignment"}, {"_assign", ".\":=\""},
};

constexpr spelling_row stream_attributes[] = {{"SR", "'Read"}, {"SW", "'Write"}, {"SI", "'Input"}, {"SO", "'Output"}};
constexpr spelling_row controlled_operations[] = {{"DF", ".Finalize"}, {"DA", ".Adjust"}};

class ada_decoder {
public:
    explicit ada_decoder(std::string_view encoded) : rest_(encoded) {}

    std::optional<std::string> decode()
    {
        // The first entity must begin with a lower-case letter; entity() alone would also accept
        // an operator here, such as a bare "Oadd".
        outcome next = is_lower(char_at(rest_)) ? outcome::another_entity : outcome::not_encoded;
        while (next == outcome::another_entity) {
            // "pack__proc__2" goes round twice: "pack" and "proc" are appended with a dot between
            // them, the overload number is dropped, and the result is "pack.proc".
            next = entity() ? suffixes() : outcome::not_encoded;
            if (next == outcome::another_entity)
                text_ += '.';
        }
        return next == outcome::finished ? std::optional(text_) : std::nullopt;
    }

private:
    enum class outcome { another_entity, finished, not_encoded };

    static outcome finished_if(bool well_formed) { return well_formed ? outcome::finished : outcome::not_encoded; }

    bool translate(std::span<const spelling_row> table, std::string_view quote = "")
    {
        for (const spelling_row& row : table) {
            if (consume_prefix(rest_, row.encoded)) {
                text_.append(quote).append(row.text).append(quote);
                return true;
            }
        }
        return false;
    }

    // A run of such characters, with single underscores between them.
    std::string_view take_word(bool (*is_part)(int))
    {
        std::size_t length = 0;
        // An underscore counts only when a fitting character follows it, so "get_item__2" yields
        // "get_item" and leaves "__2" to separator().
        while (is_part(char_at(rest_, length)) ||
               (char_at(rest_, length) == '_' && is_part(char_at(rest_, length + 1))))
            ++length;
        return take_front(rest_, length);
    }

    bool entity()
    {
        if (!is_lower(char_at(rest_)))
            return translate(operators, "\"");
        text_ += take_word([](int c) { return is_lower(c) || is_digit(c); });
        return true;
    }

    void skip_nested_body_marks()
    {
        if (consume_prefix(rest_, "X"))
            take_while(rest_, [](char c) { return c == 'n' || c == 'b'; });
    }

    outcome suffixes()
    {
        if (consume_prefix(rest_, "TK")) // a task's body, or something declared in it
            return consume_prefix(rest_, "__") ? outcome::another_entity : finished_if(rest_ == "B");
        if (rest_ == "P" || rest_ == "N") // a protected subprogram
            return outcome::finished;
        skip_nested_body_marks();
        if (rest_.starts_with('S')) {
            // The attribute may end the symbol or have an underscore after it, as in "recSR__2";
            // anything else is refused before text is appended.
            if ((rest_.size() > 2 && rest_[2] != '_') || !translate(stream_attributes))
                return outcome::not_encoded;
        } else if (rest_.starts_with('D')) {
            return finished_if(translate(controlled_operations));
        }
        return separator();
    }

    outcome separator()
    {
        if (consume_prefix(rest_, "__")) {
            // Two underscores are already taken, so exactly one more introduces a special name:
            // "pack___elabb" becomes "pack'Elab_Body".
            if (rest_.starts_with('_') && !rest_.starts_with("__"))
                return finished_if(translate(special_names));
            if (!is_digit(char_at(rest_)))
                return outcome::another_entity;
            take_word(is_digit); // tells overloads apart
            skip_nested_body_marks();
        } else if (consume_prefix(rest_, "_B") || consume_prefix(rest_, "_E")) { // an entry's body or barrier
            const bool numbered = !take_while(rest_, is_digit).empty();
            return finished_if(numbered && rest_ == "s");
        }
        // The digit is checked before the dot is taken, so a dot without a number stays in the
        // rest and fails the last test.
        if (is_digit(char_at(rest_, 1)) && consume_prefix(rest_, ".")) // numbers a nested subprogram
            take_while(rest_, is_digit);
        return finished_if(rest_.empty());
    }

    std::string_view rest_;
    std::string text_;
};

} // namespace

std::string ada_decode_name(std::string_view encoded)
{
    // The prefix is dropped for the fallback too: "_ada_main" gives "main", while "_ada_Main"
    // gives "<Main>".
    consume_prefix(encoded, "_ada_");
    if (auto decoded = ada_decoder(encoded).decode())
        return std::move(*decoded);
    const std::string name(encoded);
    return name.starts_with('<') ? name : "<" + name + ">";
}

} // namespace kiv
