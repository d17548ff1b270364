// Old-style mangled names. An ordinary one is the function's name, "__", and an encoding of its class and arguments;
// since names may themselves contain "__", finding the right place to split is a matter of trying.
#include "utility/demangle/old_decoder.h"

#include "utility/demangle/nesting.h"
#include "utility/demangle/old_style.h"
#include "utility/format.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kiv {
namespace {

using text = old_decoder::text;
using result = old_decoder::result;
constexpr std::size_t npos = text::npos;

constexpr old_operator_row operators[] = {
    {"nw", " new", true},
    {"dl", " delete", true},
    {"new", " new"},
    {"delete", " delete"},
    {"vn", " new []", true},
    {"vd", " delete []", true},
    {"as", "=", true},
    {"ne", "!=", true},
    {"eq", "==", true},
    {"ge", ">=", true},
    {"gt", ">", true},
    {"le", "<=", true},
    {"lt", "<", true},
    {"plus", "+"},
    {"pl", "+", true},
    {"apl", "+=", true},
    {"minus", "-"},
    {"mi", "-", true},
    {"ami", "-=", true},
    {"mult", "*"},
    {"ml", "*", true},
    {"amu", "*=", true},
    {"aml", "*=", true},
    {"convert", "+"},
    {"negate", "-"},
    {"trunc_mod", "%"},
    {"md", "%", true},
    {"amd", "%=", true},
    {"trunc_div", "/"},
    {"dv", "/", true},
    {"adv", "/=", true},
    {"truth_andif", "&&"},
    {"aa", "&&", true},
    {"truth_orif", "||"},
    {"oo", "||", true},
    {"truth_not", "!"},
    {"nt", "!", true},
    {"postincrement", "++"},
    {"pp", "++", true},
    {"postdecrement", "--"},
    {"mm", "--", true},
    {"bit_ior", "|"},
    {"or", "|", true},
    {"aor", "|=", true},
    {"bit_xor", "^"},
    {"er", "^", true},
    {"aer", "^=", true},
    {"bit_and", "&"},
    {"ad", "&", true},
    {"aad", "&=", true},
    {"bit_not", "~"},
    {"co", "~", true},
    {"call", "()"},
    {"cl", "()", true},
    {"alshift", "<<"},
    {"ls", "<<", true},
    {"als", "<<=", true},
    {"arshift", ">>"},
    {"rs", ">>", true},
    {"ars", ">>=", true},
    {"component", "->"},
    {"pt", "->", true},
    {"rf", "->", true},
    {"indirect", "*"},
    {"method_call", "->()"},
    {"addr", "&"},
    {"array", "[]"},
    {"vc", "[]", true},
    {"compound", ", "},
    {"cm", ", ", true},
    {"cond", "?:"},
    {"cn", "?:", true},
    {"max", ">?"},
    {"mx", ">?", true},
    {"min", "<?"},
    {"mn", "<?", true},
    {"nop", ""},
    {"rm", "->*", true},
    {"sz", "sizeof ", true},
};

constexpr std::size_t work_limit = 1 << 22;
constexpr text constructors_keyed = "global constructors keyed to ";
constexpr text destructors_keyed = "global destructors keyed to ";

char first_marker = '$';

// Consumes PREFIX and the marker after it.
bool consume_marked(text& in, text prefix)
{
    if (!in.starts_with(prefix) || !is_demangling_marker(char_at(in, prefix.size())))
        return false;
    in.remove_prefix(prefix.size() + 1);
    return true;
}

// The letter of "_GLOBAL_$X$", or 0.
char global_form(text name)
{
    const bool matches =
        name.size() > 10 && name.starts_with("_GLOBAL_") && is_demangling_marker(name[8]) && name[10] == name[8];
    return matches ? name[9] : '\0';
}

// The next "__" from FROM on; of a longer run of underscores, its last two.
std::size_t find_split(text name, std::size_t from)
{
    const std::size_t run = name.find("__", from);
    return run == npos ? npos : std::min(name.find_first_not_of('_', run), name.size()) - 2;
}

// In the Zelk style, the encoding after a split consists of these characters, apart from the text of a counted name,
// the characters of an integer's width after an 'I' or a 'G' and a digit, and the one character that closes a
// function template's arguments after an 'H'.
bool is_encoding_character(char c)
{
    return is_alnum(c) || c == '_' || c == '.' || c == '$' || c == '+' || c == '-';
}

// Whether ENCODING has a character that no count, width or template before it could take in.
bool has_stray_character(text encoding)
{
    constexpr std::size_t longest_width = 40; // "G", a digit, "_", 36 characters and "_"
    std::size_t counted_end = 0;              // where the longest count seen so far could end
    std::size_t width_start = npos;
    for (std::size_t i = 0; i < encoding.size(); ++i) {
        const char c = encoding[i];
        if (c == 'H')
            return false;
        if (c == 'I' || c == 'G') {
            width_start = i;
        } else if (is_digit(c)) {
            // Of the counts that begin within a run of digits, the one that begins with the run is the largest.
            const std::size_t start = i;
            std::size_t count = 0;
            for (; i < encoding.size() && is_digit(encoding[i]); ++i) {
                if (i - start == 9)
                    return false;
                count = count * 10 + static_cast<std::size_t>(encoding[i] - '0');
            }
            counted_end = std::max(counted_end, i + count);
            --i;
        } else if (!is_encoding_character(c) && i >= counted_end &&
                   (width_start == npos || i - width_start > longest_width)) {
            return true;
        }
    }
    return false;
}

// A name that is not mangled but has "__" in it, such as "app::__impl::table<int>", is tried at every split before
// it is refused; this finds most such names at once, and those that have no split at all.
bool no_split_can_succeed(text name)
{
    for (std::size_t split = find_split(name, 0); split != npos && split + 2 < name.size();
         split = find_split(name, split + 2))
        if (!has_stray_character(name.substr(split + 2)))
            return false;
    return true;
}

result operator_with_code(text code, text suffix = "")
{
    const auto row = std::ranges::find(operators, code, &old_operator_row::code);
    return row != std::end(operators) ? result(string_printf("operator%s%s", row->text, suffix)) : std::nullopt;
}

} // namespace

