// The grammar of Itanium mangled names, as a recursive descent: names first, then types, then expressions.
#include "utility/demangle/itanium_parser.h"

#include "utility/ascii.h"
#include "utility/demangle/nesting.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kiv {
namespace {

using node = itanium_parser::node;
using kind = component_kind;

constexpr std::size_t letter_count = 26;

node without_this_qualifiers(node name)
{
    while (is_this_qualifier(name->kind))
        name = name->left;
    return name;
}

// Function templates mangle their return type, except those that are declared without one. A function local to
// another is judged by its own name.
bool has_return_type(node name)
{
    name = without_this_qualifiers(name);
    while (name->kind == kind::local_name)
        name = without_this_qualifiers(name->right);
    if (name->kind != kind::template_id)
        return false;
    name = name->left;
    while (name->kind == kind::qualified_name || name->kind == kind::local_name || name->kind == kind::abi_tag)
        name = name->kind == kind::abi_tag ? name->left : name->right;
    return name->kind != kind::constructor && name->kind != kind::destructor && name->kind != kind::cast;
}

// A substitution that stands for a template parameter means the parameter of the template where it is used, even
// where the parameter was first written in a conversion operator's type, and stands there for the operator's own
// argument: "cv6ResultIT_EIiE" and then "RS2_" in a later signature is that signature's T&. Only where such
// parameters are being read is it the same parameter.
bool is_bound_parameter(node candidate)
{
    return candidate->kind == kind::template_parameter && candidate->right;
}

// With its & or && and what it may throw.
bool is_function_type(node type)
{
    while (is_reference_this(type->kind) || is_exception_spec(type->kind))
        type = type->left;
    return type->kind == kind::function_type;
}

bool names_anonymous_namespace(std::string_view text)
{
    return text.size() >= 10 && text.starts_with("_GLOBAL_") && (text[8] == '.' || text[8] == '_' || text[8] == '$') &&
           text[9] == 'N';
}

// Builds a list whose cells are linked through their right subtrees.
class list_builder {
public:
    bool append(node cell)
    {
        if (!cell)
            return false;
        *tail_ = cell;
        tail_ = &cell->right;
        return true;
    }
    node head() const { return head_; }

private:
    node head_ = nullptr;
    node* tail_ = &head_;
};

} // namespace

// Reading characters.

char itanium_parser::next()
{
    const char c = *at_;
    if (at_ != end_)
        ++at_;
    return c;
}

std::string_view itanium_parser::take(std::size_t count)
{
    const std::string_view taken(at_, std::min(count, left()));
    at_ += taken.size();
    return taken;
}

bool itanium_parser::accept(char c)
{
    if (*at_ != c || at_ == end_)
        return false;
    ++at_;
    return true;
}

bool itanium_parser::accept(std::string_view text)
{
    if (!rest().starts_with(text))
        return false;
    at_ += text.size();
    return true;
}

// Negative after "n"; callers that want a count reject a negative one. A number too large for 32 bits would wrap
// into another, smaller one, and so name something else: it makes the whole name one that is refused. The NUL after
// the input ends the digits.
int itanium_parser::number()
{
    const bool negative = accept('n');
    std::int64_t result = 0;
    const char* digit = at_;
    for (; is_digit(*digit); ++digit) {
        result = result * 10 + (*digit - '0');
        if (result > INT32_MAX) {
            number_too_large_ = true;
            result = 0;
        }
    }
    at_ = digit;
    return static_cast<int>(negative ? -result : result);
}

// "_" is 0, and "N_" is N + 1.
std::optional<int> itanium_parser::compact_number()
{
    if (accept('_'))
        return 0;
    if (peek() == 'n')
        return std::nullopt;
    const int n = number();
    if (n < 0 || n >= INT32_MAX - 1 || !accept('_'))
        return std::nullopt;
    return n + 1;
}

// Making components.

node itanium_parser::make(component_kind made, node left, node right, int number)
{
    if (next_component_ == components_end_)
        return nullptr;
    node result = next_component_++;
    *result = {.kind = made, .number = number, .left = left, .right = right};
    return result;
}

node itanium_parser::wrap(component_kind made, node left, int number)
{
    return left ? make(made, left, nullptr, number) : nullptr;
}

node itanium_parser::join(component_kind made, node left, node right)
{
    return left && right ? make(made, left, right) : nullptr;
}

inline node itanium_parser::make_text(std::string_view text, component_kind made)
{
    if (text.size() >= 5 && (text[0] == 'c' || text[0] == 'v' || text[0] == 'r') &&
        (text.starts_with("const") || text.starts_with("volatile") || text.starts_with("restrict")))
        spells_qualifier_ = true;
    node result = text.empty() ? nullptr : make(made, nullptr, nullptr, static_cast<int>(text.size()));
    if (result)
        result->characters = text.data();
    return result;
}

node itanium_parser::make_builtin(std::size_t row)
{
    node result = make(kind::builtin_type);
    if (result)
        result->builtin = &builtin_type_table()[row];
    return result;
}

// Makes a component available to later substitutions.
node itanium_parser::remember(node candidate)
{
    if (!candidate || substitutions_used_ == substitutions_.size())
        return nullptr;
    return substitutions_[substitutions_used_++] = candidate;
}

// Whole names.

node itanium_parser::mangled_name(bool top_level)
{
    if ((!accept('_') && top_level) || !accept('Z'))
        return nullptr;
    node result = encoding(top_level);
    if (top_level)
        unbind_forward_references();
    if (top_level && (options_ & demangle_params))
        while (result && peek() == '.' && (is_lower(peek(1)) || peek(1) == '_' || is_digit(peek(1))))
            result = clone_suffix(result);
    return result;
}

// "_GLOBAL_", a separator, 'I' or 'D' and '_', which the caller has checked; then what they are keyed to.
node itanium_parser::global_constructor_or_destructor()
{
    const kind made = take(11)[9] == 'I' ? kind::global_constructors : kind::global_destructors;
    node key = accept("_Z") ? encoding(false) : make_text(rest());
    at_ = end_;
    return wrap(made, key);
}

node itanium_parser::clone_suffix(node cloned)
{
    const auto is_word = [](char c) { return is_lower(c) || c == '_'; };
    std::size_t length = 0;
    if (is_word(peek(1)))
        for (length = 2; is_word(peek(length));)
            ++length;
    while (peek(length) == '.' && is_digit(peek(length + 1)))
        for (length += 2; is_digit(peek(length));)
            ++length;
    return join(kind::clone, cloned, make_text(take(length)));
}

