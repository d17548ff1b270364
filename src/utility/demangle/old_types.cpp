// Types, argument lists and class names in old-style mangled names.
#include "utility/demangle/old_decoder.h"

#include "utility/demangle/nesting.h"
#include "utility/format.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace kiv {
namespace {

using text = old_decoder::text;
using result = old_decoder::result;

struct fundamental_row {
    char code;
    text name;
};

constexpr fundamental_row fundamental_types[] = {
    {'v', "void"}, {'x', "long long"}, {'l', "long"},        {'i', "int"},    {'s', "short"}, {'b', "bool"},
    {'c', "char"}, {'w', "wchar_t"},   {'r', "long double"}, {'d', "double"}, {'f', "float"},
};

constexpr std::size_t longest_width_text = 36;

std::string with_blank(text first, text second)
{
    std::string joined;
    joined.reserve(first.size() + 1 + second.size());
    joined.append(first);
    if (!first.empty() && !second.empty())
        joined.push_back(' ');
    return joined.append(second);
}

// "[]" and "()" bind tighter than "*" and "&".
void parenthesise_pointer(std::string& declarator)
{
    if (declarator.starts_with('*') || declarator.starts_with('&'))
        declarator = "(" + declarator + ")";
}

// An integer of so many bits: two hexadecimal digits, or more between underscores.
result sized_integer(text& in)
{
    text digits;
    if (consume_prefix(in, "_")) {
        digits = take_front(in, std::min(in.find('_'), longest_width_text));
        if (!consume_prefix(in, "_"))
            return std::nullopt;
    } else {
        digits = take_front(in, 2);
    }
    unsigned width = 0;
    // The digits are hexadecimal, so "20" means 32 bits and gives "int32_t".
    std::from_chars(digits.data(), digits.data() + digits.size(), width, 16);
    return string_printf("int%u_t", width);
}

template <class T>
std::optional<T> entry_at(const std::vector<T>& list, std::optional<int> index)
{
    // Absent, negative and too large indexes all give nothing, so callers can pass on a count they
    // have not checked. The entry is copied and stays good when the list grows.
    return index && *index >= 0 && *index < std::ssize(list) ? std::optional(list[*index]) : std::nullopt;
}

} // namespace

// Argument lists.

// Empty when parameters are not printed.
result old_decoder::argument_list(text& in)
{
    std::vector<std::string> arguments;
    if (in.empty())
        arguments.emplace_back("void");
    // Repeats that are still owed come from previous_argument_ and not from the text, so the loop
    // runs on even when the text is used up.
    while (pending_repeats_ > 0 || (!in.empty() && in[0] != '_' && in[0] != 'e')) {
        if (pending_repeats_ == 0 && (in[0] == 'N' || in[0] == 'T')) {
            if (!repeated_arguments(in, arguments))
                return std::nullopt;
        } else if (result next = argument(in)) {
            arguments.push_back(std::move(*next));
        } else {
            return std::nullopt;
        }
    }
    const text ellipsis = !consume_prefix(in, "e") ? "" : arguments.empty() ? "..." : ",...";
    // The list is read in full even when it is not printed, because the text must still move past
    // it.
    return prints_parameters() ? string_printf("(%s%s)", join_texts(arguments, ", "), ellipsis) : "";
}

// A function type among the arguments has a list of its own. The repeat state of the outer list is
// set aside so that neither list draws on the other's, and no early return may skip putting it
// back. While nested_lists_ is above zero, argument does not number the types it reads.
result old_decoder::nested_argument_list(text& in)
{
    auto outer_previous = std::exchange(previous_argument_, std::nullopt);
    const int outer_repeats = std::exchange(pending_repeats_, 0);
    ++nested_lists_;
    result list = argument_list(in);
    --nested_lists_;
    previous_argument_ = std::move(outer_previous);
    pending_repeats_ = outer_repeats;
    return list;
}

