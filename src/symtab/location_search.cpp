// Finding the files, functions, methods and labels that a location names.
#include "symtab/location_search.h"

#include "common/names.h"
#include "frame/frame.h"
#include "lang/ada/ada.h"
#include "lang/c/c_language.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "lang/objc/objc.h"
#include "run/program_space.h"
#include "symtab/lazy_symbols.h"
#include "symtab/location_lexer.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/unit_order.h"
#include "ui/ui_file.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <ranges>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace kiv {

namespace {

// Visits `only`, or with null every space.
void for_each_program_space(program_space* only, function_ref<void()> visit)
{
    for (program_space& pspace : program_spaces) {
        if ((only && &pspace != only) || pspace.executing_startup)
            continue;
        set_current_program_space(&pspace);
        visit();
    }
}

// The primary symtab of the unit that holds the symtab.
const symtab* unit_of(const symtab* table)
{
    return get_block_symtab(table->blockvector->global_block());
}

// Within an object file, the symbols of several units come in the reader's order of units, whatever order the units
// were read in, except that those of the leading units come first, in their order; then as they were read.
void sort_symbols_by_space(std::vector<symbol*>& symbols, std::span<const symtab* const> leading_units = {})
{
    if (symbols.size() < 2)
        return;
    // Placing units numbers all that have been read, which the symbols of a single unit need not wait for.
    const symtab* first_unit = unit_of(symbols.front()->symtab);
    const bool one_unit =
        std::ranges::all_of(symbols, [&](const symbol* sym) { return unit_of(sym->symtab) == first_unit; });
    unit_places places;
    stable_sort_by_key(symbols, [&](const symbol* sym) {
        return std::tuple(objfile_order(sym->symtab->objfile), std::ranges::find(leading_units, unit_of(sym->symtab)),
                          one_unit ? 0 : places.of(sym->symtab), sym->sequence);
    });
}

// Lower is better.
int minsym_preference_class(const minsym_and_objfile& match)
{
    return match.minsym->kind == minsym_solib_trampoline ? 2 : match.minsym->is_file_local() ? 1 : 0;
}

// Stabs record operators under their mangled names.
std::string source_form_of_method_name(std::string_view name)
{
    if (name.starts_with("__") || name.starts_with("op") || name.starts_with("type"))
        for (demangle_options options : {demangle_ansi, demangle_no_options})
            if (std::optional<std::string> demangled = demangle_operator_name(name, options))
                return *demangled;
    return std::string(name);
}

void collect_class_methods(type* class_type, std::string_view method, std::vector<std::string>& physnames)
{
    if (!type_tag_or_name(class_type))
        return;
    for (const fn_fieldlist& group : class_type->method_groups() | std::views::reverse)
        if (compare_names_ignoring_space(source_form_of_method_name(text_or_empty(group.name)), method) == 0)
            for (const fn_field& overload : group.overloads | std::views::reverse)
                if (!overload.is_stub && overload.physname)
                    physnames.emplace_back(overload.physname);
}

// From the classes themselves or, failing that, from the nearest generation of their bases that has any.
std::vector<std::string> find_method_physnames(std::vector<type*> classes, std::string_view method)
{
    std::vector<std::string> physnames;
    std::unordered_set<const type*> seen;
    while (!classes.empty() && physnames.empty()) {
        std::vector<type*> bases;
        for (type* class_type : classes) {
            class_type = check_typedef(class_type);
            if (!seen.insert(class_type).second)
                continue;
            collect_class_methods(class_type, method, physnames);
            for (const field& base : class_type->fields().first(class_type->n_baseclasses()))
                bases.push_back(base.type);
        }
        classes = std::move(bases);
    }

    // Each unit that uses a class has its own copy of it.
    std::ranges::sort(physnames);
    physnames.erase(std::ranges::unique(physnames).begin(), physnames.end());
    return physnames;
}

struct qualified_name {
    std::string_view scope, member;
};

std::optional<qualified_name> split_at_last_scope(std::string_view name)
{
    for (std::string_view separator : {"::", "."}) {
        std::size_t member = 0;
        for (std::size_t distance; (distance = scan_top_level_string(name.substr(member), separator)) != name.npos;)
            member += distance + separator.size();
        if (member > 0)
            return qualified_name{name.substr(0, member - separator.size()), name.substr(member)};
    }
    return std::nullopt;
}

// A name as the symbols are stored under it, and the names that were looked up to find its typedefs. A demangled name
// has what a typedef names in its place, except where it is a member of a template's argument, as in
// "std::remove_reference<int&>::type", which the mangling keeps, and where the mangling abbreviates a standard class,
// std::string, which a class of the later library ABI is not; and a name from the DIEs spells the typedefs that its
// parameters were declared with. Where the name holds typedefs, its symbols may so be stored under any of those
// spellings, and whether a typedef is found at all may depend on what was read: the name is looked for as written too.
struct lookup_name {
    std::string name;
    std::vector<std::string> other_spellings; // each differing from `name` and from the others
    std::vector<std::string> looked_up;