node itanium_parser::encoding(bool top_level)
{
    const nesting_level level(depth_);
    if (level.too_deep())
        return nullptr;
    if (peek() == 'G' || peek() == 'T')
        return special_name();

    node entity = name();
    if (!entity)
        return nullptr;
    if (top_level && !(options_ & demangle_params)) {
        entity = without_this_qualifiers(entity);
        if (entity->kind == kind::local_name)
            entity->right = without_this_qualifiers(entity->right);
        return entity;
    }
    node base = std::exchange(inherited_base_, nullptr);
    // A variable has no type after its name; a clone's suffix may follow it, as it may follow a function.
    if (at_end() || peek() == 'E' || (top_level && peek() == '.'))
        return entity;
    node function = base ? inheriting_constructor(entity, base)
                         : join(kind::typed_name, entity, bare_function_type(has_return_type(entity)));
    if (function && entity == explicit_object_method_) {
        node first = function->right->right;
        if (!first || !first->left || !(first->left = wrap(kind::explicit_object_parameter, first->left)))
            return nullptr;
    }
    return function && accept('Q') ? join(kind::requires_clause, function, expression()) : function;
}

// An inheriting constructor that is no template takes the parameters of the base's constructor, which name the
// parameters of the base's template: "N5HeirCI24BaseIiEEPT_" is Heir::Heir(int*).
node itanium_parser::inheriting_constructor(node entity, node base)
{
    // The constructor's name that arguments of its own follow was no candidate for substitution: the compiler numbers
    // those of its parameters without it, "N2ns2THIiECI2NS_2TBIiEEIcEEPT_S4_" taking char* for S4_.
    const node constructor = without_this_qualifiers(entity);
    if (constructor->kind == kind::template_id) {
        const auto candidates = substitutions_.first(substitutions_used_);
        if (const auto name = std::ranges::find(candidates, constructor->left); name != candidates.end())
            drop_candidate(static_cast<std::size_t>(name - candidates.begin()));
    }
    // A constructor has no return type.
    if (base->kind != kind::template_id || constructor->kind == kind::template_id || forward_references_ ||
        forward_references_allowed_)
        return join(kind::typed_name, entity, bare_function_type(false));
    // Parameters that name a template's show the constructor to be a template and the arguments its own, where
    // the base's name in no scope might have taken them: then the base is no template, and its name was no
    // candidate for substitution either. Which it is shows only after the parameters.
    const auto candidates = substitutions_.first(substitutions_used_);
    const auto name =
        base->left->kind != kind::qualified_name ? std::ranges::find(candidates, base->left) : candidates.end();
    const auto slot = static_cast<std::size_t>(name - candidates.begin());
    if (name != candidates.end())
        unsettle(slot);
    forward_references_allowed_ = true;
    node function = bare_function_type(false);
    forward_references_allowed_ = false;
    if (name != candidates.end() && forward_references_)
        drop_candidate(slot);
    bind_forward_references(base->right);
    if (name != candidates.end() && !settle())
        return nullptr;
    return join(kind::typed_name, entity, function);
}

node itanium_parser::special_name()
{
    return next() == 'T' ? table_or_thunk() : guard_or_clone();
}

node itanium_parser::table_or_thunk()
{
    switch (next()) {
    case 'V': return wrap(kind::vtable, type());
    case 'T': return wrap(kind::vtt, type());
    case 'I': return wrap(kind::typeinfo, type());
    case 'S': return wrap(kind::typeinfo_name, type());
    case 'F': return wrap(kind::typeinfo_function, type());
    case 'J': return wrap(kind::java_class, type());
    case 'H': return wrap(kind::tls_init, name());
    case 'W': return wrap(kind::tls_wrapper, name());
    case 'A': return wrap(kind::template_parameter_object, template_argument());
    case 'h': return call_offset('h') ? wrap(kind::thunk, encoding(false)) : nullptr;
    case 'v': return call_offset('v') ? wrap(kind::virtual_thunk, encoding(false)) : nullptr;
    case 'c':
        return call_offset(next()) && call_offset(next()) ? wrap(kind::covariant_thunk, encoding(false)) : nullptr;
    case 'C': {
        node derived = type();
        if (number() < 0 || !accept('_'))
            return nullptr;
        return join(kind::construction_vtable, type(), derived);
    }
    default: return nullptr;
    }
}

node itanium_parser::guard_or_clone()
{
    switch (next()) {
    case 'V': return wrap(kind::guard_variable, name());
    case 'R': return reference_temporary();
    case 'A': return wrap(kind::hidden_alias, encoding(false));
    case 'T': {
        const kind made = next() == 'n' ? kind::nontransaction_clone : kind::transaction_clone;
        return wrap(made, encoding(false));
    }
    case 'r': return java_resource();
    default: return nullptr;
    }
}

// The name, and which of the temporaries that its initialiser binds to references: a number in base 36 and "_", or
// "_" alone for the first; once a plain decimal number.
node itanium_parser::reference_temporary()
{
    node bound = name();
    int index = 0;
    if (!accept('_')) {
        const char* const start = at_;
        while (is_digit(peek()) || is_upper(peek()))
            ++at_;
        if (accept('_')) {
            std::uint64_t value = 0;
            for (const char* digit = start; digit + 1 < at_; ++digit) {
                value = value * 36 + static_cast<std::uint64_t>(is_digit(*digit) ? *digit - '0' : *digit - 'A' + 10);
                if (value >= INT32_MAX)
                    return nullptr;
            }
            index = static_cast<int>(value) + 1;
        } else {
            at_ = start;
            index = number();
        }
    }
    return join(kind::reference_temporary, bound, make(kind::number, nullptr, nullptr, index));
}

// A thunk's adjustments are not shown.
bool itanium_parser::call_offset(char offset_kind)
{
    if (offset_kind != 'h' && offset_kind != 'v')
        return false;
    number();
    if (offset_kind == 'v') {
        if (!accept('_'))
            return false;
        number();
    }
    return accept('_');
}

node itanium_parser::java_resource()
{
    const int count = number();
    if (count <= 1 || !accept('_') || static_cast<std::size_t>(count - 1) > left())
        return nullptr;

    node result = nullptr;
    for (std::string_view text = take(static_cast<std::size_t>(count - 1)); !text.empty();) {
        node piece = nullptr;
        std::size_t length = 2;
        if (text[0] != '$') {
            length = std::min(text.find('$'), text.size());
            piece = make_text(text.substr(0, length));
        } else if (text.starts_with("$S") || text.starts_with("$_") || text.starts_with("$$")) {
            piece = make(kind::character, nullptr, nullptr, text[1] == 'S' ? '/' : text[1] == '_' ? '.' : '$');
        }
        result = result ? join(kind::compound_name, result, piece) : piece;
        if (!result)
            return nullptr;
        text.remove_prefix(length);
    }
    return wrap(kind::java_resource, result);
}