std::span<const old_operator_row> old_operator_table()
{
    return operators;
}

void set_demangling_marker(char marker)
{
    first_marker = marker;
}

bool is_demangling_marker(char c)
{
    return c != '\0' && (c == first_marker || c == '.' || c == '$');
}

std::optional<std::string> old_demangle_internal(std::string_view mangled, demangle_options options)
{
    if (old_decoder::refuses_at_once(mangled, options))
        return std::nullopt;
    old_decoding_budget budget;
    return old_decoder(options, budget).whole_name(mangled);
}

std::optional<std::string> demangle_operator_name(std::string_view name, demangle_options options)
{
    old_decoding_budget budget;
    return old_decoder(options, budget).operator_function_name(name);
}

std::optional<std::string_view> mangle_operator_name(std::string_view printed, demangle_options options)
{
    for (const old_operator_row& row : operators)
        if (row.text == printed && row.ansi == ((options & demangle_ansi) != 0))
            return row.code;
    return std::nullopt;
}

// Small pieces.

bool old_decoder::spend(std::size_t work)
{
    budget_->work += work + 1;
    return budget_->work <= work_limit;
}

std::optional<int> old_decoder::count(text& in)
{
    // A count too large for 32 bits is refused, not wrapped into a smaller one that would name something else.
    const text digits = take_while(in, is_digit);
    std::int64_t number = 0;
    for (const char digit : digits)
        if ((number = number * 10 + (digit - '0')) > INT32_MAX)
            return std::nullopt;
    return !digits.empty() ? std::optional(static_cast<int>(number)) : std::nullopt;
}

// One digit, unless several are closed by '_'.
std::optional<int> old_decoder::short_count(text& in)
{
    const std::size_t length = count_while(in, is_digit);
    const bool closed = length > 1 && char_at(in, length) == '_';
    text digits = take_front(in, closed ? length + 1 : std::min<std::size_t>(length, 1));
    return count(digits);
}