    void add_spelling(std::string spelling)
    {
        if (spelling != name && std::ranges::find(other_spellings, spelling) == other_spellings.end())
            other_spellings.push_back(std::move(spelling));
    }
};

constexpr bool is_name_char(char c)
{
    return is_alnum(c) || c == '_';
}

// Where the word `auto` stands in a C++ name from `from` on, or npos; the compiler's own "auto:1" is not one.
std::size_t find_auto_word(std::string_view text, std::size_t from = 0)
{
    for (std::size_t at = text.find("auto", from); at != text.npos; at = text.find("auto", at + 1))
        if ((at == 0 || !is_name_char(text[at - 1])) && !is_name_char(char_at(text, at + 4)) &&
            char_at(text, at + 4) != ':')
            return at;
    return text.npos;
}

// The items of the list that opens at `open` with "(" or "<", cut at its commas outside brackets, and the place after
// its close; none if it does not close.
struct bracketed_list {
    std::vector<std::string_view> items;
    std::size_t end = 0;
};

std::optional<bracketed_list> read_bracketed_list(std::string_view text, std::size_t open)
{
    bracketed_list list;
    int depth = 0;
    for (std::size_t at = open, start = open + 1; at < text.size(); ++at) {
        const char c = text[at];
        const bool closes = c == ')' || c == '>' || c == ']' || c == '}';
        if (c == '(' || c == '<' || c == '[' || c == '{') {
            ++depth;
        } else if ((closes && depth == 1) || (c == ',' && depth == 1)) {
            const std::string_view item = trim_whitespace(text.substr(start, at - start));
            if (c == ',' || !item.empty() || !list.items.empty())
                list.items.push_back(item);
            start = at + 1;
            if (closes) {
                list.end = at + 1;
                return list;
            }
        } else if (closes) {
            --depth;
        }
    }
    return std::nullopt;
}

// A parameter declared with the `auto` at `at`, of the type that stands for that `auto`: "const auto&" of int is
// "int const&", "auto&&" of "int&" is "int&", as references to references collapse and references take no cv.
std::string with_auto_as(std::string_view parameter, std::size_t at, std::string_view type)
{
    const std::string_view before = trim_whitespace(parameter.substr(0, at));
    const std::string_view after = trim_whitespace(parameter.substr(at + 4));
    std::string spelt(type);
    if (type.ends_with('&')) {
        if (type.ends_with("&&") && after.ends_with('&') && !after.ends_with("&&"))
            spelt.pop_back();
        return spelt;
    }
    if (!before.empty())
        spelt.append(" ").append(before);
    if (!after.empty())
        spelt.append(is_name_char(after[0]) ? " " : "").append(after);
    return spelt;
}

// The pack that a parameter such as "auto&&..." declares, without its dots; none if it is no pack.
std::optional<std::string_view> pack_pattern(std::string_view parameter)
{
    if (!parameter.ends_with("..."))
        return std::nullopt;
    return trim_whitespace(parameter.substr(0, parameter.size() - 3));
}

// A generic lambda's parameters as the compiler numbers their `auto`s, "auto:1", "auto:2" and so on, with each pack
// in parentheses: "(auto, int, auto&&...)" is "(auto:1, int, (auto:2&&)...)". None if the list has no `auto`.
std::optional<std::string> with_autos_numbered(std::span<const std::string_view> parameters)
{
    std::vector<std::string> spelt;
    int number = 0;
    for (std::string_view parameter : parameters) {
        const std::optional<std::string_view> pattern = pack_pattern(parameter);
        const std::string_view declared = pattern.value_or(parameter);
        const std::size_t at = find_auto_word(declared);
        if (at == declared.npos) {
            spelt.emplace_back(parameter);
            continue;
        }
        const std::string numbered = with_auto_as(declared, at, "auto:" + std::to_string(++number));
        spelt.push_back(pattern ? "(" + numbered + ")..." : numbered);
    }
    if (number == 0)
        return std::nullopt;
    return "(" + join_texts(spelt, ", ") + ")";
}

// Another demangler writes a generic call operator's parameters as they were declared, "operator()<int, int>(auto...)";
// its template's arguments are the types of those declared `auto`, in order, a pack taking those that the others
// leave: "operator()<int, int>(int, int)". Each such list in `name` is so respelt.
std::string with_auto_parameters_deduced(std::string_view name)
{
    std::string respelt;
    std::size_t copied = 0;
    for (std::size_t at = name.find("operator()"); at != name.npos; at = name.find("operator()", at + 1)) {
        const std::size_t open = at + 10;
        if (char_at(name, open) != '<')
            continue;
        const std::optional<bracketed_list> arguments = read_bracketed_list(name, open);
        if (!arguments || char_at(name, arguments->end) != '(')
            continue;
        const std::optional<bracketed_list> parameters = read_bracketed_list(name, arguments->end);
        if (!parameters)
            continue;
        std::size_t autos = 0, packs = 0;
        for (std::string_view parameter : parameters->items)
            if (find_auto_word(pack_pattern(parameter).value_or(parameter)) != parameter.npos)
                ++(pack_pattern(parameter) ? packs : autos);
        if (autos + packs == 0 || packs > 1 || arguments->items.size() < autos ||
            (packs == 0 && arguments->items.size() != autos))
            continue;
        std::size_t argument = 0;
        std::vector<std::string> deduced;
        for (std::string_view parameter : parameters->items) {
            const std::optional<std::string_view> pattern = pack_pattern(parameter);
            const std::string_view declared = pattern.value_or(parameter);
            const std::size_t word = find_auto_word(declared);
            if (word == declared.npos) {
                deduced.emplace_back(parameter);
                continue;
            }
            for (std::size_t count = pattern ? arguments->items.size() - autos : 1; count > 0; --count)
                deduced.push_back(with_auto_as(declared, word, arguments->items[argument++]));
        }
        respelt.append(name.substr(copied, arguments->end - copied)).append("(");
        respelt.append(join_texts(deduced, ", ")).append(")");
        copied = parameters->end;
        at = copied - 1;
    }
    if (copied == 0)
        return std::string(name);
    return respelt.append(name.substr(copied));
}

// Another demangler writes the classes of lambdas and unnamed types by quoted words numbered from none: 'lambda'(int)
// is {lambda(int)#1}, 'lambda0'(int) {lambda(int)#2}, 'unnamed' {unnamed type#1}, and so on; and a generic lambda's
// parameters as they were declared, 'lambda'(auto...) for {lambda((auto:1)...)#1}.
std::string with_unnamed_classes_numbered(std::string_view name)
{
    std::string respelt;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t quote = name.find('\'', at);
        respelt += name.substr(at, quote - at);
        if (quote == name.npos)
            break;
        at = quote + 1;
        const std::string_view rest = name.substr(at);
        const bool lambda = rest.starts_with("lambda"), unnamed = rest.starts_with("unnamed");
        const std::size_t word = lambda ? 6 : unnamed ? 7 : 0;
        const std::size_t digits = word ? count_while(rest.substr(word), is_digit) : 0;
        const std::size_t close = word + digits;
        if (!word || char_at(rest, close) != '\'' || (lambda && char_at(rest, close + 1) != '(')) {
            respelt += '\'';
            continue;
        }
        const std::string number = std::to_string(digits ? leading_integer(rest.substr(word, digits)) + 2 : 1);
        at += close + 1;
        std::string class_name = "{unnamed type#" + number + "}";
        if (lambda) {
            const std::optional<bracketed_list> parameters = read_bracketed_list(name, at);
            if (!parameters) {
                respelt += name.substr(quote, at - quote);
                continue;
            }
            const std::optional<std::string> numbered = with_autos_numbered(parameters->items);
            class_name = "{lambda" + numbered.value_or(std::string(name.substr(at, parameters->end - at))) + "#" +
                         number + "}";
            at = parameters->end;
        }
        respelt += class_name;
        // Nor does it name such a class's constructors and destructor.
        for (std::string_view member : {"::(", "::~("})
            if (name.substr(at).starts_with(member)) {
                respelt.append(member.substr(0, member.size() - 1)).append(class_name);
                at += member.size() - 1;
            }
    }
    return respelt;
}