// Names.

node itanium_parser::name()
{
    const nesting_level level(depth_);
    if (level.too_deep())
        return nullptr;

    node result;
    switch (peek()) {
    case 'N': return nested_name();
    case 'Z': return local_name();
    case 'L':
    case 'U': return unqualified_name();
    case 'S': {
        if (!accept("St"))
            return maybe_instantiate(substitution(false));
        node scope = make_text("std");
        result = join(kind::qualified_name, scope, unqualified_name());
        break;
    }
    default: result = unqualified_name();
    }
    return peek() == 'I' ? instantiate(remember(result)) : result;
}

// "H" after the "N" marks a method whose object is its first parameter, which has no qualifiers of its own.
node itanium_parser::nested_name()
{
    next();
    const bool explicit_object = accept('H');
    node result = nullptr;
    node* slot = explicit_object ? &result : qualifiers(&result, true);
    if (slot && !explicit_object && (peek() == 'R' || peek() == 'O'))
        slot = reference_qualifier(slot);
    if (!slot || !(*slot = prefix()))
        return nullptr;
    // A conversion operator whose type ends the name has no arguments of its own.
    if (forward_references_ && at_ == conversion_end_ && (*slot)->kind == kind::qualified_name)
        bind_to_enclosing_template((*slot)->left);
    if (explicit_object)
        explicit_object_method_ = result;
    return followed_by(result, 'E');
}

node itanium_parser::prefix()
{
    node result = nullptr;
    while (peek() != 'E') {
        // The scope of a lambda in a member's initialiser adds nothing to the name.
        if (result && accept('M'))
            continue;
        const bool is_substitution = peek() == 'S';
        if (peek() == 'I')
            result = instantiate(result);
        else
            result = result ? join(kind::qualified_name, result, prefix_element()) : prefix_element();
        if (!result || (!is_substitution && peek() != 'E' && !remember(result)))
            return nullptr;
    }
    return result;
}

node itanium_parser::prefix_element()
{
    if (peek() == 'D' && (peek(1) == 'T' || peek(1) == 't'))
        return type();
    if (peek() == 'S')
        return substitution(true);
    return peek() == 'T' ? template_parameter() : unqualified_name();
}

node itanium_parser::local_name()
{
    next();
    node function = followed_by(encoding(false), 'E');
    if (!function)
        return nullptr;
    if (accept('s'))
        return discriminator() ? join(kind::local_name, function, make_text("string literal")) : nullptr;

    std::optional<int> default_argument;
    if (accept('d') && !(default_argument = compact_number()))
        return nullptr;
    node entity = name();
    if (!entity || (entity->kind != kind::lambda && entity->kind != kind::unnamed_type && !discriminator()))
        return nullptr;
    if (default_argument)
        entity = wrap(kind::default_argument, entity, *default_argument);
    return join(kind::local_name, function, entity);
}

// "_" and a digit, or "__", a number from 10 and "_". Either is optional.
bool itanium_parser::discriminator()
{
    if (!accept('_'))
        return true;
    if (!accept('_'))
        return is_digit(peek()) && number() >= 0;
    return is_digit(peek()) && number() >= 10 && accept('_');
}

node itanium_parser::unqualified_name()
{
    node name;
    if (is_digit(peek())) {
        name = source_name();
    } else if (is_lower(peek())) {
        name = operator_name();
        if (name && name->kind == kind::operator_name && name->op->code == "li")
            name = join(kind::unary, name, source_name());
    } else if (peek() == 'D' && peek(1) == 'C') {
        name = structured_binding();
    } else if (peek() == 'C' || peek() == 'D') {
        name = constructor_or_destructor();
    } else if (accept('L')) {
        name = source_name();
        if (name && peek() == 'B')
            name = abi_tags(name);
        return discriminator() ? name : nullptr;
    } else {
        name = accept('U') ? unnamed_entity() : nullptr;
    }
    return name && peek() == 'B' ? abi_tags(name) : name;
}

// "B" and a tag's name, as often as there are tags. They belong to the name, which is a candidate with its tags.
node itanium_parser::abi_tags(node name)
{
    while (name && accept('B')) {
        const int length = number();
        if (length <= 0 || static_cast<std::size_t>(length) > left())
            return nullptr;
        name = join(kind::abi_tag, name, make_text(take(static_cast<std::size_t>(length))));
    }
    return name;
}

// An inheriting constructor, "CI1" or "CI2" and the base whose constructor it inherits, is the class's own
// constructor, taking what the base's does. The digit is the variant: its position in this string, from 1, is the
// ctor_kind or dtor_kind; "4" is the unified body that some compilers emit for both the complete object and the base.
node itanium_parser::constructor_or_destructor()
{
    const bool is_constructor = next() == 'C';
    const bool inherited = is_constructor && accept('I');
    const std::size_t variant = std::string_view(is_constructor ? "12354" : "01254").find(next());
    if (variant == std::string_view::npos || (inherited && variant == 2))
        return nullptr;
    node class_name = last_name_;
    const std::size_t candidates = substitutions_used_;
    if (inherited && !(inherited_base_ = type()))
        return nullptr;
    // The base is named rather than typed: what it is made of are candidates for substitution, it is not. Nor is it
    // with the arguments of a constructor template that its name may have taken.
    if (inherited && substitutions_used_ > candidates && substitutions_[substitutions_used_ - 1] == inherited_base_)
        drop_candidate(substitutions_used_ - 1);
    last_name_ = class_name;
    return wrap(is_constructor ? kind::constructor : kind::destructor, class_name, static_cast<int>(variant) + 1);
}

// "DC", the names that a structured binding declares, "E".
node itanium_parser::structured_binding()
{
    at_ += 2;
    list_builder names;
    do {
        if (!names.append(wrap(kind::argument_list, source_name())))
            return nullptr;
    } while (!accept('E'));
    return wrap(kind::structured_binding, names.head());
}

// A lambda declares the template parameters that its signature does not show as "auto", and may have a
// requires-clause after its parameters.
node itanium_parser::unnamed_entity()
{
    node parameters = nullptr;
    node head = nullptr;
    if (accept('l')) {
        parameter_ordinals ordinals;
        list_builder declarations;
        while (is_parameter_declaration())
            if (!declarations.append(wrap(kind::argument_list, parameter_declaration(ordinals))))
                return nullptr;
        if (!(parameters = parameter_list()))
            return nullptr;
        node constraint = nullptr;
        if (accept('Q') && !(constraint = expression()))
            return nullptr;
        if ((declarations.head() || constraint) && !(head = make(kind::template_head, declarations.head(), constraint)))
            return nullptr;
        if (!accept('E'))
            return nullptr;
    } else if (!accept('t')) {
        return nullptr;
    }
    const std::optional<int> index = compact_number();
    if (!index)
        return nullptr;
    // Not a candidate of its own: the prefix or the local name that holds it is the one that is recorded. It names the
    // constructors and destructor of its class, which has no other name.
    return last_name_ = make(parameters ? kind::lambda : kind::unnamed_type, parameters, head, *index);
}