// One digit, or several between underscores.
std::optional<int> old_decoder::underscored_count(text& in)
{
    if (consume_prefix(in, "_")) {
        const auto number = count(in);
        return consume_prefix(in, "_") ? number : std::nullopt;
    }
    text digit = take_front(in, is_digit(char_at(in)));
    return count(digit);
}

std::optional<text> old_decoder::counted_text(text& in)
{
    const auto length = count(in);
    if (!length || static_cast<std::size_t>(*length) > in.size())
        return std::nullopt;
    return take_front(in, static_cast<std::size_t>(*length));
}

const char* old_decoder::qualifier_name(char code)
{
    return code == 'C' ? "const" : code == 'V' ? "volatile" : code == 'u' ? "__restrict" : nullptr;
}

bool old_decoder::names_anonymous_namespace(text name)
{
    return global_form(name) == 'N';
}

// A symbol that another one mentions, unchanged if it is not mangled.
std::string old_decoder::nested_symbol(text mangled) const
{
    return old_decoder(options_, *budget_).whole_name(mangled).value_or(std::string(mangled));
}

// Whole names.

// In the Zelk style alone, a name that does not begin with '_' can only be read by splitting it.
bool old_decoder::refuses_at_once(text mangled, demangle_options options)
{
    return zelk_style(options) && !cfront_style(options) && !mangled.empty() && mangled[0] != '_' &&
           no_split_can_succeed(mangled);
}

result old_decoder::whole_name(text in)
{
    const nesting_level level(budget_->depth);
    if (in.empty() || level.too_deep())
        return std::nullopt;
    if (zelk_style() && in[0] == '_')
        if (result special = old_decoder(*this).special_name(in))
            return special;

    text decoration;
    result name;
    if (in.size() > 6 && (consume_prefix(in, "_imp__") || consume_prefix(in, "__imp_"))) {
        decoration = "import stub for ";
    } else if (const char form = global_form(in); form == 'I' || form == 'D') {
        decoration = form == 'I' ? constructors_keyed : destructors_keyed;
        in.remove_prefix(11);
        name = old_decoder(*this).special_name(in);
    } else if (arm_like_style()) {
        decoration = consume_prefix(in, "__sti__")   ? constructors_keyed
                     : consume_prefix(in, "__std__") ? destructors_keyed
                                                     : "";
    }

    if (!name)
        name = ordinary_name(in);
    // The key may be any name, such as a file's.
    if (!name && (decoration == constructors_keyed || decoration == destructors_keyed))
        name = in;
    if (name)
        name->insert(0, decoration);
    return name;
}

// The names that the Zelk compiler makes up.
result old_decoder::special_name(text in)
{
    if (text rest = in; consume_marked(rest, "_") && consume_prefix(rest, "_")) {
        pending_structor_ = structor::destructor;
        return rest.empty() ? std::nullopt : encoding(rest, "");
    }
    if (consume_prefix(in, "__vt_") || consume_marked(in, "_vt"))
        return virtual_table(in);
    if (consume_prefix(in, "__thunk_"))
        return thunk(in);
    if (consume_prefix(in, "__ti"))
        return type_information(in, " type_info node");
    if (consume_prefix(in, "__tf"))
        return type_information(in, " type_info function");
    if (consume_prefix(in, "_") && (is_digit(char_at(in)) || in.starts_with('Q') || in.starts_with('t')))
        return static_member(in);
    return std::nullopt;
}

result old_decoder::virtual_table(text in)
{
    std::string name;
    while (!in.empty()) {
        if (in[0] == 'Q' || in[0] == 'K' || in[0] == 't') {
            const auto owner = in[0] == 't' ? template_class(in) : qualified_class(in);
            if (!owner)
                return std::nullopt;
            name += owner->full;
        } else if (is_digit(in[0])) {
            // A count that is too large is the number that the compiler appends to a local symbol.
            name += counted_text(in).value_or("");
        } else {
            name += take_while(in, [](char c) { return !is_demangling_marker(c); });
        }
        if (consume_marked(in, ""))
            name += scope();
        else if (std::ranges::any_of(in, is_demangling_marker))
            return std::nullopt;
    }
    return name + " virtual table";
}