// The ways that a qualifier list can end a parameter's type: "Conv const&" may be "Conv" with " const&", "Conv const"
// with "&" or itself with none; the shortest ending first.
std::vector<std::size_t> qualifier_endings(std::string_view parameter)
{
    std::vector<std::size_t> cuts{parameter.size()};
    for (std::size_t at = parameter.size(); at > 0;) {
        std::string_view head = parameter.substr(0, at);
        if (head.ends_with('&') || head.ends_with('*'))
            at -= 1;
        else if (head.ends_with(" const"))
            at -= 6;
        else if (head.ends_with(" volatile"))
            at -= 9;
        else
            break;
        if (at > 0)
            cuts.push_back(at);
    }
    return cuts;
}

// What a lambda's parameter and its call operator's may be, as the lambda's class and the operator spell them.
struct parameter_reading {
    std::string in_class;
    std::string in_operator;
};

// The readings of one parameter of a generic lambda, declared with the `auto` numbered `number`, whose type is `type`;
// `written` is the parameter as the class is spelt, `declared` as the operator is.
std::vector<parameter_reading> auto_parameter_readings(std::string_view written, std::string_view declared,
                                                       std::string_view type, int number)
{
    const std::string numbered = "auto:" + std::to_string(number);
    std::vector<parameter_reading> readings;
    // An `auto` that the other demangler could not give a type, being no earlier parameter's, is spelt as declared;
    // the class's spelling of it has been numbered.
    if (const std::size_t word = written.find("auto:"); word != written.npos) {
        const std::size_t end = word + 5 + count_while(written.substr(word + 5), is_digit);
        const std::string plain = std::string(written.substr(0, word)) + "auto" + std::string(written.substr(end));
        if (find_auto_word(declared) != declared.npos)
            readings.push_back({with_auto_as(plain, word, numbered), with_auto_as(plain, word, type)});
        return readings;
    }
    if (find_auto_word(written) != written.npos)
        return readings;
    // The operator declares the parameter with its type, and the class with the earlier parameter's argument: the
    // other demangler keeps what the parameter adds to its `auto`, but for a forwarding reference.
    if (declared == type && type.ends_with('&'))
        readings.push_back({numbered + "&&", std::string(declared)});
    else if (declared.starts_with(type) && !is_name_char(char_at(declared, type.size())) &&
             written.ends_with(declared.substr(type.size())))
        readings.push_back({numbered + std::string(declared.substr(type.size())), std::string(declared)});
    // Or both spell it with that earlier argument, which is the parameter's type less some qualifiers at its end.
    if (declared == written)
        for (std::size_t cut : qualifier_endings(written)) {
            const std::string plain = "auto" + std::string(written.substr(cut));
            parameter_reading reading{with_auto_as(plain, 0, numbered), with_auto_as(plain, 0, type)};
            if (std::ranges::none_of(readings, [&](const parameter_reading& had) {
                    return had.in_class == reading.in_class && had.in_operator == reading.in_operator;
                }))
                readings.push_back(std::move(reading));
        }
    return readings;
}