bool itanium_parser::is_parameter_declaration() const
{
    return peek() == 'T' && (peek(1) == 'y' || peek(1) == 'k' || peek(1) == 'n' || peek(1) == 't' || peek(1) == 'p');
}

// "Ty" a type, "Tk" a type that a concept constrains, "Tn" and its type a value, "Tt", declarations of its own and
// "E" a template, "Tp" and one of them a pack. Each is numbered among those of its kind in its list, for its name.
node itanium_parser::parameter_declaration(parameter_ordinals& ordinals)
{
    const nesting_level level(depth_);
    if (level.too_deep())
        return nullptr;
    at_ += 1;
    switch (next()) {
    case 'y': return make(kind::type_parameter, nullptr, nullptr, ordinals.types++);
    case 'k': {
        node constraint = name();
        return constraint ? make(kind::type_parameter, constraint, nullptr, ordinals.types++) : nullptr;
    }
    case 'n': {
        node value_type = type();
        return value_type ? make(kind::value_parameter, value_type, nullptr, ordinals.values++) : nullptr;
    }
    case 't': {
        parameter_ordinals inner;
        list_builder declarations;
        while (!accept('E'))
            if (!is_parameter_declaration() ||
                !declarations.append(wrap(kind::argument_list, parameter_declaration(inner))))
                return nullptr;
        return make(kind::template_template_parameter, declarations.head(), nullptr, ordinals.templates++);
    }
    case 'p': return is_parameter_declaration() ? wrap(kind::parameter_pack, parameter_declaration(ordinals)) : nullptr;
    default: return nullptr;
    }
}

node itanium_parser::source_name()
{
    // Most lengths are a digit or two, read here without the call.
    int length;
    if (is_digit(at_[0]) && !is_digit(at_[1])) {
        length = at_[0] - '0';
        ++at_;
    } else if (is_digit(at_[0]) && is_digit(at_[1]) && !is_digit(at_[2])) {
        length = (at_[0] - '0') * 10 + (at_[1] - '0');
        at_ += 2;
    } else {
        length = number();
    }
    if (length <= 0 || static_cast<std::size_t>(length) > left())
        return nullptr;
    const std::string_view text = take(static_cast<std::size_t>(length));
    if (options_ & demangle_java_names)
        accept('$');
    return last_name_ = make_text(names_anonymous_namespace(text) ? "(anonymous namespace)" : text);
}

node itanium_parser::substitution(bool in_prefix)
{
    next();
    if (is_lower(peek()))
        return standard_substitution(next(), in_prefix);

    std::size_t index = 0;
    if (!accept('_')) {
        do {
            const char c = next();
            if ((!is_digit(c) && !is_upper(c)) || index >= substitutions_used_)
                return nullptr;
            index = index * 36 + static_cast<std::size_t>(is_digit(c) ? c - '0' : c - 'A' + 10);
        } while (!accept('_'));
        ++index;
    }
    if (index >= substitutions_used_)
        return nullptr;
    if (unsettled_ && index >= unsettled_from_)
        return deferred_substitution(index);
    const node found = substitutions_[index];
    return is_bound_parameter(found) && !forward_references_allowed_
               ? make(kind::template_parameter, nullptr, nullptr, found->number)
               : found;
}

node itanium_parser::standard_substitution(char code, bool in_prefix)
{
    const auto table = standard_substitution_table();
    const auto row = std::ranges::find(table, code, &standard_substitution_row::code);
    if (row == table.end())
        return nullptr;
    if (!row->class_name.empty())
        last_name_ = make_text(row->class_name, kind::standard_substitution);
    // "std::string::basic_string()" would look odd, so a constructor's class is spelled out.
    const bool in_full = (options_ & demangle_verbose) || (in_prefix && (peek() == 'C' || peek() == 'D'));
    return make_text(in_full ? row->full_text : row->short_text, kind::standard_substitution);
}

node itanium_parser::operator_name()
{
    if (peek() == 'v' && is_digit(peek(1))) {
        const int argument_count = take(2)[1] - '0';
        return wrap(kind::extended_operator, source_name(), argument_count);
    }
    if (accept("cv"))
        return wrap(kind::cast, conversion_type());

    const std::string_view code = take(2);
    const auto table = demangle_operator_table();
    const auto row = std::ranges::lower_bound(table, code, {}, &demangle_operator_row::code);
    node result = row != table.end() && row->code == code ? make(kind::operator_name) : nullptr;
    if (result)
        result->op = &*row;
    return result;
}

// Types.

// Hangs a chain of qualifiers in SLOT, and returns the slot at its end, where the thing qualified belongs.
node* itanium_parser::qualifiers(node* slot, bool of_this)
{
    std::size_t count = 0;
    while (peek(count) == 'r' || peek(count) == 'V' || peek(count) == 'K')
        ++count;
    if (count == 0)
        return slot;
    const std::string_view codes = take(count);
    // Qualifiers of a function type, which may be preceded by what it throws, belong to its "this".
    const bool function_follows =
        peek() == 'F' || (peek() == 'D' && (peek(1) == 'o' || peek(1) == 'O' || peek(1) == 'w' || peek(1) == 'x'));
    const kind first = of_this || function_follows ? kind::restrict_this : kind::restrict_qualifier;
    for (const char code : codes) {
        const int offset = code == 'r' ? 0 : code == 'V' ? 1 : 2;
        if (!(*slot = make(static_cast<kind>(static_cast<int>(first) + offset))))
            return nullptr;
        slot = &(*slot)->left;
    }
    return slot;
}

// "R" or "O", the & or && of a method.
node* itanium_parser::reference_qualifier(node* slot)
{
    if (!(*slot = make(next() == 'R' ? kind::reference_this : kind::rvalue_reference_this)))
        return nullptr;
    return &(*slot)->left;
}

