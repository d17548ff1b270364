// Templates in old-style mangled names: the Zelk compiler's notation, then cfront's, then HP's.
#include "utility/demangle/old_decoder.h"

#include "utility/demangle/nesting.h"
#include "utility/format.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

using text = old_decoder::text;
using result = old_decoder::result;

// Takes the leading 'm' that marks a negative number in this notation, so "m5" gives "-" and
// leaves "5". Text without it is left alone and gives an empty sign.
std::string sign_of_value(text& in)
{
    return consume_prefix(in, "m") ? "-" : "";
}

// The whole part, the fraction and the exponent may each be missing, so this does not fail:
// "m1.5e3" gives "-1.5e3", and text with none of them gives an empty string.
std::string real_value(text& in)
{
    std::string number = sign_of_value(in);
    number += take_while(in, is_digit);
    for (const text mark : {".", "e"})
        if (consume_prefix(in, mark))
            number.append(mark).append(take_while(in, is_digit));
    return number;
}

// A plus sign is read and dropped, so "+12" gives "12". A sign without digits gives nothing,
// though the sign is gone from the text by then.
result cfront_literal(text& in)
{
    const text sign = consume_prefix(in, "-") ? "-" : "";
    if (sign.empty())
        consume_prefix(in, "+");
    const text digits = take_while(in, is_digit);
    return digits.empty() ? std::nullopt : result(string_printf("%s%s", sign, digits));
}

} // namespace

// The Zelk notation.

std::string old_decoder::bracketed(std::span<const std::string> arguments, text separator)
{
    const std::string list = join_texts(arguments, separator);
    // The blank keeps the brackets of a nested template apart: the argument "A<int>" gives
    // "<A<int> >" and not a ">>".
    return "<" + list + (list.ends_with('>') ? " >" : ">");
}

std::optional<old_decoder::class_name> old_decoder::template_class(text& in)
{
    in.remove_prefix(1);
    result name;
    if (consume_prefix(in, "z")) {
        if (!in.empty())
            name = template_parameter(in);
    } else {
        name = counted_text(in);
    }
    if (!name || name->empty())
        return std::nullopt;

    // This looks at text that template_arguments is about to consume, so it must come first. The
    // "1Z" means a single argument that is a type, which is why front() may be used below; an
    // element type of "int" then prints as "int[]" instead of "JArray<int>".
    const bool is_java_array = is_java() && name == "JArray" && in.starts_with("1Z");
    const auto arguments = template_arguments(in);
    if (!arguments)
        return std::nullopt;
    types_.push_back(is_java_array ? arguments->front() + "[]" : *name + bracketed(*arguments, ", "));
    return class_name{types_.back(), *name};
}

std::optional<std::vector<std::string>> old_decoder::template_arguments(text& in)
{
    const auto argument_count = short_count(in);
    if (!argument_count)
        return std::nullopt;
    std::vector<std::string> arguments;
    while (std::ssize(arguments) < *argument_count) {
        result next = in.empty() ? std::nullopt : template_argument(in);
        if (!next)
            return std::nullopt;
        arguments.push_back(std::move(*next));
    }
    return arguments;
}

result old_decoder::template_argument(text& in)
{
    if (consume_prefix(in, "z")) {
        const result parameter = template_template_parameter(in);
        const auto name = parameter ? counted_text(in) : std::nullopt;
        return name ? result(string_printf("%s %s", *parameter, *name)) : std::nullopt;
    }
    const bool is_type = consume_prefix(in, "Z");
    const auto decoded = type(in);
    if (!decoded)
        return std::nullopt;
    // A value is written after its type, and the type is read only to learn how the value is
    // spelled: "Zi" gives "int", while "i5" gives "5".
    return is_type ? decoded->spelling : value(in, decoded->kind);
}