// Where a generic lambda's `auto` was written as a template parameter that the mangling had seen before, another
// demangler reads it as that earlier parameter's argument, in the lambda's class and in its call operator's
// parameters, or leaves it "auto" where there is none: 'lambda'(int)::operator()<int>(int) may be
// {lambda(auto:1)#1}::operator()<int>(int), 'lambda'(Conv)::operator()<int>(Conv) {lambda(auto:1)#1}::operator()<int>(int)
// and 'lambda'(long, auto)::operator()<char, long>(long, auto) {lambda(auto:1, auto:2)#1}::operator()<char, long>(char,
// long). The call operator's own template arguments are the types of its `auto`s, in order, so each way of choosing
// that many of a lambda's parameters, those not chosen spelt alike in both lists, gives readings; a lambda with a pack
// is left as it is.
std::vector<std::string> generic_lambda_readings(std::string_view name)
{
    constexpr std::size_t most_readings = 16;
    std::vector<std::string> readings{std::string(name)};
    for (std::size_t at = name.find("{lambda("); at != name.npos; at = name.find("{lambda(", at + 1)) {
        const std::optional<bracketed_list> signature = read_bracketed_list(name, at + 7);
        if (!signature)
            break;
        const std::size_t hash = signature->end;
        const std::size_t close = name.find('}', hash);
        const std::string_view member = close == name.npos ? std::string_view() : name.substr(close + 1);
        if (char_at(name, hash) != '#' || !member.starts_with("::operator()<"))
            continue;
        const std::optional<bracketed_list> arguments = read_bracketed_list(name, close + 13);
        if (!arguments || arguments->items.empty() || char_at(name, arguments->end) != '(')
            continue;
        const std::optional<bracketed_list> declared = read_bracketed_list(name, arguments->end);
        const std::span<const std::string_view> written = signature->items;
        if (!declared || declared->items.size() != written.size() || arguments->items.size() > written.size() ||
            std::ranges::any_of(written, [](std::string_view parameter) { return parameter.ends_with("..."); }))
            continue;

        // Each choice of parameters as a mask, in increasing order, and within it each reading of each parameter.
        std::vector<std::pair<std::string, std::string>> spellings;
        const std::size_t count = written.size(), autos = arguments->items.size();
        for (unsigned mask = 0; mask < (1u << count) && count < 8; ++mask) {
            if (static_cast<std::size_t>(std::popcount(mask)) != autos)
                continue;
            std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> partial{{}};
            std::size_t argument = 0;
            for (std::size_t index = 0; index < count && !partial.empty(); ++index) {
                const std::string_view as_declared = declared->items[index];
                std::vector<parameter_reading> choices;
                if (!(mask & (1u << index))) {
                    if (as_declared == written[index] && written[index].find("auto:") == written[index].npos)
                        choices.push_back({std::string(as_declared), std::string(as_declared)});
                } else {
                    const int number = static_cast<int>(++argument);
                    choices = auto_parameter_readings(written[index], as_declared, arguments->items[argument - 1],
                                                      number);
                }
                std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> longer;
                for (const auto& [in_class, in_operator] : partial)
                    for (const parameter_reading& choice : choices) {
                        if (longer.size() >= most_readings)
                            break;
                        longer.push_back({in_class, in_operator});
                        longer.back().first.push_back(choice.in_class);
                        longer.back().second.push_back(choice.in_operator);
                    }
                partial = std::move(longer);
            }
            for (const auto& [in_class, in_operator] : partial)
                spellings.emplace_back("(" + join_texts(in_class, ", ") + ")", "(" + join_texts(in_operator, ", ") + ")");
        }
        std::vector<std::string> more;
        for (const std::string& reading : readings)
            for (const auto& [in_class, in_operator] : spellings) {
                if (readings.size() + more.size() >= most_readings)
                    break;
                // The readings so far differ from `name` only inside the lambdas before this one.
                const std::size_t shift = reading.size() - name.size();
                more.push_back(reading.substr(0, at + 7 + shift) + in_class +
                               reading.substr(hash + shift, arguments->end - hash) + in_operator +
                               reading.substr(declared->end + shift));
            }
        std::ranges::move(more, std::back_inserter(readings));
    }
    readings.erase(readings.begin());
    return readings;
}

// Where the scope that a function's parameter list opens ends, when the list at `open` is that of a function that
// holds a local entity: just after the "::" that follows the list and the function's qualifiers, as in
// "f(int) const::{lambda()#1}"; none when the list is no such function's.
std::optional<std::size_t> after_function_scope(std::string_view name, std::size_t open)
{
    int depth = 0;
    std::size_t at = open;
    for (; at < name.size(); ++at) {
        const char c = name[at];
        if (c == '<' || c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']' || c == '}') && --depth == 0)
            break;
    }
    if (at == name.size())
        return std::nullopt;
    std::string_view rest = name.substr(at + 1);
    for (bool more = true; more;) {
        const std::size_t blanks = rest.find_first_not_of(' ');
        rest.remove_prefix(blanks == rest.npos ? rest.size() : blanks);
        more = false;
        for (const std::string_view qualifier : {"const", "volatile", "&&", "&"})
            if (rest.starts_with(qualifier) &&
                (qualifier[0] == '&' || !is_name_char(char_at(rest, qualifier.size())))) {
                rest.remove_prefix(qualifier.size());
                more = true;
                break;
            }
    }
    if (!rest.starts_with("::"))
        return std::nullopt;
    return name.size() - rest.size() + 2;
}

// Where the name proper begins in a C++ name typed with return types, as another demangler writes those of function
// templates and of the functions that hold a local entity, all of them before the name: "int ns::probe<int>()" and
// "auto int f<int>(int)::'lambda'(auto)::operator()<int>(auto) const". The return types end at the last blank outside
// brackets before the name's first parameter list, or its operator's name, where the parameter lists of functions
// that hold a local entity, in a return type or in the name, are passed over ("f(int)::{lambda()#1}& pass<...>(...)");
// 0 when there are none, as when the name is a special one ("vtable for ...") or a function returns a pointer to a
// function, whose name lies inside.
std::size_t after_return_types(std::string_view name)
{
    constexpr std::string_view anonymous = "(anonymous namespace)";
    std::size_t after_blank = 0;
    int depth = 0;
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = name[at];
        if (depth == 0 && c == '(' && name.substr(at).starts_with(anonymous)) {
            at += anonymous.size() - 1;
        } else if (c == '<' || c == '(' || c == '[' || c == '{') {
            if (depth == 0 && c == '(') {
                const std::optional<std::size_t> scope_end = after_function_scope(name, at);
                if (!scope_end)
                    break;
                at = *scope_end - 1;
                continue;
            }
            ++depth;
        } else if (c == '>' || c == ')' || c == ']' || c == '}') {
            if (--depth < 0)
                return 0;
        } else if (depth == 0 && c == ' ' && at > 0 && !is_space(name[at - 1]) && name[at - 1] != ':' &&
                   name[at - 1] != ',') {
            // A blank between a type and the name, which the type's declarators may end: "char *ns::text".
            std::size_t start = at + 1;
            while (start < name.size() && (name[start] == '*' || name[start] == '&' || name[start] == ' '))
                ++start;
            if (start < name.size() && (is_name_char(name[start]) || name.substr(start).starts_with(anonymous)))
                after_blank = start;
        } else if (depth == 0 && c == 'o' && (at == 0 || !is_name_char(name[at - 1])) &&
                   name.substr(at).starts_with("operator") && !is_name_char(char_at(name, at + 8))) {
            break;
        }
    }
    if (after_blank == 0)
        return 0;
    const std::string_view types = trim_whitespace(name.substr(0, after_blank));
    if (types.empty() || types.ends_with(" for") || types.ends_with(" to") || types == "for" || types == "to")
        return 0;
    return after_blank;
}