node itanium_parser::type()
{
    const nesting_level level(depth_);
    if (level.too_deep())
        return nullptr;

    const auto modified = [this](kind modifier) {
        next();
        return remember(wrap(modifier, type()));
    };
    const char c = peek();
    switch (c) {
    case 'r':
    case 'V':
    case 'K': return remember(qualified_type());
    case 'P': return modified(kind::pointer);
    case 'R': return modified(kind::reference);
    case 'O': return modified(kind::rvalue_reference);
    case 'C': return modified(kind::complex);
    case 'G': return modified(kind::imaginary);
    case 'F': return remember(function_type());
    case 'A': return remember(array_type());
    case 'M': return remember(pointer_to_member_type());
    case 'N':
    case 'Z': return remember(name());
    case 'S': return substituted_type();
    case 'D': return extended_type();
    case 'T': {
        if (peek(1) == 's' || peek(1) == 'u' || peek(1) == 'e') {
            const char keyword = peek(1);
            at_ += 2;
            return remember(wrap(kind::elaborated_type, name(), keyword));
        }
        node parameter = remember(template_parameter());
        return peek() == 'I' && !in_conversion_type_ ? remember(instantiate(parameter)) : parameter;
    }
    case 'u': next(); return remember(wrap(kind::vendor_type, maybe_instantiate(source_name())));
    case 'U': {
        next();
        node qualifier = maybe_instantiate(source_name());
        return remember(join(kind::vendor_qualifier, type(), qualifier));
    }
    default:
        if (is_digit(c))
            return remember(name());
        if (c == 'g' && (options_ & demangle_paired_long_double)) {
            next();
            return make_builtin(static_cast<std::size_t>('e' - 'a'));
        }
        if (is_lower(c) && !builtin_type_table()[static_cast<std::size_t>(c - 'a')].name.empty())
            return make_builtin(static_cast<std::size_t>(next() - 'a'));
        return nullptr;
    }
}

node itanium_parser::qualified_type()
{
    node result = nullptr;
    node* slot = qualifiers(&result, false);
    return slot && (*slot = type()) ? result : nullptr;
}

// What a substitution names is a candidate already; an instance of it is a new one.
node itanium_parser::substituted_type()
{
    if (is_lower(peek(1))) {
        node result = name();
        return result && result->kind == kind::standard_substitution ? result : remember(result);
    }
    node result = substitution(false);
    return peek() == 'I' ? remember(instantiate(result)) : result;
}

node itanium_parser::extended_type()
{
    next();
    const char c = next();
    switch (c) {
    case 'T':
    case 't': return remember(followed_by(wrap(kind::decltype_type, expression()), 'E'));
    case 'p': return remember(wrap(kind::pack_expansion, type()));
    case 'a': return make_text("auto");
    case 'c': return make_text("decltype(auto)");
    case 'k':
    case 'K': return wrap(kind::constrained_auto, name(), c == 'K');
    case 'B':
    case 'U': return bit_int(c == 'U');
    case 'o':
    case 'O':
    case 'w': return remember(exception_spec(c));
    case 'x': return peek() == 'F' ? remember(function_type()) : nullptr; // transaction-safe, which is not shown
    case 'F': return binary_float_or_fixed_point();
    case 'v': return remember(vector_type());
    default:
        const std::size_t index = extended_builtin_codes.find(c);
        return index == std::string_view::npos ? nullptr : make_builtin(letter_count + index);
    }
}

// "Do" is noexcept, "DO" an expression and "E" noexcept of it, "Dw", types and "E" throw of them: the function type
// that follows, with its own qualifiers and "Dx" if it is transaction-safe, is one candidate with it.
node itanium_parser::exception_spec(char code)
{
    node operand = nullptr;
    if (code == 'O' && !(operand = followed_by(expression(), 'E')))
        return nullptr;
    if (code == 'w') {
        list_builder list;
        while (!accept('E'))
            if (!list.append(wrap(kind::argument_list, type())))
                return nullptr;
        operand = list.head();
    }
    accept("Dx");
    node function = peek() == 'F' ? function_type() : nullptr;
    return function ? make(code == 'w' ? kind::throw_spec : kind::noexcept_spec, function, operand) : nullptr;
}

// "DF", a width and "_" is _Float of that width, "x" instead of "_" the extended type of a width of 32, 64 or 128, and
// "DF16b" the brain floating point type. Any other is a fixed-point type, whose first character after "DF", when
// it is a digit, says only that it is an accumulator.
node itanium_parser::binary_float_or_fixed_point()
{
    std::size_t digits = 0;
    while (is_digit(peek(digits)))
        ++digits;
    if (digits > 0 && digits <= 3) {
        const std::string_view width_text(at_, digits);
        const char after = peek(digits);
        if (after == '_' || (after == 'x' && (width_text == "32" || width_text == "64" || width_text == "128"))) {
            const int width = number();
            next();
            return width > 0 ? make(kind::binary_float, nullptr, nullptr, after == 'x' ? -width : width) : nullptr;
        }
        if (after == 'b' && width_text == "16") {
            at_ += 3;
            return make_builtin(bfloat16_row);
        }
    }
    return fixed_point_type();
}

// "DB" or "DU", then the width, a number or an expression, and "_".
node itanium_parser::bit_int(bool is_unsigned)
{
    node width = is_digit(peek()) ? make(kind::number, nullptr, nullptr, number()) : expression();
    return followed_by(wrap(kind::bit_int, width, is_unsigned), '_');
}

node itanium_parser::fixed_point_type()
{
    int flags = 0;
    if (is_digit(peek())) {
        flags |= fixed_point_accumulator;
        number();
    }
    node length_type = type();
    number();
    if (next() == 's')
        flags |= fixed_point_saturating;
    return wrap(kind::fixed_point_type, length_type, flags);
}

node itanium_parser::vector_type()
{
    node count = followed_by(accept('_') ? expression() : make(kind::number, nullptr, nullptr, number()), '_');
    return count ? join(kind::vector_type, count, type()) : nullptr;
}

node itanium_parser::array_type()
{
    next();
    node dimension = nullptr;
    if (!accept('_')) {
        dimension = is_digit(peek()) ? make_text(take(rest().find_first_not_of("0123456789"))) : expression();
        if (!followed_by(dimension, '_'))
            return nullptr;
    }
    node element = type();
    return element ? make(kind::array_type, dimension, element) : nullptr;
}

node itanium_parser::pointer_to_member_type()
{
    next();
    node owner = type();
    node member = nullptr;
    node* slot = owner ? qualifiers(&member, true) : nullptr;
    if (!slot || !(*slot = type()))
        return nullptr;
    if (slot != &member && !is_function_type(*slot) && !remember(member))
        return nullptr;
    return make(kind::pointer_to_member, owner, member);
}

node itanium_parser::function_type()
{
    next();
    accept('Y'); // extern "C" is not shown
    node function = bare_function_type(true);
    node result = function;
    if (function && (peek() == 'R' || peek() == 'O')) {
        node* slot = reference_qualifier(&result);
        if (!slot)
            return nullptr;
        *slot = function;
    }
    return followed_by(result, 'E');
}