result old_decoder::static_member(text in)
{
    std::string owner;
    if (is_digit(in[0])) {
        const auto name = counted_text(in);
        if (!name)
            return std::nullopt;
        owner = names_anonymous_namespace(*name) ? "{anonymous}" : *name;
    } else if (const auto name = in[0] == 't' ? template_class(in) : qualified_class(in)) {
        owner = name->full;
    } else {
        return std::nullopt;
    }
    return consume_marked(in, "") ? result(owner + scope() + std::string(in)) : std::nullopt;
}

result old_decoder::thunk(text in)
{
    const auto delta = count(in);
    take_front(in, 1);
    const result method = delta ? old_decoder(options_, *budget_).whole_name(in) : std::nullopt;
    return method ? result(string_printf("virtual function thunk (delta:%d) for %s", -*delta, *method)) : std::nullopt;
}

result old_decoder::type_information(text in, text suffix)
{
    const auto described = in.empty() ? std::nullopt : type(in);
    return described && in.empty() ? result(described->spelling + std::string(suffix)) : std::nullopt;
}

result old_decoder::ordinary_name(text in)
{
    const std::size_t split = find_split(in, 0);
    if (split == npos)
        return std::nullopt;
    text after = in.substr(split + 2);

    if (split == 0 && (is_digit(char_at(after)) || text("QtKH").find(char_at(after)) != npos)) {
        // The cfront compilers put a nesting level before a local variable's name.
        if (cfront_style() && !style(demangling_style::edg) && count(after))
            return std::string(after);
        if (!cfront_style())
            pending_structor_ = structor::constructor;
        return encoding(after, "");
    }
    if ((style(demangling_style::arm) && after.starts_with("pt")) ||
        (style(demangling_style::edg) &&
         (after.starts_with("tm") || after.starts_with("ps") || after.starts_with("pt")))) {
        text nothing;
        return cfront_class(in, nothing).full;
    }
    if (split != 0)
        return split_name(in, split);
    if (cfront_style())
        if (result table = cfront_virtual_table(in))
            return table;
    // An operator's name begins with "__" itself.
    return split_name(in, find_split(in, 2));
}

// The classes come innermost first.
result old_decoder::cfront_virtual_table(text in)
{
    if (!consume_prefix(in, "__vtbl__"))
        return std::nullopt;
    std::string name;
    while (!in.empty()) {
        const auto owner = counted_text(in);
        if (!owner)
            return std::nullopt;
        name.insert(0, *owner);
        if (consume_prefix(in, "__"))
            name.insert(0, "::");
    }
    return name + " virtual table";
}

result old_decoder::split_name(text in, std::size_t split)
{
    for (; split != npos && split + 2 < in.size() && spend(in.size()); split = find_split(in, split + 2))
        if (result name = old_decoder(*this).function(in.substr(0, split), in.substr(split + 2));
            name || cfront_style())
            return name;
    return std::nullopt;
}

result old_decoder::function(text name, text signature)
{
    std::string declaration(name);
    if (cfront_style() && (name == "__ct" || name == "__dt")) {
        pending_structor_ = name == "__ct" ? structor::constructor : structor::destructor;
        declaration.clear();
    } else if (result spelled = operator_function_name(name)) {
        declaration = std::move(*spelled);
    }
    if (style(demangling_style::hp) && consume_prefix(signature, "X"))
        declaration += hp_arguments(signature);
    return declaration == "." ? std::nullopt : encoding(signature, std::move(declaration));
}

result old_decoder::operator_function_name(text name)
{
    if (consume_marked(name, "op"))
        return consume_prefix(name, "assign_") ? operator_with_code(name, "=") : operator_with_code(name);
    if (consume_marked(name, "type") || consume_prefix(name, "__op")) {
        const auto target = name.empty() ? std::nullopt : type(name);
        return target ? result("operator " + target->spelling) : std::nullopt;
    }
    if (consume_prefix(name, "__") && (name.size() == 2 || (name.size() == 3 && name[0] == 'a')))
        return operator_with_code(name);
    return std::nullopt;
}