lookup_name lookup_form_of_respelt(std::string_view name, language_number language)
{
    if (language == language_number::ada)
        return {.name = ada_name_for_lookup(name)};
    lookup_name form{.name = demangle_for_lookup(name, language)};
    // A function template's linkage name holds its return type, which a name that the grammar cannot read, as the
    // scope of a local class among its arguments, would keep: the demangled name is taken without it.
    if (language == language_number::cplus && name.starts_with("_Z"))
        if (std::optional<std::string> bare = demangle_name(name, demangle_params | demangle_ansi | demangle_return_drop);
            bare && *bare != form.name) {
            cp_drop_parameter_qualifiers(*bare);
            form.name = std::move(*bare);
        }
    // The tags of an ABI and the keywords of class types may be left out of a C++ name, and the grammar reads neither.
    // The scopes of default arguments it reads, and a name that writes them answers only to a function with them.
    if (language == language_number::cplus && may_hold_optional_words(form.name))
        form.name = without_optional_words(form.name, true);
    const auto note = [&](std::string_view looked_up) { form.looked_up.emplace_back(looked_up); };
    if (auto canonical = cp_canonicalize_string_no_typedefs(form.name, note)) {
        const std::string written = form.name;
        form.name = std::move(*canonical);
        form.add_spelling(cp_canonicalize_string(written).value_or(written));
        if (holds_abbreviating_typedef(written))
            if (auto expanded = cp_canonicalize_string_no_typedefs(written, nullptr, typedef_names::all))
                form.add_spelling(std::move(*expanded));
    } else if (language == language_number::cplus && !cp_parses_as_name(form.name)) {
        // A name that the grammar cannot read whole may have a scope that it reads, and where that scope is no class
        // that lookup finds, as a lambda's is not, only its spelling leads to the member.
        if (std::optional<qualified_name> method = split_at_last_scope(form.name))
            if (auto scope = cp_canonicalize_string_no_typedefs(method->scope, note))
                form.name = *scope + "::" + std::string(method->member);
    } else if (language == language_number::cplus && holds_abbreviating_typedef(form.name)) {
        if (auto expanded = cp_canonicalize_string_no_typedefs(form.name, nullptr, typedef_names::all))
            form.add_spelling(std::move(*expanded));
    }
    // A demangled name, as a minimal symbol's or a function's that is named by its linkage name, may spell some
    // qualifiers in another order than the canonical one, whatever the language of the lookup.
    std::vector<std::string> demangled = cp_demangled_qualifier_orders(form.name);
    for (const std::string& spelling : form.other_spellings)
        std::ranges::move(cp_demangled_qualifier_orders(spelling), std::back_inserter(demangled));
    for (std::string& spelling : demangled)
        form.add_spelling(std::move(spelling));
    return form;
}

lookup_name lookup_form(std::string_view typed_name, language_number language)
{
    if (language != language_number::cplus)
        return lookup_form_of_respelt(typed_name, language);
    // White space other than blanks, as a tab typed after a class key, reads as a blank.
    std::string blanked;
    if (typed_name.find_first_of("\t\n\v\f\r") != typed_name.npos) {
        blanked = typed_name;
        std::ranges::replace_if(blanked, [](char c) { return is_space(c); }, ' ');
        typed_name = blanked;
    }
    typed_name.remove_prefix(after_return_types(typed_name));
    std::string respelt;
    const bool quoted = typed_name.find('\'') != typed_name.npos;
    if (quoted)
        respelt = with_unnamed_classes_numbered(typed_name);
    if (find_auto_word(typed_name) != typed_name.npos)
        respelt = with_auto_parameters_deduced(respelt.empty() ? typed_name : std::string_view(respelt));
    const std::string_view name = respelt.empty() ? typed_name : respelt;
    lookup_name form = lookup_form_of_respelt(name, language);
    if (quoted && name.find("{lambda(") != name.npos)
        for (const std::string& generic : generic_lambda_readings(name)) {
            lookup_name other = lookup_form_of_respelt(generic, language);
            form.add_spelling(std::move(other.name));
            for (std::string& spelling : other.other_spellings)
                form.add_spelling(std::move(spelling));
        }
    return form;
}

// A constructor's name without the template arguments of the constructor itself: "Heir::Heir(int*, bool)" for
// "Heir::Heir<int>(int*, bool)"; none for a name of anything else, or arguments that the parameters do not name.
std::optional<std::string> constructor_without_template_arguments(std::string_view name)
{
    const std::optional<qualified_name> method = split_at_last_scope(name);
    if (!method)
        return std::nullopt;
    std::string_view class_name = method->scope;
    if (const std::optional<qualified_name> outer = split_at_last_scope(class_name))
        class_name = outer->member;
    class_name = class_name.substr(0, class_name.find('<'));
    const std::string_view member = method->member;
    if (class_name.empty() || !member.starts_with(class_name) || char_at(member, class_name.size()) != '<')
        return std::nullopt;
    const std::optional<bracketed_list> arguments = read_bracketed_list(member, class_name.size());
    if (!arguments || char_at(member, arguments->end) != '(')
        return std::nullopt;
    // The arguments are deduced from the parameters, which so name each of them.
    const std::string_view parameters = member.substr(arguments->end);
    for (std::string_view argument : arguments->items) {
        bool named = false;
        for (std::size_t at = parameters.find(argument); !named && at != parameters.npos;
             at = parameters.find(argument, at + 1))
            named = !argument.empty() && !is_name_char(parameters[at - 1]) &&
                    !is_name_char(char_at(parameters, at + argument.size()));
        if (!named)
            return std::nullopt;
    }
    return std::string(name.substr(0, name.size() - member.size())) + std::string(class_name) +
           std::string(member.substr(arguments->end));
}

// Offers the units that a lookup of the name without a frame would read had no unit been read, in that order.
void visit_units_a_lookup_reads(std::string_view name, function_ref<void(const symtab*)> visit)
{
    for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
        for (objfile* file : current_objfiles())
            if (const lazy_symbol_ops* lazy = file->lazy_symbols();
                lazy && lazy->visit_units_a_lookup_reads(file, index, name, VAR_DOMAIN, visit))
                return;
}

