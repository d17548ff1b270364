// Ada names: the encoded form in which the compiler stores them, and the form in which the user reads them.
#include "lang/ada/names.h"
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"

#include "common/errors.h"
#include "common/names.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {

// Translates between the names that users write, such as "pack.item", and the stored form
// "pack__item", and decides whether a stored name answers to a lookup name. ada_encode and
// ada_decode share the operator table in this function, in which "+" and "-" stand twice because
// their unary and binary forms have one encoding. A lookup name with "__" is compared in full, one
// without may match the last components of a stored name; ada_wild_lookup makes that choice. Both
// comparisons return 0 for a match and leave it to is_ignorable_name_suffix which endings do not
// count.
std::span<const ada_operator_name_row> ada_operator_names()
{
    // Static storage, so the span returned stays valid after the call.
    static constexpr ada_operator_name_row rows[] = {
        {"Oadd", "\"+\"", BINOP_ADD},          {"Osubtract", "\"-\"", BINOP_SUB},
        {"Omultiply", "\"*\"", BINOP_MUL},     {"Odivide", "\"/\"", BINOP_DIV},
        {"Omod", "\"mod\"", BINOP_MOD},        {"Orem", "\"rem\"", BINOP_REM},
        {"Oexpon", "\"**\"", BINOP_EXP},       {"Olt", "\"<\"", BINOP_LESS},
        {"Ole", "\"<=\"", BINOP_LEQ},          {"Ogt", "\">\"", BINOP_GTR},
        {"Oge", "\">=\"", BINOP_GEQ},          {"Oeq", "\"=\"", BINOP_EQUAL},
        {"One", "\"/=\"", BINOP_NOTEQUAL},     {"Oand", "\"and\"", BINOP_BITWISE_AND},
        {"Oor", "\"or\"", BINOP_BITWISE_IOR},  {"Oxor", "\"xor\"", BINOP_BITWISE_XOR},
        {"Oconcat", "\"&\"", BINOP_CONCAT},    {"Oabs", "\"abs\"", UNOP_ABS},
        {"Onot", "\"not\"", UNOP_LOGICAL_NOT}, {"Oadd", "\"+\"", UNOP_PLUS},
        {"Osubtract", "\"-\"", UNOP_NEG},
    };
    return rows;
}