result old_decoder::argument(text& in)
{
    if (pending_repeats_ == 0 && consume_prefix(in, "n")) {
        pending_repeats_ = count(in).value_or(0);
        // One digit stands alone, but a count above 9 must be closed by an underscore. For "in2"
        // the list holds three ints: the one read and two repeats.
        if (pending_repeats_ == 0 || (pending_repeats_ > 9 && !consume_prefix(in, "_")))
            return std::nullopt;
    }
    if (pending_repeats_ > 0) {
        --pending_repeats_;
        return previous_argument_ && spend(previous_argument_->size()) ? previous_argument_ : std::nullopt;
    }

    const char* start = in.data();
    const auto decoded = type(in);
    if (!decoded)
        return std::nullopt;
    // Records the mangled text, not the spelling, so that a later 'T' or 'N' can decode it again.
    // The entry is a view into the text being read. Repeats made by 'n' return earlier and take no
    // number.
    if (nested_lists_ == 0)
        argument_types_.emplace_back(start, in.data());
    return previous_argument_ = decoded->spelling;
}

// "T" and an index repeats an earlier argument's type; "N", a count and an index does so several times.
bool old_decoder::repeated_arguments(text& in, std::vector<std::string>& arguments)
{
    const auto times = take_front(in, 1) == "N" ? short_count(in) : 1;
    auto index = arm_like_style() && argument_types_.size() >= 10 ? count(in) : short_count(in);
    // These styles number the arguments from 1, and entry_at from 0. An index of 0 becomes -1,
    // which entry_at refuses.
    if (index && cfront_style())
        --*index;
    const auto mangled = entry_at(argument_types_, index);
    if (!times || !mangled)
        return false;
    for (int i = 0; i < *times; ++i) {
        // argument consumes its text, so each round starts from a fresh copy of the view. It may
        // also grow argument_types_, so mangled has to be a copy and not a reference.
        text again = *mangled;
        result repeated = argument(again);
        if (!repeated)
            return false;
        arguments.push_back(std::move(*repeated));
    }
    return true;
}

// Types: modifiers, which build the declarator from the inside out, and then the base type.

std::optional<old_decoder::decoded_type> old_decoder::type(text& outer)
{
    const nesting_level level(budget_->depth);
    if (level.too_deep())
        return std::nullopt;

    // A 'T' makes the rest of the type come from an earlier argument. Reading moves to this copy,
    // so the recorded view stays whole and the caller's text has advanced only past the index.
    text remembered;
    text* in = &outer;
    std::string declarator;
    std::optional<value_kind> outermost;
    for (char code; code = char_at(*in), text("PpRATFMOGCVu").find(code) != text::npos;) {
        if (!spend(declarator.size()))
            return std::nullopt;
        // The first pointer or reference read is the outermost one and decides how a template
        // argument's value is read, whatever the base type is.
        if (!outermost && (code == 'P' || code == 'p' || code == 'R'))
            outermost = code == 'R' ? value_kind::reference : value_kind::pointer;
        if (consume_prefix(*in, "T")) {
            const auto earlier = entry_at(argument_types_, short_count(*in));
            if (!earlier)
                return std::nullopt;
            remembered = *earlier;
            in = &remembered;
        } else if (!modifier(*in, declarator)) {
            return std::nullopt;
        }
    }

    const auto base = base_type(*in);
    if (!base || !spend(base->spelling.size()))
        return std::nullopt;
    // For "PCc" the declarator grows from "*" to "const *", and the base type in front makes "char
    // const *" when qualifiers are printed.
    return decoded_type{with_blank(base->spelling, declarator), outermost.value_or(base->kind)};
}