class location_search {
public:
    location_search(const location_context& context, std::span<symtab* const> files) : context_(context), files_(files)
    {}

    function_matches result;

    void add_symbols_for_names(std::span<const std::string> names, program_space* only)
    {
        for (const std::string& name : names) {
            search_symtabs(name, VAR_DOMAIN, only, true, [&](symbol* sym) {
                if (sym->aclass == LOC_BLOCK || context_.list_mode)
                    result.symbols.push_back(sym);
            });
            if (files_.empty())
                for_each_program_space(only, [&] { add_minimal_symbols(name); });
        }
    }

    // A first search of a name reads some units before it reads the others: those that looking for the name's
    // typedefs needs, then for a qualified name those that have its scope. Their functions come first, in that order,
    // whatever was read before.
    void lead_with_units_read_first(std::span<const std::string> looked_up, std::string_view name)
    {
        std::vector<const symtab*>& units = result.leading_units;
        auto note = [&](const symtab* table) {
            if (const symtab* unit = unit_of(table); std::ranges::find(units, unit) == units.end())
                units.push_back(unit);
        };
        for (const std::string& looked_up_name : looked_up)
            visit_units_a_lookup_reads(looked_up_name, note);
        if (std::optional<qualified_name> method = split_at_last_scope(name); method && files_.empty())
            for_each_program_space(nullptr, [&] {
                for (objfile* file : current_objfiles())
                    visit_units_a_search_reads(file, method->scope, note);
            });
    }

    // What another spelling of the name found, less what was found already.
    void take_new(function_matches found)
    {
        for (symbol* sym : found.symbols)
            if (std::ranges::find(result.symbols, sym) == result.symbols.end())
                result.symbols.push_back(sym);
        for (const minsym_and_objfile& match : found.minimal_symbols)
            if (std::ranges::none_of(result.minimal_symbols,
                                     [&](const minsym_and_objfile& had) { return had.minsym == match.minsym; }))
                result.minimal_symbols.push_back(match);
    }

    // A function whose stored name spells its parameters with typedefs, as a name from the DIEs may, answers to a
    // name that has what they name in their place: of the functions of its name without parameters, those whose own
    // names, with their typedefs replaced, answer to it.
    void add_functions_spelt_with_typedefs(std::string_view name)
    {
        std::optional<std::string> bare = cp_name_without_own_params(name);
        if (!bare || *bare == name)
            return;
        search_symtabs(*bare, VAR_DOMAIN, nullptr, true, [&](symbol* sym) {
            const char* stored = symbol_search_name(sym);
            if (sym->aclass != LOC_BLOCK || std::ranges::find(result.symbols, sym) != result.symbols.end())
                return;
            std::optional<std::string> replaced = cp_canonicalize_string_no_typedefs(
                may_hold_optional_words(stored) ? without_optional_words(stored) : std::string(stored), nullptr,
                typedef_names::all);
            if (replaced && compare_names_ignoring_space(*replaced, name) == 0)
                result.symbols.push_back(sym);
        });
    }

    // A C++ function whose name has no parameter list of its own, as one of C linkage, a unit's static constructor or
    // one whose parameters its DIEs would spell falsely, is listed with the parameter list of its type, and answers to
    // that name too, however the list is spelt ("f(void)", "f()"): of the functions of the name without parameters,
    // those whose type's parameters read as the name's.
    void add_functions_listed_with_parameters(std::string_view name)
    {
        const std::optional<std::string_view> bare = cp_text_without_own_params(name);
        if (!bare || trim_whitespace(*bare).empty())
            return;
        const std::string wanted = parameter_list_spelling(name.substr(bare->size()));
        search_symtabs(trim_whitespace(*bare), VAR_DOMAIN, nullptr, true, [&](symbol* sym) {
            if (sym->aclass != LOC_BLOCK || symbol_language(sym) != language_number::cplus ||
                cp_text_without_own_params(symbol_search_name(sym)) ||
                std::ranges::find(result.symbols, sym) != result.symbols.end())
                return;
            type* function = check_typedef(sym->type);
            if (function->code() != TYPE_CODE_FUNC && function->code() != TYPE_CODE_METHOD)
                return;
            mem_file listed;
            c_type_print_args(function, listed, true, language_number::cplus);
            if (compare_names_ignoring_space(parameter_list_spelling(listed.text()), wanted) == 0)
                result.symbols.push_back(sym);
        });
    }

    void add_plain_functions(std::string_view name)
    {
        std::string_view selector = name;
        std::vector<std::string> names = find_imps(selector);
        if (names.empty())
            names.emplace_back(name);
        add_symbols_for_names(names, nullptr);
    }

    // Whether a method that the classes declare was found under none of its names: one that only declares, with no
    // definition anywhere, or whose name the class spells from its declaration's types, which keep no rvalue
    // reference, and so misses the function that its definition names.
    bool add_methods(const qualified_name& name)
    {
        bool missed = false;
        std::vector<symbol*> classes = lookup_prefix_sym(name.scope);
        for (auto first = classes.begin(); first != classes.end();) {
            program_space* pspace = program_space_of(*first);
            std::vector<type*> types;
            for (; first != classes.end() && program_space_of(*first) == pspace; ++first)
                types.push_back((*first)->type);
            set_current_program_space(pspace);
            for (const std::string& physname : find_method_physnames(std::move(types), name.member)) {
                const std::size_t had = result.symbols.size() + result.minimal_symbols.size();
                add_symbols_for_names(std::span(&physname, 1), pspace);
                missed = missed || result.symbols.size() + result.minimal_symbols.size() == had;
            }
        }
        return missed;
    }

    // The functions of the name found as those of no class are, less what was found already.
    void add_further_plain_functions(std::string_view name)
    {
        function_matches found;
        std::swap(found, result);
        add_plain_functions(name);
        std::swap(found, result);
        take_new(std::move(found));
    }

private:
    using symbol_visitor = function_ref<void(symbol*)>;