// Letters keep their case, so the caller folds first. An operator ends the name: "pack.\"+\""
// gives "pack__Oadd", and whatever follows the closing quote is dropped.
std::string ada_encode(std::string_view decoded)
{
    std::string encoded;
    encoded.reserve(2 * (decoded.size() + 5));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const char c = decoded[i];
        if (c == '.') {
            encoded += "__";
        } else if (c == '"') {
            const std::string_view rest = decoded.substr(i);
            // The rows include both quotes, so "*" cannot match the beginning of "**", and the
            // order of the rows does not matter here.
            for (const ada_operator_name_row& row : ada_operator_names())
                if (rest.starts_with(row.decoded))
                    return encoded + std::string(row.encoded);
            throw_formatted_error("invalid Ada operator name: %s", rest);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string ada_case_fold_name(std::string_view name)
{
    // A name in apostrophes keeps its case and loses its first and last character: "'Foo'" gives
    // "Foo". The test for empty covers a lone apostrophe.
    if (name.starts_with('\'')) {
        name.remove_prefix(1);
        if (!name.empty())
            name.remove_suffix(1);
        return std::string(name);
    }
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string ada_name_for_lookup(std::string_view name)
{
    // Angle brackets are what ada_decode puts round a name that it cannot decode. Taking them off
    // and leaving the rest alone lets such a name be typed back as it was shown.
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>')
        return std::string(name.substr(1, name.size() - 2));
    return ada_encode(ada_case_fold_name(name));
}

namespace {

bool is_lower_or_digit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_alnum(char c)
{
    return is_lower_or_digit(c) || (c >= 'A' && c <= 'Z');
}

bool is_digit_char(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string undecodable(std::string_view encoded)
{
    // A name already in brackets is not wrapped again.
    if (encoded.starts_with('<'))
        return std::string(encoded);
    return "<" + std::string(encoded) + ">";
}

} // namespace

// Returns the new length and leaves the text alone. "foo.12", "foo$1", "foo__2" and "foo___3" all
// give 3, while "foo12" keeps its 5, since digits without a separator belong to the name.
std::size_t strip_trailing_number_suffix(std::string_view name, std::size_t length)
{
    if (length <= 1 || !is_digit_char(name[length - 1]))
        return length;
    std::size_t i = length - 2;
    while (i > 0 && is_digit_char(name[i]))
        --i;
    if (name[i] == '.' || name[i] == '$')
        return i;
    // The longer separator is tried first; taken for "__", "foo___3" would keep one underscore.
    if (i >= 2 && name.substr(i - 2, 3) == "___")
        return i - 2;
    if (i >= 1 && name.substr(i - 1, 2) == "__")
        return i - 1;
    return length;
}

std::size_t strip_protected_body_suffix(std::string_view name, std::size_t length)
{
    if (length > 1 && name[length - 1] == 'N' && is_lower_or_digit(name[length - 2]))
        return length - 1;
    return length;
}

// Cuts the suffixes off the end, then copies what is left while it turns "__" into dots and drops
// inner marks. A form that it does not understand comes back whole in angle brackets, so callers
// test for the opening bracket to detect failure.
std::string ada_decode(std::string_view encoded)
{
    if (encoded.starts_with("_ada_"))
        encoded.remove_prefix(5);
    if (encoded.starts_with('_') || encoded.starts_with('<'))
        return undecodable(encoded);
    const std::string_view e = encoded;
    std::size_t length = strip_trailing_number_suffix(e, e.size());
    length = strip_protected_body_suffix(e, length);

    // In "p__rec___XVE" the encoding starts at 6 and the name is cut there. Three underscores
    // followed by anything but "X" are not understood. The test of LENGTH against 3 keeps the
    // subtraction from wrapping round.
    if (const std::size_t p = e.find("___"); p != std::string_view::npos && length >= 3 && p < length - 3) {
        if (e[p + 3] != 'X')
            return undecodable(encoded);
        length = p;
    }
    // The longest ending goes first: if "B" went first, "workerTKB" would keep "TK", and the
    // capitals would make it undecodable.
    if (length > 3 && e.substr(0, length).ends_with("TKB"))
        length -= 3;
    if (length > 2 && e.substr(0, length).ends_with("TB"))
        length -= 2;
    if (length > 1 && e.substr(0, length).ends_with("B"))
        length -= 1;

    if (length > 1 && is_digit_char(e[length - 1])) {
        // Signed, because the loop runs to -1 when everything is digits. It takes number groups
        // that strip_trailing_number_suffix leaves: "foo__1_2" is cut to "foo".
        std::ptrdiff_t i = static_cast<std::ptrdiff_t>(length) - 2;
        while ((i >= 0 && is_digit_char(e[static_cast<std::size_t>(i)])) ||
               (i >= 1 && e[static_cast<std::size_t>(i)] == '_' && is_digit_char(e[static_cast<std::size_t>(i - 1)])))
            --i;
        if (i > 1 && e[static_cast<std::size_t>(i)] == '_' && e[static_cast<std::size_t>(i - 1)] == '_')
            length = static_cast<std::size_t>(i - 1);
        else if (i >= 0 && e[static_cast<std::size_t>(i)] == '$')
            length = static_cast<std::size_t>(i);
    }

    std::string decoded;
    std::size_t i = 0;
    while (i < length && !is_letter_char(e[i]))
        decoded += e[i++];

    bool at_start_of_name = true;
    auto at = [&](std::size_t k) { return k < e.size() ? e[k] : '\0'; };
    while (i < length) {
        // An operator can stand only at the start of a component, and no letter or digit may
        // follow it: "pack__Oadd" gives "pack.\"+\"", but "Oaddx" is left alone.
        if (at_start_of_name && e[i] == 'O') {
            bool matched = false;
            for (const ada_operator_name_row& row : ada_operator_names()) {
                const std::size_t n = row.encoded.size();
                if (e.substr(i + 1, n - 1) == row.encoded.substr(1) && !is_alnum(at(i + n))) {
                    decoded += row.decoded;
                    i += n;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                at_start_of_name = false;
                continue;
            }
        }
        at_start_of_name = false;
        if (i + 4 < length && e.substr(i, 4) == "TK__")
            i += 2;
        if (length - i > 5 && e.substr(i, 4) == "__B_" && is_digit_char(at(i + 4))) {
            std::size_t k = i + 5;
            while (k < length && is_digit_char(e[k]))
                ++k;
            if (length - k > 2 && e.substr(k, 2) == "__")
                i = k;
        }
        // Drops an entry's number: "read_E3s" ends as "read", and in "read_E3b__x" the copying
        // goes on at the "__".
        if (length - i > 3 && e[i] == '_' && e[i + 1] == 'E' && is_digit_char(e[i + 2])) {
            std::size_t k = i + 3;
            while (k < length && is_digit_char(e[k]))
                ++k;
            if (k < length && (e[k] == 'b' || e[k] == 's'))
                ++k;
            if (k == length)
                break;
            if (e[k] == '_')
                i = k;
        }
        // The "N" goes only when the component before it is plain lower case or digits back to a
        // "__" or to the start, as in "objN__op", which gives "obj.op".
        if (e[i] == 'N' && at(i + 1) == '_' && at(i + 2) == '_') {
            std::ptrdiff_t q = static_cast<std::ptrdiff_t>(i) - 1;
            while (q >= 0 && is_lower_or_digit(e[static_cast<std::size_t>(q)]))
                --q;
            if (q < 0 || (q > 0 && e[static_cast<std::size_t>(q)] == '_' && e[static_cast<std::size_t>(q - 1)] == '_'))
                ++i;
        }
        // After the nesting mark nothing but "b" and "n" may follow up to the cut: "procXnb" gives
        // "proc", "procXa" is undecodable.
        if (e[i] == 'X' && i > 0 && is_alnum(e[i - 1])) {
            ++i;
            while (i < length && (e[i] == 'b' || e[i] == 'n'))
                ++i;
            if (i < length)
                return undecodable(encoded);
            break;
        }
        if (i + 2 < length && e[i] == '_' && e[i + 1] == '_') {
            decoded += '.';
            i += 2;
            at_start_of_name = true;
            continue;
        }
        decoded += e[i++];
    }
    // Capitals mark encodings, so one that is left over shows that some part was not understood.
    for (char c : decoded)
        if ((c >= 'A' && c <= 'Z') || c == ' ')
            return undecodable(encoded);
    return decoded;
}

std::optional<std::string> ada_decode_for_display(std::string_view mangled, demangle_options)
{
    // No value means that there is nothing to demangle: "main" decodes to itself.
    std::string decoded = ada_decode(mangled);
    if (decoded == mangled)
        return std::nullopt;
    return decoded;
}

namespace {

bool all_of_from(std::string_view text, std::size_t from, bool (*accepted)(char))
{
    // True when nothing is left from FROM on; the suffix tests below count on that.
    for (std::size_t i = from; i < text.size(); ++i)
        if (!accepted(text[i]))
            return false;
    return true;
}

bool is_digit_or_underscore(char c)
{
    return is_digit_char(c) || c == '_';
}

// What may follow a name and the "X" of a body nesting suffix, up to the end.
bool is_ignorable_after_nesting(std::string_view rest)
{
    // Reads past the end give a NUL, which matches none of the marks, so the tests need no length
    // checks of their own.
    auto at = [&](std::size_t k) { return k < rest.size() ? rest[k] : '\0'; };
    if (rest.empty())
        return true;
    if (rest[0] == '_') {
        if (at(1) != '_' || rest.size() < 3)
            return false;
        if (rest[2] == '_') {
            const std::string_view kind = rest.substr(3);
            if (kind == "JM" || kind == "LJM")
                return true;
            if (at(3) != 'X')
                return false;
            // "___XR_" and "___XB" do not count, but "___XVE" does, so a full match for "p"
            // refuses "p___XVE". The "T" after "R" is refused as well.
            const char letter = at(4);
            if (letter == 'B' || letter == 'D' || letter == 'F' || letter == 'P' || letter == 'U')
                return true;
            return letter == 'R' && at(5) != 'T';
        }
        if (is_digit_char(rest[2]))
            return all_of_from(rest, 3, is_digit_or_underscore);
        return false;
    }
    if (rest[0] == '$' && is_digit_char(at(1)))
        return all_of_from(rest, 2, is_digit_or_underscore);
    return false;
}

// The lookup name stands for the last components of the symbol's: the name must decode to plain lower case.
bool is_valid_for_wild_matching(std::string_view symbol_name)
{
    const std::string decoded = ada_decode(symbol_name);
    if (decoded.starts_with('<'))
        return false;
    for (char c : decoded)
        if (c >= 'A' && c <= 'Z')
            return false;
    return true;
}

bool is_space_char(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool is_ignorable_name_suffix(std::string_view t)
{
    const std::size_t len = t.size();
    auto at = [&](std::size_t k) { return k < t.size() ? t[k] : '\0'; };
    // A number is taken off first and the rest judged by the rules below: "__12Xb" goes on as
    // "Xb". The shorter "__2" stays and is accepted by the last test.
    if (len > 3 && t.starts_with("__") && is_digit_char(t[2])) {
        t.remove_prefix(2);
        while (!t.empty() && is_digit_char(t[0]))
            t.remove_prefix(1);
    }
    if ((at(0) == '.' || at(0) == '$') && all_of_from(t, 1, is_digit_char))
        return true;
    if (len > 3 && t.starts_with("___") && all_of_from(t, 3, is_digit_char))
        return true;
    if (t == "TKB")
        return true;
    if (len > 3 && t.starts_with("_E") && is_digit_char(at(2))) {
        std::size_t k = 3;
        while (k < t.size() && is_digit_char(t[k]))
            ++k;
        if (k + 1 == t.size() && (t[k] == 'b' || t[k] == 's'))
            return true;
    }
    // A single underscore belongs to the identifier, so "foo" does not match "foo_bar".
    if (t.starts_with('_') && !t.starts_with("__"))
        return false;
    if (t.starts_with('X')) {
        std::size_t k = 1;
        while (k < t.size() && t[k] != '_') {
            if (t[k] != 'b' && t[k] != 'n')
                return false;
            ++k;
        }
        t.remove_prefix(k);
    }
    // An empty rest is accepted, which is what makes an exact name match.
    return is_ignorable_after_nesting(t);
}

std::size_t ada_name_prefix_len(std::string_view name)
{
    const std::size_t found = name.find("___");
    return found == std::string_view::npos ? name.size() : found;
}

bool ada_full_name_matches(std::string_view symbol_name, std::string_view lookup_name)
{
    // "pack__proc" answers for "pack__proc__2" but not for "pack__process", as "ess" is no
    // ignorable ending. The prefix test has to pass first, or substr could start beyond the end.
    if (symbol_name.starts_with(lookup_name) && is_ignorable_name_suffix(symbol_name.substr(lookup_name.size())))
        return true;
    if (!symbol_name.starts_with("_ada_"))
        return false;
    symbol_name.remove_prefix(5);
    return symbol_name.starts_with(lookup_name) && is_ignorable_name_suffix(symbol_name.substr(lookup_name.size()));
}

int ada_full_name_compare(std::string_view symbol_name, std::string_view lookup_name)
{
    // Gives 0 or 1 and so no order; it can filter names but not steer a search through sorted
    // ones.
    return ada_full_name_matches(symbol_name, lookup_name) ? 0 : 1;
}

// Tries the lookup name at the start of one component after another: "item" against
// "pack__sub__item" fails at 0 and 6 and matches at 11. START is where the current component
// begins. An empty lookup name matches nothing.
int ada_wild_name_compare(std::string_view s, std::string_view n)
{
    if (n.empty())
        return 1;
    auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
    std::size_t start = 0;
    for (;;) {
        std::size_t scan = start;
        if (at(start) == n[0]) {
            std::size_t k = 1;
            while (k < n.size() && at(start + k) == n[k])
                ++k;
            // A match behind the first component also needs the whole symbol to decode, since the
            // skipped part might not be made of plain component names.
            if (k == n.size() && is_ignorable_name_suffix(s.substr(std::min(start + k, s.size()))))
                return start == 0 || is_valid_for_wild_matching(s) ? 0 : 1;
            scan = start + k;
            // Steps back so that a separator is seen whole. With "item_y" against "item__x" the
            // first underscore has already matched; starting at the second would take it for one
            // inside an identifier and miss the component "x".
            if (s[scan - 1] == '_')
                --scan;
        }
        // On to where the next component begins.
        for (;;) {
            const char c = at(scan);
            if (is_lower_or_digit(c)) {
                ++scan;
            } else if (c == '_' && is_lower_or_digit(at(scan + 1))) {
                ++scan;
                // In "_ada_main" position 5 follows the library prefix and counts as the start of
                // a component.
                if (scan == 5 && s.starts_with("_ada"))
                    break;
                ++scan;
            } else if (c == '_' && at(scan + 1) == '_' &&
                       ((at(scan + 2) >= 'a' && at(scan + 2) <= 'z') || at(scan + 2) == n[0])) {
                scan += 2;
                break;
            } else {
                // The end of the symbol arrives here too, as a NUL, so the search ends: every
                // other branch moves SCAN forward.
                return 1;
            }
        }
        start = scan;
    }
}

int ada_order_names(std::string_view s1, std::string_view s2)
{
    std::size_t i = 0;
    for (; i < s1.size() && i < s2.size(); ++i) {
        // From a blank or an opening parenthesis on, the general comparison decides, as the texts
        // then hold more than an encoded name.
        if (is_space_char(s1[i]) || is_space_char(s2[i]))
            return compare_names_ordered(s1.substr(i), s2.substr(i));
        if (s1[i] != s2[i])
            break;
    }
    const char c1 = i < s1.size() ? s1[i] : '\0';
    const char c2 = i < s2.size() ? s2[i] : '\0';
    if (c1 == '(')
        return compare_names_ordered(s1.substr(i), s2.substr(i));
    // "proc__2" equals "proc", while "proc_x" sorts after it. The rule works one way: the suffix
    // has to be on S1.
    if (c1 == '_' && i >= s2.size())
        return is_ignorable_name_suffix(s1.substr(i)) ? 0 : 1;
    if (c2 == '(')
        return compare_names_ordered(s1.substr(i), s2.substr(i));
    return static_cast<unsigned char>(c1) - static_cast<unsigned char>(c2);
}

bool ada_wild_lookup(std::string_view lookup_name)
{
    return lookup_name.find("__") == std::string_view::npos;
}

int (*ada_name_comparator_for(std::string_view lookup_name))(std::string_view, std::string_view)
{
    // The wild comparison tells a match from a mismatch but gives no order; ada_order_names gives
    // both.
    return ada_wild_lookup(lookup_name) ? ada_wild_name_compare : ada_order_names;
}

bool ada_field_name_matches(std::string_view field, std::string_view wanted)
{
    // "len" is met by "len" and by "len___XVS", but neither by "length" nor by a name that ends in
    // "___XVN".
    return field.starts_with(wanted) &&
           (field.size() == wanted.size() ||
            (field.substr(wanted.size()).starts_with("___") && !field.ends_with("___XVN")));
}

bool name_ends_with(const char* text, std::string_view suffix)
{
    return text && std::string_view(text).ends_with(suffix);
}

std::string_view ada_word_break_chars()
{
    // The dot and the underscore are not among them, so "pack.some_item" is completed as one word.
    return " \t\n!@#$%^&*()+=|~`}{[]\";:?/,-";
}

int ada_get_field_index(type* record, std::string_view name, bool may_be_missing)
{
    // The fields belong to the resolved type, so a typedef or stub has to be followed first. The
    // first match wins; if there is none, the flag chooses between -1 and an error.
    type* resolved = check_typedef(record);
    for (int i = 0; i < resolved->nfields(); ++i)
        if (ada_field_name_matches(resolved->fields()[static_cast<std::size_t>(i)].name_or_empty(), name))
            return i;
    if (may_be_missing)
        return -1;
    throw_formatted_error("Unable to find field %s in struct %s.  Aborting", name,
                          resolved->name() ? resolved->name() : "(null)");
}

} // namespace kiv