node itanium_parser::bare_function_type(bool has_return_type)
{
    node return_type = nullptr;
    if ((accept('J') || has_return_type) && !(return_type = type()))
        return nullptr;
    node parameters = parameter_list();
    return parameters ? make(kind::function_type, return_type, parameters) : nullptr;
}

node itanium_parser::parameter_list()
{
    list_builder list;
    // An "E" after "R" or "O" ends a function type whose method has that reference qualifier.
    while (!at_end() && peek() != 'E' && peek() != '.' && peek() != 'Q' &&
           !((peek() == 'R' || peek() == 'O') && peek(1) == 'E'))
        if (!list.append(wrap(kind::argument_list, type())))
            return nullptr;

    node first = list.head();
    if (first && !first->right && first->left->kind == kind::builtin_type &&
        first->left->builtin->style == literal_style::void_style)
        first->left = nullptr;
    return first;
}

node itanium_parser::template_parameter()
{
    next();
    const std::optional<int> index = compact_number();
    node parameter = index ? make(kind::template_parameter, nullptr, nullptr, *index) : nullptr;
    if (parameter && forward_references_allowed_) {
        parameter->right = forward_references_; // linked until the arguments are known
        forward_references_ = parameter;
    }
    return parameter;
}

// The type of a conversion operator that is a template names the operator's own parameters, whose arguments follow
// the operator's name: "cvT_IiE" is "operator int<int>". The parameters read in it wait for those arguments, and
// an "I" right after a parameter anywhere in it starts them rather than making the parameter a template.
node itanium_parser::conversion_type()
{
    unbind_forward_references();
    const bool outer_allowed = std::exchange(forward_references_allowed_, true);
    const bool outer_conversion = std::exchange(in_conversion_type_, true);
    node target = type();
    forward_references_allowed_ = outer_allowed;
    in_conversion_type_ = outer_conversion;
    conversion_end_ = at_;
    return target;
}

// A conversion operator that is no template of its own, whose type names a parameter, is a member of a class template
// and names that class's parameter: "N1AIiEcvT_E" is A<int>::operator int. They are those of the innermost template
// that the scope names.
void itanium_parser::bind_to_enclosing_template(node scope)
{
    while (scope->kind == kind::qualified_name && scope->right->kind != kind::template_id)
        scope = scope->left;
    if (scope->kind == kind::qualified_name)
        scope = scope->right;
    if (scope->kind == kind::template_id)
        bind_forward_references(scope->right);
}

void itanium_parser::bind_forward_references(node arguments)
{
    while (node parameter = forward_references_) {
        forward_references_ = parameter->right;
        parameter->right = arguments;
    }
}

// A parameter that no arguments follow is looked up where it is printed, as any other.
void itanium_parser::unbind_forward_references()
{
    bind_forward_references(nullptr);
}

node itanium_parser::instantiate(node template_name)
{
    return template_name ? join(kind::template_id, template_name, template_arguments()) : nullptr;
}

node itanium_parser::template_arguments()
{
    const nesting_level level(depth_);
    if (level.too_deep())
        return nullptr;
    const bool follows_conversion = forward_references_ && at_ == conversion_end_;
    next();
    if (accept('E'))
        return make(kind::template_argument_list);

    // A constructor that follows is named after the template, not after its last argument.
    node saved_name = last_name_;
    list_builder list;
    do {
        // The constraints of the template that the arguments are given to are not shown.
        if (accept('Q')) {
            if (!expression() || !accept('E'))
                return nullptr;
            break;
        }
        if (!list.append(wrap(kind::template_argument_list, template_argument())))
            return nullptr;
    } while (!accept('E'));
    last_name_ = saved_name;
    if (follows_conversion && !forward_references_allowed_)
        bind_forward_references(list.head());
    return list.head();
}

// An argument may be preceded by the declaration of the parameter that it is given to, which is not shown.
node itanium_parser::template_argument()
{
    if (is_parameter_declaration()) {
        parameter_ordinals ordinals;
        if (!parameter_declaration(ordinals))
            return nullptr;
    }
    switch (peek()) {
    case 'X': next(); return followed_by(expression(), 'E');
    case 'L': return literal();
    case 'I':
    case 'J': return template_arguments();
    default: return type();
    }
}

// Expressions.

node itanium_parser::expression()
{
    const nesting_level level(depth_);
    if (level.too_deep())
        return nullptr;

    if (peek() == 'L')
        return literal();
    if (peek() == 'T')
        return template_parameter();
    if (accept("sr"))
        return unresolved_name();
    if (accept("sp"))
        return wrap(kind::pack_expansion, expression());
    if (is_digit(peek()) || rest().starts_with("on") || rest().starts_with("dn"))
        return base_unresolved_name();
    if (const std::optional<node> keyword = keyword_expression())
        return *keyword;
    if (peek(1) == 'l' && (peek() == 'i' || peek() == 't')) {
        node list_type = nullptr;
        if (take(2) == "tl" && !(list_type = type()))
            return nullptr;
        node elements = expression_list('E');
        return elements ? make(kind::initializer_list, list_type, elements) : nullptr;
    }
    return operator_expression();
}

// The expressions whose codes are no operator's; nothing when the code is none of them.
std::optional<node> itanium_parser::keyword_expression()
{
    if (peek() == 'u' && is_digit(peek(1))) {
        next();
        node name = source_name();
        return name ? join(kind::keyword_call, name, template_argument_list('E', true)) : nullptr;
    }
    const std::string_view code = rest().substr(0, 2);
    const auto is = [&](std::string_view candidate) { return code == candidate; };
    if (is("fp") || (is("fL") && is_digit(peek(2)))) {
        at_ += 2;
        return function_parameter(code[1] == 'L');
    }
    if (is("fl") || is("fr") || is("fL") || is("fR")) {
        at_ += 2;
        node op = operator_name();
        node first = expression();
        node second = code[1] == 'L' || code[1] == 'R' ? expression() : nullptr;
        node operands = first && (second || is_lower(code[1])) ? make(kind::fold_operands, first, second) : nullptr;
        return op ? make(kind::fold, op, operands, code[1]) : nullptr;
    }
    if (is("dc") || is("sc") || is("cc") || is("rc")) {
        at_ += 2;
        static constexpr std::string_view casts[] = {"dynamic_cast", "static_cast", "const_cast", "reinterpret_cast"};
        node cast_name = make_text(casts[std::string_view("dscr").find(code[0])]);
        node target = type();
        node operand = target ? expression() : nullptr;
        return join(kind::named_cast, cast_name, join(kind::binary_arguments, target, operand));
    }
    if (is("sZ") || is("nx") || is("ti") || is("te")) {
        at_ += 2;
        node operand = code == "ti" ? type() : expression();
        // The size of a pack of types is written with all of them.
        if (is("sZ") && operand && operand->kind == kind::template_parameter)
            operand = wrap(kind::pack_expansion, operand);
        const std::string_view keyword = is("sZ") ? "sizeof..." : is("nx") ? "noexcept" : "typeid";
        return join(kind::keyword_call, make_text(keyword), wrap(kind::argument_list, operand));
    }
    if (is("sP")) {
        at_ += 2;
        return join(kind::keyword_call, make_text("sizeof..."), template_argument_list('E', false));
    }
    if (is("so")) {
        at_ += 2;
        return subobject();
    }
    if (is("di") || is("dx") || is("dX")) {
        at_ += 2;
        return designated_initializer(code[1]);
    }
    if (is("rq") || is("rQ")) {
        at_ += 2;
        return requires_expression(code[1] == 'Q');
    }
    return std::nullopt;
}