    void search_file_scope(const symtab* table, std::string_view name, symbol_domain domain, symbol_visitor visit) const
    {
        context_.language->la_iterate_over_symbols(table->blockvector->static_block(), name, domain, [&](symbol* sym) {
            visit(sym);
            return true;
        });
    }

    // The names of the units not yet read have no parameter lists.
    std::string unread_unit_form(std::string_view name) const
    {
        return partial_search_name(name, context_.language->la_number);
    }

    symbol_name_compare comparison_for(std::string_view name) const
    {
        auto choose_comparison = context_.language->la_symbol_name_compare;
        return choose_comparison ? choose_comparison(name) : nullptr;
    }

    // A parameter list as the canonical spelling of a function of that list writes it; as it stands where it has none.
    // The function's own name may be none that the grammar reads ("_GLOBAL__sub_I_f.cpp"), so a stand-in takes its
    // place, and a list that cannot be spelt is no fault of the name the user typed: nothing is said of it.
    static std::string parameter_list_spelling(std::string_view parameters)
    {
        constexpr std::string_view stand_in = "f";
        std::string function = std::string(stand_in).append(parameters);
        std::string spelt = cp_canonical_spelling(function).changed.value_or(function);
        return spelt.starts_with(stand_in) ? spelt.substr(stand_in.size()) : function.substr(stand_in.size());
    }

    static bool answers(symbol_name_compare compare, const char* search_name, std::string_view name)
    {
        return compare ? compare(search_name, name) == 0 : search_name_answers_to(search_name, name);
    }

    // The copies of the function that were inlined into the functions of the table's unit.
    void search_inlined_copies(const symtab* table, std::string_view name, symbol_visitor visit) const
    {
        const symbol_name_compare compare = comparison_for(name);
        if (compare) {
            for (const block* b : table->blockvector->blocks)
                if (block_is_inlined(b) && compare(symbol_search_name(b->function), name) == 0)
                    visit(b->function);
            return;
        }
        // Only the copies whose names begin as the name does can answer to it.
        if (!inlined_key_ || inlined_key_->first != name)
            inlined_key_.emplace(std::string(name), inlined_function_key(name));
        for_each_inlined_function_with_key(table->blockvector, table->objfile->objfile_obstack, inlined_key_->second,
                                           [&](symbol* function) {
                                               if (search_name_answers_to(symbol_search_name(function), name))
                                                   visit(function);
                                           });
    }

    // The units that search_objfile would read first of all.
    void visit_units_a_search_reads(objfile* file, std::string_view name, function_ref<void(const symtab*)> visit) const
    {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        if (!lazy)
            return;
        if (const symbol_name_compare compare = comparison_for(name)) {
            auto matches = [&](const char* search_name) { return answers(compare, search_name, name); };
            const name_matcher match = matches;
            lazy->visit_units_a_search_reads(file, &match, {}, ALL_DOMAIN, visit);
        } else {
            lazy->visit_units_a_search_reads(file, nullptr, unread_unit_form(name), ALL_DOMAIN, visit);
        }
    }

    void search_objfile(objfile* file, std::string_view name, std::string_view unread_name, symbol_domain domain,
                        bool include_inlined, symbol_visitor visit) const
    {
        if (const lazy_symbol_ops* lazy = file->lazy_symbols()) {
            if (const symbol_name_compare compare = comparison_for(name))
                lazy->expand_matching(
                    file, nullptr, [&](const char* search_name) { return answers(compare, search_name, name); },
                    ALL_DOMAIN);
            else
                lazy->expand_answering(file, unread_name, ALL_DOMAIN);
        }

        for (const symtab* table : file->all_primary_symtabs()) {
            search_file_scope(table, name, domain, visit);
            if (include_inlined)
                search_inlined_copies(table, name, visit);
        }
    }

    void search_symtabs(std::string_view name, symbol_domain domain, program_space* only, bool include_inlined,
                        symbol_visitor visit) const
    {
        const std::string unread_name = files_.empty() ? unread_unit_form(name) : std::string();
        for_each_program_space(only, [&] {
            if (files_.empty())
                for (objfile* file : current_objfiles())
                    search_objfile(file, name, unread_name, domain, include_inlined, visit);
            // A file stands for the units that it is part of, whose blocks its table shares.
            for (const symtab* table : files_)
                if (table->objfile->pspace == current_program_space) {
                    search_file_scope(table, name, domain, visit);
                    if (include_inlined)
                        search_inlined_copies(table, name, visit);
                }
        });
    }

    void add_minimal_symbols(std::string_view name)
    {
        // The search of the symbols has read names all over the files; this reads their linker names, and needs
        // few of them again.
        release_mapped_object_file_pages();
        const scoped_minimal_names_read_once read_once;
        std::vector<minsym_and_objfile> found;
        for (objfile* file : current_objfiles())
            iterate_over_minimal_symbols(file, name, [&](minimal_symbol* sym) {
                bool is_code = !sym->is_data() && sym->kind != minsym_got_plt_slot;
                if (is_code || context_.list_mode || function_descriptor_target(file, sym))
                    found.push_back({sym, file});
            });
        if (found.empty())
            return;
        int best = minsym_preference_class(std::ranges::min(found, {}, minsym_preference_class));
        for (const minsym_and_objfile& match : found)
            if (minsym_preference_class(match) == best)
                result.minimal_symbols.push_back(match);
    }

    std::vector<symbol*> lookup_prefix_sym(std::string_view name) const
    {
        std::vector<symbol*> classes;
        for (symbol_domain domain : {STRUCT_DOMAIN, VAR_DOMAIN})
            search_symtabs(name, domain, nullptr, false, [&](symbol* sym) {
                if (sym->aclass == LOC_TYPEDEF)
                    classes.push_back(sym);
            });
        // A namespace has no methods; its functions are found by their qualified names.
        std::erase_if(classes, [](const symbol* sym) {
            set_current_program_space(program_space_of(sym));
            return !check_typedef(sym->type)->is_struct_or_union();
        });
        sort_symbols_by_space(classes);
        return classes;
    }

    const location_context& context_;
    std::span<symtab* const> files_;
    mutable std::optional<std::pair<std::string, std::size_t>> inlined_key_; // the last name searched, and its key
};