result old_decoder::template_template_parameter(text& in)
{
    // A parameter may itself be a template, so each level of the recursion is counted and the loop
    // gives up when it is too deep. Two 'Z' parameters give "template <class, class> class".
    const nesting_level level(budget_->depth);
    std::vector<std::string> parameters;
    for (int remaining = short_count(in).value_or(0); remaining > 0; --remaining) {
        result next;
        if (in.empty() || level.too_deep())
            return std::nullopt;
        if (consume_prefix(in, "Z"))
            next = "class";
        else if (consume_prefix(in, "z"))
            next = template_template_parameter(in);
        else if (const auto decoded = type(in))
            next = decoded->spelling;
        if (!next)
            return std::nullopt;
        parameters.push_back(std::move(*next));
    }
    return "template " + bracketed(parameters, ", ") + " class";
}

result old_decoder::value(text& in, value_kind kind)
{
    if (in.starts_with('Y'))
        return template_parameter(in);
    if ((kind == value_kind::integral || kind == value_kind::real) && consume_prefix(in, "E"))
        return value_expression(in, kind);

    switch (kind) {
    case value_kind::integral: return integral_value(in);
    case value_kind::real: return real_value(in);
    case value_kind::character: {
        const std::string sign = sign_of_value(in);
        const int code = count(in).value_or(0);
        // A code of 97 prints as 'a'. Zero and a missing count are refused, so no null character
        // ends up in the text.
        return code > 0 ? result(string_printf("%s'%c'", sign, code)) : std::nullopt;
    }
    case value_kind::boolean: {
        const auto truth = count(in);
        return truth == 0 ? "false" : truth == 1 ? result("true") : std::nullopt;
    }
    default: return address_value(in, kind);
    }
}

// Operands and operators by turns, up to a 'W'.
result old_decoder::value_expression(text& in, value_kind kind)
{
    const nesting_level level(budget_->depth);
    const auto operators = old_operator_table();
    std::string expression = "(";
    while (!level.too_deep()) {
        const result operand = value(in, kind);
        if (!operand || !spend(operand->size()))
            break;
        expression += *operand;
        if (consume_prefix(in, "W"))
            return expression + ")";
        // The search consumes the operator as it matches. The first row that fits wins, so where
        // one code begins another, the order of the table decides.
        const auto op = std::ranges::find_if(operators, [&](const auto& row) { return consume_prefix(in, row.code); });
        if (op == operators.end())
            break;
        string_appendf(expression, " %s ", op->text);
    }
    return std::nullopt;
}

result old_decoder::integral_value(text& in)
{
    if (in.starts_with('Q') || in.starts_with('K')) {
        const auto enumerator = qualified_class(in);
        return enumerator ? result(enumerator->full) : std::nullopt;
    }
    // In "_m5_" the leading underscore is gone once "_m" is taken, so the one that closes the pair
    // must be consumed below; the result is "-5".
    const bool closed = consume_prefix(in, "_m");
    const std::string sign = closed ? "-" : sign_of_value(in);
    const bool underscored = sign.empty() && in.starts_with('_');
    const auto number = underscored ? underscored_count(in) : count(in);
    if (!number)
        return std::nullopt;
    if (closed || (!underscored && *number > 9))
        consume_prefix(in, "_");
    return string_printf("%s%d", sign, *number);
}

result old_decoder::address_value(text& in, value_kind kind)
{
    if (in.starts_with('Q'))
        return integral_value(in);
    const auto symbol = counted_text(in);
    if (!symbol)
        return std::nullopt;
    // A count of zero is the null pointer, printed as "0". Any other symbol is decoded as a name
    // of its own, and only pointers get the "&".
    return symbol->empty() ? "0" : (kind == value_kind::pointer ? "&" : "") + nested_symbol(*symbol);
}

// The cfront notation hides the arguments within the class's counted name; HP's puts them AFTER it.