// "fp", the qualifiers of the parameter, which are not shown, and its number; "fL" and the number of the enclosing
// function parameter scopes to go out through first, and "p". "fpT" is "this".
node itanium_parser::function_parameter(bool of_outer_scope)
{
    if (of_outer_scope && (number() < 0 || !accept('p')))
        return nullptr;
    while (peek() == 'r' || peek() == 'V' || peek() == 'K')
        next();
    const std::optional<int> index = !of_outer_scope && accept('T') ? -1 : compact_number();
    return index ? make(kind::function_parameter, nullptr, nullptr, *index + 1) : nullptr;
}

// Arguments, types or expressions, up to the terminator; with NONE_ALLOWED the list may be empty.
node itanium_parser::template_argument_list(char terminator, bool none_allowed)
{
    list_builder list;
    while (!accept(terminator))
        if (!list.append(wrap(kind::argument_list, template_argument())))
            return nullptr;
    return list.head() ? list.head() : none_allowed ? make(kind::argument_list) : nullptr;
}

// The subobject of a class-type template argument: its type, the whole, the offset, the union members that it is
// reached through and "p" when it is one past the end, which are not shown, and "E".
node itanium_parser::subobject()
{
    node referent = type();
    node whole = referent ? expression() : nullptr;
    const int offset = is_digit(peek()) || peek() == 'n' ? number() : 0;
    while (accept('_'))
        number();
    accept('p');
    node result = whole ? make(kind::subobject, referent, whole, offset) : nullptr;
    return followed_by(result, 'E');
}

// ".name = value", "[index] = value" or "[first ... last] = value", in braces; the value may designate further.
node itanium_parser::designated_initializer(char form)
{
    node designator = nullptr;
    if (form == 'i') {
        designator = source_name();
    } else {
        node first = expression();
        designator = form == 'x' ? wrap(kind::argument_list, first)
                                 : join(kind::argument_list, first, wrap(kind::argument_list, expression()));
    }
    node value = designator ? expression() : nullptr;
    node result = join(kind::designated_initializer, designator, value);
    if (result)
        result->number = form;
    return result;
}

// "rq", or "rQ", the types of the parameters and "_"; then the requirements and "E": "X" an expression, "N" when it
// must not throw, "R" and the concept that its type must satisfy; "T" a type; "Q" a constraint.
node itanium_parser::requires_expression(bool has_parameters)
{
    list_builder parameters;
    if (has_parameters) {
        do {
            if (!parameters.append(wrap(kind::argument_list, type())))
                return nullptr;
        } while (!accept('_'));
    }
    list_builder requirements;
    do {
        node requirement = nullptr;
        switch (next()) {
        case 'X': {
            node checked = expression();
            const bool nothrow = accept('N');
            const bool constrained = accept('R');
            node constraint = constrained ? name() : nullptr;
            if (checked && (constraint || !constrained))
                requirement = make(kind::expression_requirement, checked, constraint, nothrow);
            break;
        }
        case 'T': requirement = wrap(kind::type_requirement, type()); break;
        case 'Q': requirement = wrap(kind::nested_requirement, expression()); break;
        default: return nullptr;
        }
        if (!requirements.append(wrap(kind::argument_list, requirement)))
            return nullptr;
    } while (!accept('E'));
    return make(kind::requires_expression, parameters.head(), requirements.head());
}

// The last part of a dependent name: a name with its template arguments, "on" and an operator's name with its, or
// "dn" and the type or the name of a destructor.
node itanium_parser::base_unresolved_name()
{
    if (accept("on"))
        return maybe_instantiate(operator_name());
    if (accept("dn")) {
        node destroyed = is_digit(peek()) ? maybe_instantiate(source_name()) : type();
        return wrap(kind::destructor, destroyed, static_cast<int>(dtor_kind::complete_object));
    }
    return maybe_instantiate(unqualified_name());
}

// A name whose scope depends on template parameters: "sr", its scope, and its own name. A scope that starts with a
// source name has two forms: a type, which is a candidate for substitution with its template's name ("sr1AIT_E1b"
// is A<T>::b), or levels that "E" ends, which are none ("sr1AIT_EE1b" and "sr1A1bE1c"). Both are read in one pass,
// the scope's first level as the type and its candidates as unsettled, until a character shows the form: "E" right
// after the first level, a second level followed by "E" and the start of a name or by another level, for the
// levels; anything else for the type.
node itanium_parser::unresolved_name()
{
    if (!is_digit(peek())) {
        node scope = type();
        return join(kind::qualified_name, scope, base_unresolved_name());
    }
    const std::size_t from = substitutions_used_;
    unsettle(from);
    node scope = type();
    if (!scope)
        return nullptr;
    const std::size_t type_slot = substitutions_used_ - 1;
    const bool is_template = scope->kind == kind::template_id; // then its name was recorded first
    bool levels = peek() == 'E';
    node name = nullptr;
    if (is_digit(peek())) {
        node second = simple_id();
        levels = is_digit(peek()) || (peek() == 'E' && starts_base_name(1));
        if (!levels)
            name = second;
        else if (!(scope = join(kind::qualified_name, scope, second)))
            return nullptr;
    }
    if (levels) {
        while (!accept('E'))
            if (!(scope = join(kind::qualified_name, scope, simple_id())))
                return nullptr;
        drop_candidate(type_slot);
        if (is_template)
            drop_candidate(from);
    }
    if (!name)
        name = base_unresolved_name();
    return settle() ? join(kind::qualified_name, scope, name) : nullptr;
}

node itanium_parser::simple_id()
{
    return is_digit(peek()) ? maybe_instantiate(unqualified_name()) : nullptr;
}

