// Ada names: the encoded form in which the compiler stores them, and the form in which the user reads them.
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/names.h"

#include "common/errors.h"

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

} // namespace kiv