// What follows the function's name: its class, its qualifiers and its arguments, in no fixed order.
result old_decoder::encoding(text in, std::string declaration)
{
    bool has_arguments = false;
    bool has_return_type = false;
    bool is_static = false;
    std::string qualifier_codes;
    const char* class_start = nullptr; // a qualified "this" is remembered with its qualifiers

    while (!in.empty()) {
        const char code = in[0];
        bool arguments_follow = false;
        class_start = class_start ? class_start : in.data();
        if (code == 'S' || qualifier_name(code)) {
            is_static |= code == 'S';
            qualifier_codes += take_front(in, 1);
            continue;
        }

        if (is_digit(code) || code == 'Q' || code == 'K' || code == 'B' || code == 't') {
            if (!enclosing_class(in, declaration))
                return std::nullopt;
            if (code != 'K' && code != 'B')
                argument_types_.emplace_back(class_start, in.data());
            arguments_follow = code == 'B' || code == 't' ||
                               (is_digit(code) ? (zelk_style() || style(demangling_style::edg)) && !in.starts_with('F')
                                               : zelk_style());
        } else if (code == 'H' && zelk_style()) {
            in.remove_prefix(1);
            if (!(function_template_arguments_ = template_arguments(in)))
                return std::nullopt;
            declaration += bracketed(*function_template_arguments_, ", ");
            has_return_type = pending_structor_ != structor::constructor;
            take_front(in, 1);
        } else if (code == '_' && has_return_type) {
            if (!prepend_return_type(in, declaration))
                return std::nullopt;
        } else if (style(demangling_style::hp) && (code == 'L' || code == '_')) {
            // Neither the function of a local class nor the number of an alternate entry is shown.
            if (in.find('_') == npos)
                return std::nullopt;
            in.remove_prefix(in.find('_') + 1);
            if (code == '_')
                take_while(in, is_digit);
        } else if (code == 'F' || (code != '_' && code != 'L' && zelk_style())) {
            consume_prefix(in, "F");
            arguments_follow = true;
        } else {
            return std::nullopt;
        }

        class_start = nullptr;
        if (arguments_follow) {
            if (cfront_style())
                argument_types_.clear();
            const result arguments = argument_list(in);
            if (!arguments || std::exchange(has_arguments, true))
                return std::nullopt;
            declaration += *arguments;
            const bool drops_return_type = style(demangling_style::automatic) || style(demangling_style::edg);
            if (code == 'F' && drops_return_type && consume_prefix(in, "_") && !type(in))
                return std::nullopt;
        }
    }

    if (!prints_parameters())
        return declaration;
    if (!has_arguments && zelk_style())
        declaration += "(void)";
    if (is_static)
        declaration += " static";
    for (const char code : {'C', 'V', 'u'})
        if (qualifier_codes.find(code) != npos)
            declaration.append(" ").append(qualifier_name(code));
    return declaration;
}

// Puts a class before the declaration, and gives a constructor or destructor that class's name.
bool old_decoder::enclosing_class(text& in, std::string& declaration)
{
    std::optional<class_name> owner;
    if (in[0] == 'B') {
        if (const result name = remembered_type(in))
            owner = {*name, *name};
    } else if (is_digit(in[0])) {
        if ((owner = counted_class(in)))
            class_names_.push_back(owner->full);
    } else {
        owner = in[0] == 't' ? template_class(in) : qualified_class(in);
    }
    if (!owner)
        return false;
    if (const structor pending = std::exchange(pending_structor_, structor::none); pending != structor::none)
        declaration.insert(0, (pending == structor::destructor ? "~" : "") + owner->bare);
    declaration.insert(0, owner->full + scope());
    return true;
}

bool old_decoder::prepend_return_type(text& in, std::string& declaration)
{
    in.remove_prefix(1);
    const auto returned = type(in);
    if (returned && !returned->spelling.empty())
        declaration.insert(0, returned->spelling + " ");
    return returned.has_value();
}

} // namespace kiv