bool old_decoder::modifier(text& in, std::string& declarator)
{
    if (in[0] == 'M' || in[0] == 'O')
        return member_modifier(in, declarator);
    const char code = take_front(in, 1)[0];
    switch (code) {
    case 'P':
    case 'p': declarator.insert(0, is_java() ? "" : "*"); return true;
    case 'R': declarator.insert(0, "&"); return true;
    case 'G': return true;
    case 'A': {
        // In "PA3_i" the star comes first, so it is wrapped before the bound is added and the
        // result is "int (*)[3]". An underscore in place of the bound gives "[]".
        parenthesise_pointer(declarator);
        const result bound = in.starts_with('_') ? "" : value(in, value_kind::integral);
        consume_prefix(in, "_");
        declarator += "[" + bound.value_or("") + "]";
        return bound.has_value();
    }
    case 'F': {
        parenthesise_pointer(declarator);
        const result arguments = nested_argument_list(in);
        declarator += arguments.value_or("");
        // What follows the underscore is the return type, which type goes on to read as the base:
        // "PFi_v" gives "void (*)(int)" when parameters are printed.
        return arguments && (in.empty() || consume_prefix(in, "_"));
    }
    default:
        if (prints_qualifiers())
            declarator = with_blank(qualifier_name(code), declarator);
        return true;
    }
}

// 'M' is a method of a class, 'O' a data member.
bool old_decoder::member_modifier(text& in, std::string& declarator)
{
    const bool is_method = take_front(in, 1) == "M";
    result owner;
    if (is_digit(char_at(in))) {
        owner = counted_text(in);
    } else if (in.starts_with('X') || in.starts_with('Y')) {
        owner = template_parameter(in);
    } else if (in.starts_with('t') || in.starts_with('Q')) {
        if (const auto name = in[0] == 't' ? template_class(in) : qualified_class(in))
            owner = name->full;
    }
    if (!owner)
        return false;
    // The owner goes inside the brackets with the declarator built so far, so a "*" and class A
    // give "(A::*)" where scope() is "::".
    declarator = "(" + *owner + scope() + declarator + ")";

    if (is_method) {
        const char* qualifier = qualifier_name(char_at(in));
        take_front(in, qualifier != nullptr);
        const result arguments = consume_prefix(in, "F") ? nested_argument_list(in) : std::nullopt;
        if (!arguments)
            return false;
        declarator = with_blank(declarator + *arguments, qualifier && prints_qualifiers() ? qualifier : "");
    }
    return consume_prefix(in, "_");
}

std::optional<old_decoder::decoded_type> old_decoder::base_type(text& in)
{
    result name;
    switch (char_at(in)) {
    case 'Q':
    case 'K':
        if (const auto qualified = qualified_class(in))
            name = qualified->full;
        break;
    case 'B': name = remembered_type(in); break;
    case 'X':
    case 'Y': name = template_parameter(in); break;
    default: return fundamental_type(in);
    }
    return name ? std::optional(decoded_type{std::move(*name)}) : std::nullopt;
}

std::optional<old_decoder::decoded_type> old_decoder::fundamental_type(text& in)
{
    std::string words;
    for (const char code : take_front(in, in.find_first_not_of("CVuUSJ"))) {
        if (!spend(words.size()))
            return std::nullopt;
        if (!qualifier_name(code))
            words = with_blank(words, code == 'U' ? "unsigned" : code == 'S' ? "signed" : "__complex");
        else if (prints_qualifiers())
            words = with_blank(qualifier_name(code), words);
    }

    const char code = char_at(in);
    result name;
    if (code == '\0' || code == '_') {
        // char_at gives '\0' at the end of the text, where an empty base name is accepted, so a
        // real null character has to be told apart and refused.
        if (code == '\0' && !in.empty())
            return std::nullopt;
        // Nothing is consumed here, so "U_" is just "unsigned" and a caller that loops over types
        // must check for progress itself.
        name = "";
    } else if (is_digit(code) || code == 't') {
        if (const auto named = code == 't' ? template_class(in) : counted_class(in))
            name = named->full;
    } else if (code == 'I' || (code == 'G' && is_digit(char_at(in, 1)))) {
        in.remove_prefix(code == 'I' ? 1 : 2);
        name = sized_integer(in);
    } else if (const auto row = std::ranges::find(fundamental_types, code, &fundamental_row::code);
               row != std::end(fundamental_types)) {
        in.remove_prefix(1);
        name = row->name;
    }
    if (!name)
        return std::nullopt;

    // Class names fall to integral as well, and so an enumeration's value reaches integral_value,
    // which can read a qualified enumerator.
    const value_kind kind = code == 'b'                                 ? value_kind::boolean
                            : code == 'c' || code == 'w'                ? value_kind::character
                            : code == 'r' || code == 'd' || code == 'f' ? value_kind::real
                                                                        : value_kind::integral;
    return decoded_type{with_blank(words, *name), kind};
}