// A source name, or an operator's, with or without "on" before it, or "dn" and a destructor's.
bool itanium_parser::starts_base_name(std::size_t ahead) const
{
    const char first = peek(ahead);
    if (is_digit(first) || !is_lower(first))
        return is_digit(first);
    const char second = peek(ahead + 1);
    if (second == 'n' && (first == 'o' || first == 'd'))
        return true;
    if ((first == 'c' && second == 'v') || (first == 'v' && is_digit(second)))
        return true;
    const char code[] = {first, second};
    const auto table = demangle_operator_table();
    const auto row = std::ranges::lower_bound(table, std::string_view(code, 2), {}, &demangle_operator_row::code);
    return row != table.end() && row->code == std::string_view(code, 2);
}

// Unsettled readings.

void itanium_parser::unsettle(std::size_t from)
{
    if (unsettled_++ > 0) {
        unsettled_from_ = std::min(unsettled_from_, from);
        return;
    }
    unsettled_from_ = from;
    deferred_ = nullptr;
    deferred_end_ = &deferred_;
}

// A candidate that was none. Until the readings settle its slot is kept, empty, so that the slots after it stay
// where the deferred substitutions saw them.
void itanium_parser::drop_candidate(std::size_t slot)
{
    if (unsettled_ == 0) {
        std::move(substitutions_.begin() + slot + 1, substitutions_.begin() + substitutions_used_,
                  substitutions_.begin() + slot);
        --substitutions_used_;
        return;
    }
    unsettled_from_ = std::min(unsettled_from_, slot);
    substitutions_[slot] = nullptr;
}

// A deferred substitution's record holds its index and the copy that it answered; a second component holds how many
// slots were in use when it was read, which bounds the index that it may have, and its left subtree is itself where
// a conversion operator's parameters were being read.
node itanium_parser::deferred_substitution(std::size_t index)
{
    node answer = make(kind::name);
    node record = make(kind::number, answer, nullptr, static_cast<int>(index));
    node extent = make(kind::number, nullptr, nullptr, static_cast<int>(substitutions_used_));
    if (!extent)
        return nullptr;
    if (const node candidate = substitutions_[index])
        *answer = *candidate;
    if (forward_references_allowed_)
        extent->left = extent;
    record->right = extent;
    *deferred_end_ = record;
    deferred_end_ = &extent->right;
    return answer;
}

// Ends an unsettled reading. Once the outermost one ends, the slots of the candidates that were none are closed up,
// and each deferred substitution is answered again by the candidate that its index names among those that were then
// recorded; one that names none fails the name. Each slot and each substitution is visited once.
bool itanium_parser::settle()
{
    if (--unsettled_ > 0)
        return true;
    const std::size_t used = substitutions_used_;
    std::size_t kept = unsettled_from_;
    node record = deferred_;
    for (std::size_t slot = unsettled_from_;; ++slot) {
        for (; record && static_cast<std::size_t>(record->right->number) <= slot; record = record->right->right) {
            const auto index = static_cast<std::size_t>(record->number);
            if (index >= kept)
                return false;
            *record->left = *substitutions_[index];
            if (is_bound_parameter(record->left) && !record->right->left)
                record->left->right = nullptr;
        }
        if (slot == used)
            break;
        if (substitutions_[slot])
            substitutions_[kept++] = substitutions_[slot];
    }
    if (record)
        return false;
    substitutions_used_ = kept;
    return true;
}

node itanium_parser::operator_expression()
{
    node op = operator_name();
    if (!op)
        return nullptr;
    const bool is_plain = op->kind == kind::operator_name;
    const std::string_view code = is_plain ? op->op->code : "";
    switch (is_plain ? op->op->argument_count : op->kind == kind::cast ? 1 : op->number) {
    case 0: return wrap(kind::nullary, op);
    case 1: return unary_expression(op, code);
    case 2: return binary_expression(op, code);
    case 3: return ternary_expression(op, code);
    default: return nullptr;
    }
}

node itanium_parser::unary_expression(node op, std::string_view code)
{
    // sizeof and alignof of a type, whose type is a candidate for substitution as any other.
    if (code == "st" || code == "at")
        return join(kind::unary, op, type());
    const bool postfix = (code == "pp" || code == "mm") && !accept('_');
    node operand = op->kind == kind::cast && accept('_') ? expression_list('E') : expression();
    // A pair in place of the operand tells the printer to put the operator last.
    return join(kind::unary, op, postfix ? join(kind::binary_arguments, operand, operand) : operand);
}

node itanium_parser::binary_expression(node op, std::string_view code)
{
    node first = expression();
    if (!first)
        return nullptr;
    node second;
    if (code == "cl")
        second = expression_list('E');
    else if ((code == "dt" || code == "pt") && accept("co")) // a destructor as some compilers write it
        second = wrap(kind::destructor, type(), static_cast<int>(dtor_kind::complete_object));
    else if (code == "dt" || code == "pt")
        second = accept("sr") ? unresolved_name() : base_unresolved_name();
    else
        second = expression();
    return join(kind::binary, op, join(kind::binary_arguments, first, second));
}

node itanium_parser::ternary_expression(node op, std::string_view code)
{
    node first = nullptr;
    node second = nullptr;
    node third = nullptr;
    if (code == "qu") {
        if (!(first = expression()) || !(second = expression()) || !(third = expression()))
            return nullptr;
    } else if (code == "nw" || code == "na") {
        if (!(first = expression_list('_')) || !(second = type()))
            return nullptr;
        if (!accept('E')) {
            third = accept("pi") ? expression_list('E') : rest().starts_with("il") ? expression() : nullptr;
            if (!third)
                return nullptr;
        }
    } else {
        return nullptr;
    }
    return join(kind::ternary, op, join(kind::ternary_first, first, make(kind::ternary_second, second, third)));
}

node itanium_parser::expression_list(char terminator)
{
    if (accept(terminator))
        return make(kind::argument_list);
    list_builder list;
    do {
        if (!list.append(wrap(kind::argument_list, expression())))
            return nullptr;
    } while (!accept(terminator));
    return list.head();
}

node itanium_parser::literal()
{
    next();
    if (peek() == '_' || peek() == 'Z')
        return followed_by(mangled_name(false), 'E');
    node literal_type = type();
    // The null pointer may be written without a value.
    if (literal_type && literal_type->kind == kind::builtin_type &&
        literal_type->builtin->name == "decltype(nullptr)" && accept('E'))
        return make(kind::literal, literal_type);
    // A string literal has its type alone.
    if (literal_type && literal_type->kind == kind::array_type)
        return accept('E') ? make(kind::literal, literal_type) : nullptr;
    const kind made = accept('n') ? kind::negative_literal : kind::literal;
    return followed_by(join(made, literal_type, make_text(take(rest().find('E')))), 'E');
}

} // namespace kiv
