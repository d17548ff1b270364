// Ada names: the encoded form in which the compiler stores them, and the form in which the user reads them.
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/names.h"

#include "common/errors.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {

std::span<const ada_operator_name_row> ada_operator_names()
{
    static constexpr ada_operator_name_row rows[] = {
        {"Oadd", "\"+\"", BINOP_ADD},
        {"Osubtract", "\"-\"", BINOP_SUB},
        {"Omultiply", "\"*\"", BINOP_MUL},
        {"Odivide", "\"/\"", BINOP_DIV},
        {"Omod", "\"mod\"", BINOP_MOD},
        {"Orem", "\"rem\"", BINOP_REM},
        {"Oexpon", "\"**\"", BINOP_EXP},
        {"Olt", "\"<\"", BINOP_LESS},
        {"Ole", "\"<=\"", BINOP_LEQ},
        {"Ogt", "\">\"", BINOP_GTR},
        {"Oge", "\">=\"", BINOP_GEQ},
        {"Oeq", "\"=\"", BINOP_EQUAL},
        {"One", "\"/=\"", BINOP_NOTEQUAL},
        {"Oand", "\"and\"", BINOP_BITWISE_AND},
        {"Oor", "\"or\"", BINOP_BITWISE_IOR},
        {"Oxor", "\"xor\"", BINOP_BITWISE_XOR},
        {"Oconcat", "\"&\"", BINOP_CONCAT},
        {"Oabs", "\"abs\"", UNOP_ABS},
        {"Onot", "\"not\"", UNOP_LOGICAL_NOT},
        {"Oadd", "\"+\"", UNOP_PLUS},
        {"Osubtract", "\"-\"", UNOP_NEG},
    };
    return rows;
}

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
    if (encoded.starts_with('<'))
        return std::string(encoded);
    return "<" + std::string(encoded) + ">";
}

} // namespace

std::size_t strip_trailing_number_suffix(std::string_view name, std::size_t length)
{
    if (length <= 1 || !is_digit_char(name[length - 1]))
        return length;
    std::size_t i = length - 2;
    while (i > 0 && is_digit_char(name[i]))
        --i;
    if (name[i] == '.' || name[i] == '$')
        return i;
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

std::string ada_decode(std::string_view encoded)
{
    if (encoded.starts_with("_ada_"))
        encoded.remove_prefix(5);
    if (encoded.empty() || encoded[0] == '_' || encoded[0] == '<')
        return undecodable(encoded);
    const std::string_view e = encoded;
    std::size_t length = strip_trailing_number_suffix(e, e.size());
    length = strip_protected_body_suffix(e, length);

    if (const std::size_t p = e.find("___"); p != std::string_view::npos && length >= 3 && p < length - 3) {
        if (e[p + 3] != 'X')
            return undecodable(encoded);
        length = p;
    }
    if (length > 3 && e.substr(0, length).ends_with("TKB"))
        length -= 3;
    if (length > 2 && e.substr(0, length).ends_with("TB"))
        length -= 2;
    if (length > 1 && e.substr(0, length).ends_with("B"))
        length -= 1;

    if (length > 1 && is_digit_char(e[length - 1])) {
        std::ptrdiff_t i = static_cast<std::ptrdiff_t>(length) - 2;
        while ((i >= 0 && is_digit_char(e[static_cast<std::size_t>(i)]))
               || (i >= 1 && e[static_cast<std::size_t>(i)] == '_' && is_digit_char(e[static_cast<std::size_t>(i - 1)])))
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
        if (e[i] == 'N' && at(i + 1) == '_' && at(i + 2) == '_') {
            std::ptrdiff_t q = static_cast<std::ptrdiff_t>(i) - 1;
            while (q >= 0 && is_lower_or_digit(e[static_cast<std::size_t>(q)]))
                --q;
            if (q < 0 || (q > 0 && e[static_cast<std::size_t>(q)] == '_' && e[static_cast<std::size_t>(q - 1)] == '_'))
                ++i;
        }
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
    for (char c : decoded)
        if ((c >= 'A' && c <= 'Z') || c == ' ')
            return undecodable(encoded);
    return decoded;
}

std::optional<std::string> ada_decode_for_display(std::string_view mangled, demangle_options)
{
    std::string decoded = ada_decode(mangled);
    if (decoded == mangled)
        return std::nullopt;
    return decoded;
}

int ada_get_field_index(type* record, std::string_view name, bool may_be_missing)
{
    type* resolved = check_typedef(record);
    for (int i = 0; i < resolved->nfields(); ++i) {
        const std::string_view field = resolved->fields()[static_cast<std::size_t>(i)].name_or_empty();
        if (field.starts_with(name)
            && (field.size() == name.size()
                || (field.substr(name.size()).starts_with("___") && !field.ends_with("___XVN"))))
            return i;
    }
    if (may_be_missing)
        return -1;
    throw_formatted_error("Unable to find field %s in struct %s.  Aborting", name,
                          resolved->name() ? resolved->name() : "(null)");
}

} // namespace kiv