// A letter, the parameter's index, and the depth of its template, which is not needed.
result old_decoder::template_parameter(text& in)
{
    in.remove_prefix(1);
    const auto index = underscored_count(in);
    if (!index || !underscored_count(in))
        return std::nullopt;
    // With the function's template arguments at hand the index picks one, and an index past their
    // end fails. Without them a placeholder such as "T0" is printed.
    return function_template_arguments_ ? entry_at(*function_template_arguments_, index) : string_printf("T%d", *index);
}

result old_decoder::remembered_type(text& in)
{
    in.remove_prefix(1);
    return entry_at(types_, short_count(in));
}

// Class names.

// A type is numbered when it begins, so before any types within it.
std::size_t old_decoder::reserve_type()
{
    // The entry stays empty until the caller fills it in. Callers keep its index and not a
    // reference, because types read in between can make the list grow and move.
    types_.emplace_back();
    return types_.size() - 1;
}

std::optional<old_decoder::class_name> old_decoder::counted_class(text& in)
{
    const auto name = counted_text(in);
    if (!name)
        return std::nullopt;
    const std::size_t number = reserve_type();
    class_name decoded = cfront_class(*name, in);
    types_[number] = decoded.full;
    return decoded;
}

std::optional<old_decoder::class_name> old_decoder::qualified_class(text& in)
{
    const std::size_t number = reserve_type();
    class_name name;
    if (take_front(in, 1) == "K") {
        const result known = entry_at(class_names_, underscored_count(in));
        if (!known)
            return std::nullopt;
        name = {*known, *known};
    } else {
        // Noted before the count is consumed: a bare digit may have an underscore after it as a
        // separator, while a count that starts with one brings its own.
        const bool single_digit = !in.starts_with('_');
        int parts = underscored_count(in).value_or(0);
        if (parts == 0)
            return std::nullopt;
        if (single_digit)
            consume_prefix(in, "_");
        for (; parts > 0; --parts) {
            consume_prefix(in, "_");
            // qualified_part consumes the 'K', so this is checked first. A part looked up by
            // number already has its entry and must not get a second, or later numbers would
            // shift.
            const bool is_known = in.starts_with('K');
            const auto part = in.empty() ? std::nullopt : qualified_part(in);
            if (!part || !spend(name.full.size()))
                return std::nullopt;
            name = {name.full.empty() ? part->full : name.full + scope() + part->full, part->bare};
            if (!is_known)
                class_names_.push_back(name.full);
        }
    }
    types_[number] = name.full;
    return name;
}

std::optional<old_decoder::class_name> old_decoder::qualified_part(text& in)
{
    if (in[0] == 't')
        return template_class(in);
    result name;
    if (consume_prefix(in, "K")) {
        name = entry_at(class_names_, underscored_count(in));
    } else if (style(demangling_style::edg)) {
        if (const auto mangled = counted_text(in))
            name = nested_symbol(*mangled);
    } else if (const auto decoded = type(in)) {
        name = decoded->spelling;
    }
    // The bare name drops template arguments, so "A<int>" leaves "A"; without a '<' substr takes
    // the whole name.
    return name ? std::optional(class_name{*name, name->substr(0, name->find('<'))}) : std::nullopt;
}

} // namespace kiv