symbol* function_of_selected_frame()
{
    // Asking may select a frame, and so a language.
    scoped_restore_current_language keep_language;
    const block* scope = get_selected_block();
    return scope ? block_containing_function(scope) : nullptr;
}

} // namespace

program_space* program_space_of(const symbol* sym)
{
    return sym->symtab->objfile->pspace;
}

namespace {

// The symtabs that `walk` offers in every program space, each once.
std::vector<symtab*> collect_symtabs(function_ref<void(symtab_visitor)> walk)
{
    std::vector<symtab*> tables;
    std::unordered_set<const symtab*> seen;
    for_each_program_space(nullptr, [&] {
        walk([&](symtab* table) {
            if (seen.insert(table).second)
                tables.push_back(table);
            return false;
        });
    });
    // The search offers the symtabs already read before those that it reads; they come as the first search of the
    // file, which reads them all, would offer them.
    sort_symtabs_in_unit_order(tables);
    return tables;
}

} // namespace

std::vector<symtab*> collect_symtabs_for_file(std::string_view filename)
{
    return collect_symtabs([&](symtab_visitor visit) { iterate_over_symtabs(filename, visit); });
}

std::vector<symtab*> collect_read_symtabs_for_file(std::string_view filename)
{
    return collect_symtabs([&](symtab_visitor visit) { iterate_over_read_symtabs(filename, visit); });
}

void read_units_of_files_in_every_space(std::span<const std::string_view> filenames,
                                        function_ref<bool(const char*)> may_hold)
{
    for_each_program_space(nullptr, [&] { read_units_of_files(filenames, may_hold); });
}

function_matches find_location_symbols(const location_context& context, std::span<symtab* const> files,
                                       std::string_view typed_name)
{
    set_current_program_space(context.pspace);
    lookup_name form = lookup_form(typed_name, context.language->la_number);
    location_search search(context, files);
    search.lead_with_units_read_first(form.looked_up, form.name);
    const auto search_spelling = [&](const std::string& name) {
        function_matches found;
        std::swap(found, search.result);
        set_current_program_space(context.pspace);
        bool missed = false;
        if (std::optional<qualified_name> method = split_at_last_scope(name))
            missed = search.add_methods(*method);
        if (search.result.empty())
            search.add_plain_functions(name);
        else if (missed)
            search.add_further_plain_functions(name);
        std::swap(found, search.result);
        search.take_new(std::move(found));
    };
    search_spelling(form.name);
    for (const std::string& spelling : form.other_spellings)
        search_spelling(spelling);
    if (search.result.empty() && context.language->la_number == language_number::cplus) {
        search.add_functions_spelt_with_typedefs(form.name);
        // The demangler names an inherited constructor template without its arguments, which the source gives it.
        if (search.result.empty())
            if (std::optional<std::string> bare = constructor_without_template_arguments(form.name))
                search_spelling(*bare);
    }
    // Whatever the language of the lookup: a unit of C may call a C++ function of C linkage.
    if (search.result.empty())
        search.add_functions_listed_with_parameters(form.name);
    return std::move(search.result);
}

namespace {

bool equal_ignoring_white_space(std::string_view a, std::string_view b)
{
    const auto visible = [](char c) { return !is_space(c); };
    return std::ranges::equal(a | std::views::filter(visible), b | std::views::filter(visible));
}

} // namespace

bool location_finds_stored_name(std::string_view name, const language_record& language)
{
    const language_number number = language.la_number;
    if ((number != language_number::c && number != language_number::cplus) || language.la_symbol_name_compare)
        return false;
    // What the lookup would spell otherwise: a linkage name, a method of Objective-C, unnamed classes and `auto`
    // parameters, return types and white space other than blanks.
    if (name.empty() || name.starts_with("_Z") || name.starts_with("-[") || name.starts_with("+[") ||
        name.find_first_of("'\t\n\v\f\r") != name.npos || find_auto_word(name) != name.npos ||
        after_return_types(name) != 0)
        return false;
    // The lookup finds the methods of Objective-C whose selector the name is, whatever the language.
    if (std::string_view selector = name; !find_imps(selector).empty())
        return false;
    if (number == language_number::c)
        return true;
    // The lookup leaves out the words that a name may leave out, as the comparison of names passes over them.
    std::string without_words;
    if (may_hold_optional_words(name))
        name = without_words = without_optional_words(name, true);
    // A member without a parameter list answers for all the overloads of its class's method.
    if (const std::optional<qualified_name> method = split_at_last_scope(name);
        method && method->member.find('(') == std::string_view::npos)
        return false;
    // The canonical spelling may differ in its blanks alone, as "decltype (nullptr)" does; names are compared
    // without them.
    const std::optional<std::string> canonical = cp_canonical_spelling(name).changed;
    return !canonical || equal_ignoring_white_space(*canonical, name);
}

function_matches find_symbols_for_names(const location_context& context, std::span<const std::string> names)
{
    location_search search(context, {});
    search.add_symbols_for_names(names, nullptr);
    return std::move(search.result);
}

std::vector<label_match> find_location_labels(const location_context& context, std::span<symbol* const> functions,
                                              std::string_view name)
{
    std::vector<label_match> labels;
    auto search = [&](symbol* function) {
        if (!function || function->aclass != LOC_BLOCK)
            return;
        set_current_program_space(program_space_of(function));
        if (symbol* label = lookup_symbol(name, function->function_block, LABEL_DOMAIN).sym)
            labels.push_back({label, function});
    };
    set_current_program_space(context.pspace);
    if (functions.empty())
        search(function_of_selected_frame());
    std::ranges::for_each(functions, search);
    return labels;
}

void sort_matches(function_matches& matches)
{
    sort_symbols_by_space(matches.symbols, matches.leading_units);
    std::ranges::stable_sort(matches.minimal_symbols, {}, [](const minsym_and_objfile& match) {
        return std::pair(objfile_order(match.objfile), match.minsym - match.objfile->msymbols.data());
    });
}

} // namespace kiv