old_decoder::class_name old_decoder::cfront_class(text name, text& after)
{
    if (style(demangling_style::hp) && consume_prefix(after, "X")) {
        const std::string bare(name.substr(0, name.find('<')));
        return {bare + hp_arguments(after), bare};
    }

    std::vector<text> markers;
    if (style(demangling_style::arm) || style(demangling_style::hp))
        markers = {"__pt__"};
    else if (style(demangling_style::automatic) || style(demangling_style::edg))
        markers = {"__tm__", "__ps__", "__pt__", "__S"};
    // The order of the list decides, not the position in the name: the first marker that occurs
    // anywhere is taken.
    const auto marker = std::ranges::find_if(markers, [name](text m) { return name.find(m) != text::npos; });
    if (marker != markers.end()) {
        const std::string bare(name.substr(0, name.find(*marker)));
        text rest = name.substr(bare.size() + marker->size());
        // The arguments count only when their length covers the rest of the name exactly:
        // "A__pt__2_i" has "_i" as its two characters and gives "A<int>". Otherwise the name falls
        // through and is treated as a plain one.
        if (auto arguments = counted_text(rest); arguments && rest.empty() && consume_prefix(*arguments, "_"))
            return {bare + cfront_arguments(*arguments), bare};
    }
    const std::string plain(names_anonymous_namespace(name) ? "{anonymous}" : name);
    return {plain, plain};
}

// As many arguments as can be read.
std::string old_decoder::cfront_arguments(text in)
{
    // Parameters are switched on while the arguments are read. The loop below leaves by break and
    // never by return, because options_ must be restored after it.
    const demangle_options saved = std::exchange(options_, options_ | demangle_params);
    std::vector<std::string> arguments;
    while (!in.empty()) {
        const std::size_t before = in.size();
        result next;
        if (consume_prefix(in, "L")) {
            next = cfront_literal(in);
        } else if (!consume_prefix(in, "X")) {
            // type can succeed on an underscore without reading anything, so progress is checked;
            // otherwise this loop would not end.
            if (const auto decoded = type(in); decoded && in.size() < before)
                next = decoded->spelling;
        } else if (const auto decoded = type(in); decoded && consume_prefix(in, "L")) {
            // A typed literal keeps its type as a cast: "XiL5" gives "(int)5".
            if (const result literal = cfront_literal(in))
                next = "(" + decoded->spelling + ")" + *literal;
        }
        if (!next)
            break;
        arguments.push_back(std::move(*next));
    }
    options_ = saved;
    return "<" + join_texts(arguments, ",") + ">";
}

std::string old_decoder::hp_arguments(text& in)
{
    const demangle_options saved = std::exchange(options_, options_ | demangle_params);
    std::vector<std::string> arguments;
    while (result next = hp_argument(in))
        arguments.push_back(std::move(*next));
    consume_prefix(in, "_");
    options_ = saved;
    return "<" + join_texts(arguments, ",") + ">";
}

result old_decoder::hp_argument(text& in)
{
    if (consume_prefix(in, "T")) {
        const auto decoded = type(in);
        return decoded ? result(decoded->spelling) : std::nullopt;
    }
    if (consume_prefix(in, "A")) {
        const auto symbol = counted_text(in);
        return symbol && !symbol->empty() ? result("&" + nested_symbol(*symbol)) : std::nullopt;
    }

    const bool is_unsigned = consume_prefix(in, "U");
    if (!is_unsigned && !consume_prefix(in, "S"))
        return std::nullopt;
    // The lowest 32-bit integer, -2^31, has a letter to itself and no digits.
    if (consume_prefix(in, "M"))
        return "-2147483648";
    const bool negative = consume_prefix(in, "N");
    // Digits count only after 'N' or 'P': "SN12" gives "-12" and "UP5" gives "5U".
    const text digits = negative || consume_prefix(in, "P") ? take_while(in, is_digit) : "";
    if (digits.empty())
        return std::nullopt;
    return string_printf("%s%s%s", negative ? "-" : "", digits, is_unsigned ? "U" : "");
}

} // namespace kiv
