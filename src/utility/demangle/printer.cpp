// The printer of component trees.
//
// C++ declarators read inside out, so a pointer, qualifier, array or function name cannot be printed where the walk
// meets it. It is pushed on a stack of pending modifiers instead; a function or array type further down prints those
// at the place its syntax wants, and whatever is left is printed on the way back up. The stacks are linked through
// the frames of the walk and the text goes through a small buffer, so nothing is allocated.
#include "utility/demangle/itanium.h"

#include "utility/ascii.h"
#include "utility/demangle/nesting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kiv {
namespace {

using node = const demangle_component*;
using kind = component_kind;

// A template whose arguments are what template parameters stand for.
struct print_template {
    const print_template* next;
    node instance;
};

struct print_modifier {
    print_modifier* next;
    node modifier;
    bool printed;
    const print_template* templates; // as they were when it was pushed
};

// Gives a variable another value until the end of the scope.
template <class T>
class temporarily {
public:
    temporarily(T& variable, std::type_identity_t<T> value)
        : variable_(variable), saved_(std::exchange(variable, value))
    {}
    ~temporarily() { variable_ = saved_; }
    temporarily(const temporarily&) = delete;
    temporarily& operator=(const temporarily&) = delete;

private:
    T& variable_;
    T saved_;
};

// What is printed before the left subtree of the special names.
std::string_view special_prefix(kind special)
{
    switch (special) {
    case kind::vtable: return "vtable for ";
    case kind::vtt: return "VTT for ";
    case kind::typeinfo: return "typeinfo for ";
    case kind::typeinfo_name: return "typeinfo name for ";
    case kind::typeinfo_function: return "typeinfo fn for ";
    case kind::thunk: return "non-virtual thunk to ";
    case kind::virtual_thunk: return "virtual thunk to ";
    case kind::covariant_thunk: return "covariant return thunk to ";
    case kind::java_class: return "java Class for ";
    case kind::guard_variable: return "guard variable for ";
    case kind::hidden_alias: return "hidden alias for ";
    case kind::java_resource: return "java resource ";
    case kind::global_constructors: return "global constructors keyed to ";
    case kind::global_destructors: return "global destructors keyed to ";
    case kind::transaction_clone: return "transaction clone for ";
    case kind::nontransaction_clone: return "non-transaction clone for ";
    case kind::tls_init: return "thread-local initialization routine for ";
    case kind::tls_wrapper: return "thread-local wrapper routine for ";
    case kind::template_parameter_object: return "template parameter object for ";
    default: return {};
    }
}

bool has_kind(node component, kind wanted)
{
    return component && component->kind == wanted;
}

// The code of a plain operator; empty for casts and vendors' operators.
std::string_view operator_code(node op)
{
    return has_kind(op, kind::operator_name) ? op->op->code : "";
}

node nth_argument(node list, int index)
{
    for (; has_kind(list, kind::template_argument_list); list = list->right)
        if (index-- == 0)
            return list->left;
    return nullptr;
}

class printer {
public:
    printer(demangle_options options, demangle_sink sink, unsigned max_steps, printed_qualifiers* qualifiers = nullptr)
        : options_(options), sink_(sink), qualifiers_(qualifiers), steps_left_(max_steps)
    {}

    bool run(node tree)
    {
        print(tree);
        flush();
        return !failed_;
    }

private:
    static constexpr std::size_t buffer_capacity = demangle_piece_capacity;
    static constexpr std::size_t max_pending = 4; // an array and its three qualifiers
    static constexpr std::size_t max_method_pending = 5; // a name, its three qualifiers and its & or &&
    static constexpr std::size_t short_text = 16;

    void flush();
    // Inline, for most of what is printed is a few characters that fit in the buffer.
    void print(char c)
    {
        if (length_ == buffer_capacity)
            flush();
        buffer_[length_++] = last_ = c;
    }
    void print(std::string_view text)
    {
        if (text.empty())
            return;
        if (text.size() > buffer_capacity - length_)
            return append_in_pieces(text);
        std::memcpy(&buffer_[length_], text.data(), text.size());
        length_ += text.size();
        last_ = text.back();
    }
    void append_in_pieces(std::string_view text);
    void print(int number);
    // Inline, for every node passes through it; a failure leaves no steps, so that every later call fails at once.
    [[gnu::always_inline]] void print(node component)
    {
        if (!component || steps_left_ == 0 || depth_ >= nesting_level::limit) [[unlikely]]
            return fail();
        --steps_left_;
        ++depth_;
        dispatch(component);
        --depth_;
    }
    void fail()
    {
        failed_ = true;
        steps_left_ = 0;
    }
    template <class... Pieces>
    void print_all(Pieces... pieces)
    {
        (print(pieces), ...);
    }
    bool java() const { return options_ & demangle_java_names; }
    std::string_view scope_separator() const { return java() ? "." : "::"; }

    // Every node passes through these, so the common kinds go straight to a function of their own: `dispatch`
    // then needs no frame of its own, and the rarer kinds' code stays out of the common path.
    [[gnu::noinline]] void dispatch(node component);
    [[gnu::noinline]] void dispatch_rarer(node component);
    // Most names are short: they are copied in two overlapping moves of a fixed size, which need no call.
    void print_text(std::string_view text)
    {
        const std::size_t size = text.size();
        if (size - 1 >= short_text || size > buffer_capacity - length_) [[unlikely]] {
            if (size > 0)
                append_in_pieces(text);
            return;
        }
        char* const to = &buffer_[length_];
        const char* const from = text.data();
        if (size >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else {
            to[0] = from[0];
            to[size / 2] = from[size / 2];
            to[size - 1] = from[size - 1];
        }
        length_ += size;
        last_ = from[size - 1];
    }
    [[gnu::noinline]] void print_scoped(node scoped);
    void print_java_name(std::string_view text);
    [[gnu::noinline]] void print_list(node list);
    void print_operator_name(std::string_view name);
    void print_fixed_point(node type);

    [[gnu::noinline]] void print_template_id(node instance);
    void print_instance(node instance);
    void print_template_arguments(node arguments);
    node lookup_argument(node parameter);
    node argument_of(node parameter);
    void print_lambda(node lambda);
    void print_parameter_declaration(node declaration, bool in_pack);
    void print_parameter_name(node declaration);
    node declared_parameter(node parameter) const;
    void print_requires_clause(node clause);
    void print_requires_expression(node expression);
    void print_fold(node fold);
    void print_designated_initializer(node initializer);
    [[gnu::noinline]] void print_template_parameter(node parameter);
    node find_pack(node pattern);
    void print_pack_expansion(node pattern);
    void print_cast(node target);

    [[gnu::noinline]] void print_typed_name(node typed);
    [[gnu::noinline]] void print_qualified(node qualifier);
    [[gnu::noinline]] void print_reference(node reference);
    [[gnu::noinline]] void print_modified(node modifier, node inner);
    void print_modifier_text(node modifier);
    void print_exception_spec(node spec);
    void print_modifier_list(print_modifier* list, bool suffix_pass);
    // The declarator's modifiers, then after the parameters: the qualifiers of "this", its & or &&, what it throws.
    enum class modifier_group { declarator, suffix, reference, exception };
    template <modifier_group group>
    bool print_modifier_group(print_modifier* list);
    void print_local_scope(node local);
    static node pending_local_scope(const print_modifier* pending);
    [[gnu::noinline]] void print_function_type(node function);
    void print_parameter_part(node function, print_modifier* pending);
    void print_array_type(node array);
    void print_array_part(node array, print_modifier* pending);

    void print_operator(node op);
    void print_subexpression(node operand);
    void print_unary(node op, node operand);
    void print_binary(node op, node operands);
    void print_ternary(node op, node operands);
    void print_literal(node literal);
    void print_decltype(node expression);

    // Where the text holds the keyword of a qualifier, for those who asked.
    void note_qualifier()
    {
        if (qualifiers_)
            qualifiers_->note(flushed_ + length_);
    }

    demangle_options options_;
    demangle_sink sink_;
    printed_qualifiers* qualifiers_;
    std::array<char, buffer_capacity> buffer_;
    std::size_t length_ = 0;
    std::size_t flushed_ = 0; // the characters that the sink has had
    char last_ = '\0';
    const print_template* templates_ = nullptr;
    print_modifier* modifiers_ = nullptr;
    node return_dropped_scope_ = nullptr; // the local name whose function is printed without its return type
    int pack_index_ = 0;
    bool lambda_signature_ = false;
    node lambda_head_ = nullptr; // of the lambda whose signature is being printed
    int depth_ = 0;
    unsigned steps_left_;
    bool failed_ = false;

    // The text of each template instance whose printing read nothing from around it: where a substitution prints it
    // again, it is copied, and costs the steps that printing it cost. A slot holds the last instance that fell in it.
    struct remembered_text {
        std::uint16_t offset;
        std::uint16_t length;
        unsigned steps;
        int pack_index; // the element of a pack that was being expanded, if it chose one
        bool by_pack_index;
    };
    static constexpr std::size_t remembered_slots = 64;
    static std::size_t slot_of(node instance)
    {
        return (reinterpret_cast<std::uintptr_t>(instance) / sizeof(demangle_component)) % remembered_slots;
    }
    // Counts what was read from the context: an instance being printed depends on it when the count grows meanwhile.
    // It is printed outside the signature of a generic lambda, whose parameters print otherwise.
    void read_context() { ++context_reads_; }
    // The last character is the context's when nothing was printed since the innermost instance began.
    void read_last() {
        if (flushed_ + length_ == instance_start_)
            ++context_reads_;
    }
    unsigned context_reads_ = 0;
    unsigned pack_reads_ = 0;
    std::size_t instance_start_ = SIZE_MAX;
    const print_template* instance_templates_ = nullptr; // the templates in scope where it began
    std::array<node, remembered_slots> remembered_instances_{};
    std::array<remembered_text, remembered_slots> remembered_;
    std::array<char, 2048> remembered_characters_;
    std::size_t remembered_used_ = 0;
};

// Text.

void printer::flush()
{
    sink_({buffer_.data(), length_});
    flushed_ += length_;
    length_ = 0;
}

// The buffer is flushed only when more is to come, so that a list can take back its separator.
void printer::append_in_pieces(std::string_view text)
{
    if (text.size() <= buffer_capacity - length_) {
        std::memcpy(&buffer_[length_], text.data(), text.size());
        length_ += text.size();
        last_ = text.back();
        return;
    }
    while (text.size() > buffer_capacity - length_) {
        const std::size_t room = buffer_capacity - length_;
        std::memcpy(&buffer_[length_], text.data(), room);
        length_ += room;
        text.remove_prefix(room);
        flush();
    }
    print(text);
}

void printer::print(int number)
{
    std::array<char, 12> digits;
    print(std::string_view(digits.data(), std::to_chars(digits.begin(), digits.end(), number).ptr));
}

// Components.

void printer::dispatch(node component)
{
    switch (component->kind) {
    case kind::name:
        if (java())
            break;
        return print_text(component->text());
    case kind::standard_substitution: return print_text(component->text());
    case kind::builtin_type: return print_text(java() ? component->builtin->java_name : component->builtin->name);
    case kind::qualified_name:
    case kind::local_name: return print_scoped(component);
    case kind::typed_name: return print_typed_name(component);
    case kind::template_id: return print_template_id(component);
    case kind::template_parameter: return print_template_parameter(component);
    case kind::restrict_qualifier:
    case kind::volatile_qualifier:
    case kind::const_qualifier: return print_qualified(component);
    case kind::reference:
    case kind::rvalue_reference: return print_reference(component);
    case kind::pointer: return print_modified(component, component->left);
    case kind::function_type: return print_function_type(component);
    case kind::argument_list:
    case kind::template_argument_list: return print_list(component);
    default: break;
    }
    dispatch_rarer(component);
}

void printer::print_scoped(node scoped)
{
    print(scoped->left);
    if (java())
        print('.');
    else
        print("::");
    print(scoped->right);
}

void printer::dispatch_rarer(node component)
{
    const node left = component->left;
    const node right = component->right;
    switch (component->kind) {
    case kind::name: return print_java_name(component->text());
    case kind::function_parameter:
        return component->number == 0 ? print("this") : print_all("{parm#", component->number, '}');
    case kind::constructor:
    case kind::vendor_type: return print(left);
    case kind::destructor: return print_all('~', left);
    case kind::construction_vtable: return print_all("construction vtable for ", left, "-in-", right);
    case kind::reference_temporary:
        // The C++ name grammar reads "reference temporary for x", which has no number.
        return right ? print_all("reference temporary #", right, " for ", left)
                     : print_all("reference temporary for ", left);
    case kind::restrict_qualifier:
    case kind::volatile_qualifier:
    case kind::const_qualifier: return print_qualified(component);
    case kind::reference:
    case kind::rvalue_reference: return print_reference(component);
    case kind::restrict_this:
    case kind::volatile_this:
    case kind::const_this:
    case kind::reference_this:
    case kind::rvalue_reference_this:
    case kind::noexcept_spec:
    case kind::throw_spec:
    case kind::vendor_qualifier:
    case kind::pointer:
    case kind::complex:
    case kind::imaginary: return print_modified(component, left);
    case kind::pointer_to_member:
    case kind::vector_type: return print_modified(component, right);
    case kind::builtin_type: return print(java() ? component->builtin->java_name : component->builtin->name);
    case kind::function_type: return print_function_type(component);
    case kind::array_type: return print_array_type(component);
    case kind::fixed_point_type: return print_fixed_point(component);
    case kind::argument_list:
    case kind::template_argument_list: return print_list(component);
    case kind::initializer_list:
        if (left)
            print(left);
        return print_all('{', right, '}');
    case kind::operator_name: return print_operator_name(component->op->name);
    case kind::extended_operator: return print_all("operator ", left);
    case kind::cast: print("operator "); return print_cast(left);
    case kind::nullary: return print_operator(left);
    case kind::unary: return print_unary(left, right);
    case kind::binary: return print_binary(left, right);
    case kind::ternary: return print_ternary(left, right);
    case kind::literal:
    case kind::negative_literal: return print_literal(component);
    case kind::compound_name: return print_all(left, right);
    case kind::character: return print(static_cast<char>(component->number));
    case kind::number: return print(component->number);
    case kind::decltype_type: return print_decltype(left);
    case kind::lambda: return print_lambda(component);
    case kind::unnamed_type: return print_all("{unnamed type#", component->number + 1, '}');
    case kind::pack_expansion: return print_pack_expansion(left);
    case kind::clone: return print_all(left, " [clone ", right, ']');
    case kind::abi_tag: return print_all(left, "[abi:", right, ']');
    case kind::structured_binding: return print_all('[', left, ']');
    case kind::explicit_object_parameter: return print_all("this ", left);
    case kind::elaborated_type:
        return print_all(component->number == 's' ? "struct " : component->number == 'u' ? "union " : "enum ", left);
    case kind::constrained_auto: return print_all(left, component->number ? " decltype(auto)" : " auto");
    case kind::bit_int: return print_all(component->number ? "unsigned _BitInt(" : "_BitInt(", left, ')');
    case kind::binary_float:
        return print_all("_Float", component->number < 0 ? -component->number : component->number,
                         component->number < 0 ? "x" : "");
    case kind::type_parameter:
    case kind::value_parameter:
    case kind::template_template_parameter:
    case kind::parameter_pack: return print_parameter_declaration(component, false);
    case kind::requires_clause: return print_requires_clause(component);
    case kind::requires_expression: return print_requires_expression(component);
    case kind::expression_requirement:
        if (!right && !component->number)
            return print_all(left, ';');
        print_all("{ ", left, " }", component->number ? " noexcept" : "");
        if (right)
            print_all(" -> ", right);
        return print(';');
    case kind::type_requirement: return print_all("typename ", left, ';');
    case kind::nested_requirement: return print_all("requires ", left, ';');
    case kind::fold: return print_fold(component);
    case kind::named_cast:
        if (!has_kind(right, kind::binary_arguments))
            return fail();
        return print_all(left, '<', right->left, ">(", right->right, ')');
    case kind::keyword_call:
        // sizeof... of a pack names all of it, or the parameter alone when what it stands for is unknown.
        if (has_kind(right, kind::argument_list) && has_kind(right->left, kind::pack_expansion) && !right->right &&
            !find_pack(right->left->left))
            return print_all(left, '(', right->left->left, ')');
        return print_all(left, '(', right, ')');
    case kind::subobject:
        print_subexpression(right);
        return print_all(".<", left, " at offset ", component->number, '>');
    case kind::designated_initializer: return print_designated_initializer(component);
    default:
        if (const std::string_view prefix = special_prefix(component->kind); !prefix.empty())
            return print_all(prefix, left);
        fail(); // the rest are parts of other components
    }
}

// "__U", a character's code in hexadecimal and "_" stand for that character.
void printer::print_java_name(std::string_view text)
{
    while (!text.empty()) {
        if (text.starts_with("__U")) {
            unsigned char code = 0;
            const auto [end, error] = std::from_chars(text.data() + 3, text.data() + text.size(), code, 16);
            const auto length = static_cast<std::size_t>(end - text.data());
            if (error == std::errc() && length < text.size() && text[length] == '_') {
                print(static_cast<char>(code));
                text.remove_prefix(length + 1);
                continue;
            }
        }
        print(text[0]);
        text.remove_prefix(1);
    }
}

// Either side of a separator may be an empty pack, which prints nothing and wants no separator.
void printer::print_list(node list)
{
    const std::size_t start = flushed_ + length_;
    if (list->left)
        print(list->left);
    if (!list->right)
        return;
    if (start == flushed_ + length_)
        return print(list->right);

    // The separator must still be in the buffer when the rest turns out empty, to be taken back.
    if (length_ + 2 > buffer_capacity)
        flush();
    const char before = last_;
    print(", ");
    const std::size_t mark = flushed_ + length_;
    print(list->right);
    if (mark == flushed_ + length_) {
        length_ -= 2;
        last_ = before;
    }
}

void printer::print_operator_name(std::string_view name)
{
    print(is_lower(name.front()) ? "operator " : "operator");
    print(name.ends_with(' ') ? name.substr(0, name.size() - 1) : name);
}

void printer::print_fixed_point(node type)
{
    const node length_type = type->left;
    if (type->number & fixed_point_saturating)
        print("_Sat ");
    if (!has_kind(length_type, kind::builtin_type) || length_type->builtin->style != literal_style::int_style)
        print_all(length_type, ' ');
    print(type->number & fixed_point_accumulator ? "_Accum" : "_Fract");
}

// Templates.

void printer::print_template_id(node instance)
{
    const std::size_t slot = slot_of(instance);
    const remembered_text& known = remembered_[slot];
    if (remembered_instances_[slot] == instance && !lambda_signature_ &&
        (!known.by_pack_index || known.pack_index == pack_index_) && known.steps <= steps_left_ &&
        static_cast<unsigned>(depth_) + known.steps < nesting_level::limit) {
        steps_left_ -= known.steps;
        const std::string_view text(&remembered_characters_[known.offset], known.length);
        // Its qualifiers need no noting again: each lies inside it, before the same character as where it was first
        // printed, for it ends in a bracket.
        return print(text);
    }

    const unsigned reads = context_reads_;
    const unsigned pack_reads = pack_reads_;
    const int pack_index = pack_index_;
    const unsigned steps = steps_left_;
    const std::size_t flushed = flushed_;
    const std::size_t start = length_;
    {
        const temporarily starts(instance_start_, flushed_ + length_);
        const temporarily scope(instance_templates_, templates_);
        print_instance(instance);
    }
    const std::size_t length = length_ - start;
    if (context_reads_ != reads || failed_ || lambda_signature_ || flushed_ != flushed || length > remembered_characters_.size() - remembered_used_)
        return;
    std::memcpy(&remembered_characters_[remembered_used_], &buffer_[start], length);
    remembered_instances_[slot] = instance;
    remembered_[slot] = {static_cast<std::uint16_t>(remembered_used_), static_cast<std::uint16_t>(length),
                         steps - steps_left_, pack_index, pack_reads_ != pack_reads};
    remembered_used_ += length;
}

void printer::print_instance(node instance)
{
    const temporarily hidden(modifiers_, nullptr);
    const node name = instance->left;
    if (java() && has_kind(name, kind::name) && name->text() == "JArray")
        return print_all(instance->right, "[]");
    print(name);
    print_template_arguments(instance->right);
}

// The blanks keep two brackets from reading as a shift. A function type among the arguments is a type, whose
// return type is moved or dropped only in the function that the whole name names.
void printer::print_template_arguments(node arguments)
{
    const temporarily whole_types(options_, options_ & ~(demangle_return_postfix | demangle_return_drop));
    read_last();
    if (last_ == '<')
        print(' ');
    print('<');
    print(arguments);
    if (last_ == '>')
        print(' ');
    print('>');
}

// A parameter that the parser bound to its arguments needs no template in scope.
node printer::lookup_argument(node parameter)
{
    if (has_kind(parameter->right, kind::template_argument_list))
        return nth_argument(parameter->right, parameter->number);
    // A template that the instance being printed put in scope itself is part of it.
    if (templates_ == instance_templates_)
        read_context();
    if (!templates_) {
        fail();
        return nullptr;
    }
    return nth_argument(templates_->instance->right, parameter->number);
}

// Of a pack, the element that is being expanded.
node printer::argument_of(node parameter)
{
    node argument = lookup_argument(parameter);
    if (has_kind(argument, kind::template_argument_list)) {
        ++pack_reads_;
        argument = nth_argument(argument, pack_index_);
    }
    if (!argument)
        fail();
    return argument;
}

// The parameters of a generic lambda's class are those that it declares, then the "auto"s of its signature, which
// has no arguments for them.
void printer::print_lambda(node lambda)
{
    print("{lambda");
    {
        const node head = has_kind(lambda->right, kind::template_head) ? lambda->right : nullptr;
        const temporarily signature(lambda_signature_, true);
        const temporarily declared(lambda_head_, head);
        if (head && head->left)
            print_all('<', head->left, '>');
        print('(');
        if (lambda->left)
            print(lambda->left);
        print(')');
        if (head && head->right)
            print_all(" requires ", head->right);
    }
    print_all('#', lambda->number + 1, '}');
}

// "typename $T", "C $T", "int $N" or "template<typename $T> typename $TT", with "..." before the name of a pack.
void printer::print_parameter_declaration(node declaration, bool in_pack)
{
    const node left = declaration->left;
    switch (declaration->kind) {
    case kind::type_parameter:
        if (left)
            print_all(left, ' ');
        else
            print("typename ");
        break;
    case kind::value_parameter: print_all(left, ' '); break;
    case kind::template_template_parameter: print_all("template<", left, "> typename "); break;
    case kind::parameter_pack:
        if (!left || left->kind == kind::parameter_pack)
            return fail();
        return print_parameter_declaration(left, true);
    default: return fail();
    }
    if (in_pack)
        print("...");
    print_parameter_name(declaration);
}

// Each kind is numbered apart: $T, $T0, $T1 and so on.
void printer::print_parameter_name(node declaration)
{
    print(declaration->kind == kind::type_parameter    ? "$T"
          : declaration->kind == kind::value_parameter ? "$N"
                                                       : "$TT");
    if (declaration->number > 0)
        print(declaration->number - 1);
}

// The declaration, in the head of the lambda whose signature is being printed, of the parameter that PARAMETER
// names; none for one of its "auto"s.
node printer::declared_parameter(node parameter) const
{
    int index = 0;
    for (node cell = lambda_head_ ? lambda_head_->left : nullptr; cell; cell = cell->right, ++index)
        if (index == parameter->number)
            return has_kind(cell->left, kind::parameter_pack) && cell->left->left ? cell->left->left : cell->left;
    return nullptr;
}

void printer::print_template_parameter(node parameter)
{
    if (lambda_signature_) {
        if (const node declaration = declared_parameter(parameter))
            return print_parameter_name(declaration);
        int declared = 0;
        for (node cell = lambda_head_ ? lambda_head_->left : nullptr; cell; cell = cell->right)
            ++declared;
        return print_all("auto:", parameter->number - declared + 1);
    }
    if (const node argument = argument_of(parameter)) {
        // The argument's own parameters are those of the template further out.
        const bool bound = parameter->right;
        const temporarily outer(templates_, bound || !templates_ ? templates_ : templates_->next);
        print(argument);
    }
}

node printer::find_pack(node pattern)
{
    const nesting_level level(depth_);
    if (level.too_deep() || steps_left_ == 0)
        fail();
    else
        --steps_left_;
    if (!pattern || failed_)
        return nullptr;

    switch (pattern->kind) {
    case kind::template_parameter: {
        if (lambda_signature_)
            return nullptr;
        const node argument = lookup_argument(pattern);
        return has_kind(argument, kind::template_argument_list) ? argument : nullptr;
    }
    case kind::pack_expansion:
    case kind::lambda:
    case kind::fixed_point_type: return nullptr;
    default: const node pack = find_pack(pattern->left); return pack ? pack : find_pack(pattern->right);
    }
}

void printer::print_pack_expansion(node pattern)
{
    node pack = find_pack(pattern);
    if (!pack) {
        // A pack that a lambda declares is named as it is declared: "$T...".
        if (has_kind(pattern, kind::template_parameter) && lambda_signature_ && declared_parameter(pattern))
            print(pattern);
        else
            print_subexpression(pattern);
        return print("...");
    }
    for (int index = 0; pack && pack->left; pack = pack->right, ++index) {
        const temporarily element(pack_index_, index);
        print_all(index > 0 ? ", " : "", pattern);
    }
}

// A function's constraints follow it; they name the parameters of its template.
void printer::print_requires_clause(node clause)
{
    print(clause->left);
    node instance = has_kind(clause->left, kind::typed_name) ? clause->left->left : nullptr;
    while (instance && (is_this_qualifier(instance->kind) || instance->kind == kind::local_name))
        instance = instance->kind == kind::local_name ? instance->right : instance->left;
    const print_template entry{templates_, instance};
    const temporarily in_scope(templates_, has_kind(instance, kind::template_id) ? &entry : templates_);
    print_all(" requires ", clause->right);
}

void printer::print_requires_expression(node expression)
{
    print("requires ");
    if (expression->left) {
        const temporarily only_types(options_, options_ & ~(demangle_return_postfix | demangle_return_drop));
        print_all('(', expression->left, ") ");
    }
    print("{ ");
    for (node cell = expression->right; cell && !failed_; cell = cell->right)
        print_all(cell->left, ' ');
    print('}');
}

// (... op x), (x op ...), or (x op ... op y) for either of the two binary folds.
void printer::print_fold(node fold)
{
    const node operands = fold->right;
    if (!has_kind(operands, kind::fold_operands))
        return fail();
    const node op = fold->left;
    print(fold->number == 'l' ? "(... " : "(");
    if (fold->number == 'l') {
        print_operator(op);
        print(' ');
    }
    print_subexpression(operands->left);
    if (fold->number != 'l') {
        print(' ');
        print_operator(op);
        print(" ...");
    }
    if (operands->right) {
        print(' ');
        print_operator(op);
        print(' ');
        print_subexpression(operands->right);
    }
    print(')');
}

void printer::print_designated_initializer(node initializer)
{
    const node designator = initializer->left;
    if (initializer->number == 'i') {
        print_all('.', designator);
    } else if (has_kind(designator, kind::argument_list)) {
        print_all('[', designator->left);
        if (designator->right)
            print_all(" ... ", designator->right->left);
        print(']');
    } else {
        return fail();
    }
    if (!has_kind(initializer->right, kind::designated_initializer))
        print(" = ");
    print(initializer->right);
}

// In a conversion operator that is a template, the parameters in the target type are the operator's own.
void printer::print_cast(node target)
{
    if (!has_kind(target, kind::template_id))
        return print(target);
    const temporarily hidden(modifiers_, nullptr);
    {
        const print_template entry{templates_, target};
        const temporarily in_scope(templates_, &entry);
        print(target->left);
    }
    print_template_arguments(target->right);
}

// Declarators.

// The name and the qualifiers of "this" become modifiers of the function type, which knows where they go.
void printer::print_typed_name(node typed)
{
    const temporarily emptied(modifiers_, nullptr);
    std::array<print_modifier, max_method_pending> pending;
    std::size_t count = 0;
    const auto push = [&](node modifier) {
        if (!modifier || count == max_method_pending) {
            fail();
            return false;
        }
        pending[count] = {modifiers_, modifier, false, templates_};
        modifiers_ = &pending[count++];
        return true;
    };

    node name = typed->left;
    while (push(name) && is_this_qualifier(name->kind))
        name = name->left;
    if (failed_)
        return;

    // A local class's method has its qualifiers inside the local name. They go beneath the name.
    if (name->kind == kind::local_name) {
        node local = has_kind(name->right, kind::default_argument) ? name->right->left : name->right;
        for (; local && is_this_qualifier(local->kind) && push(name); local = local->left)
            pending[count - 2].modifier = local;
    }

    // A function local to another is a template by its own name.
    node instance = name;
    while (has_kind(instance, kind::local_name)) {
        instance = has_kind(instance->right, kind::default_argument) ? instance->right->left : instance->right;
        while (instance && is_this_qualifier(instance->kind))
            instance = instance->left;
    }
    {
        const print_template entry{templates_, instance};
        const temporarily in_scope(templates_, has_kind(instance, kind::template_id) ? &entry : templates_);
        print(typed->right);
    }
    while (count-- > 0) {
        if (!pending[count].printed) {
            print(' ');
            print_modifier_text(pending[count].modifier);
        }
    }
}

// An array copies its qualifiers down to its elements, so this one may be pending already.
void printer::print_qualified(node qualifier)
{
    for (const print_modifier* entry = modifiers_; entry; entry = entry->next) {
        if (entry->printed)
            continue;
        if (!is_type_qualifier(entry->modifier->kind))
            break;
        if (entry->modifier->kind == qualifier->kind)
            return print(qualifier->left);
    }
    print_modified(qualifier, qualifier->left);
}

// A reference to a reference collapses: it is an rvalue reference only when both are.
void printer::print_reference(node reference)
{
    node referred = reference->left;
    if (has_kind(referred, kind::template_parameter) && !lambda_signature_ && !(referred = argument_of(referred)))
        return;
    if (has_kind(referred, kind::reference) || has_kind(referred, reference->kind))
        print_modified(referred, referred->left);
    else
        print_modified(reference, has_kind(referred, kind::rvalue_reference) ? referred->left : reference->left);
}

void printer::print_modified(node modifier, node inner)
{
    print_modifier entry{modifiers_, modifier, false, templates_};
    const temporarily pushed(modifiers_, &entry);
    print(inner);
    if (!entry.printed)
        print_modifier_text(modifier);
}

void printer::print_modifier_text(node modifier)
{
    const node left = modifier->left;
    switch (modifier->kind) {
    case kind::restrict_qualifier:
    case kind::restrict_this: print(" restrict"); return note_qualifier();
    case kind::volatile_qualifier:
    case kind::volatile_this: print(" volatile"); return note_qualifier();
    case kind::const_qualifier:
    case kind::const_this: print(" const"); return note_qualifier();
    case kind::reference_this: return print(" &");
    case kind::rvalue_reference_this: return print(" &&");
    case kind::noexcept_spec:
    case kind::throw_spec: return print_exception_spec(modifier);
    case kind::vendor_qualifier: return print_all(' ', modifier->right);
    case kind::pointer:
        if (!java())
            print('*');
        return;
    case kind::reference: return print('&');
    case kind::rvalue_reference: return print("&&");
    case kind::complex: return print(" complex");
    case kind::imaginary: return print(" imaginary");
    case kind::pointer_to_member: read_last(); return print_all(last_ == '(' ? "" : " ", left, "::*");
    case kind::typed_name: return print(left);
    case kind::vector_type: return print_all(" __vector(", left, ')');
    default: return print(modifier);
    }
}

void printer::print_exception_spec(node spec)
{
    if (spec->kind == kind::noexcept_spec && !spec->right)
        return print(" noexcept");
    print(spec->kind == kind::noexcept_spec ? " noexcept(" : " throw(");
    if (spec->right)
        print(spec->right);
    print(')');
}

// The qualifiers of "this" wait for the suffix pass, which follows the parameter list: const and the like first, then
// & or &&, then what the function may throw, whatever order they were pushed in.
void printer::print_modifier_list(print_modifier* list, bool suffix_pass)
{
    if (!suffix_pass) {
        print_modifier_group<modifier_group::declarator>(list);
        return;
    }
    if (print_modifier_group<modifier_group::suffix>(list)) {
        print_modifier_group<modifier_group::reference>(list);
        print_modifier_group<modifier_group::exception>(list);
    }
}

// Whether it passed over entries of the later groups.
template <printer::modifier_group group>
bool printer::print_modifier_group(print_modifier* list)
{
    bool later_groups = false;
    for (print_modifier* entry = list; entry && !failed_; entry = entry->next) {
        if (entry->printed)
            continue;
        const kind k = entry->modifier->kind;
        const bool is_reference = is_reference_this(k);
        const bool is_exception = is_exception_spec(k);
        bool wanted;
        if constexpr (group == modifier_group::declarator)
            wanted = !is_this_qualifier(k) && !is_exception;
        else if constexpr (group == modifier_group::suffix)
            wanted = !is_reference && !is_exception;
        else if constexpr (group == modifier_group::reference)
            wanted = is_reference;
        else
            wanted = is_exception;
        later_groups |= is_reference || is_exception;
        if (!wanted)
            continue;
        entry->printed = true;
        const temporarily in_scope(templates_, entry->templates);
        // A function, an array or a local scope prints what lies beneath it itself.
        switch (entry->modifier->kind) {
        case kind::function_type: print_parameter_part(entry->modifier, entry->next); return false;
        case kind::array_type: print_array_part(entry->modifier, entry->next); return false;
        case kind::local_name: print_local_scope(entry->modifier); return false;
        default: print_modifier_text(entry->modifier);
        }
    }
    return later_groups;
}

void printer::print_local_scope(node local)
{
    {
        const temporarily hidden(modifiers_, nullptr);
        read_context();
        const bool drop = local == return_dropped_scope_ && has_kind(local->left, kind::typed_name);
        const temporarily enclosing(options_, drop ? options_ | demangle_return_drop : options_);
        print_all(local->left, scope_separator());
    }
    node entity = local->right;
    if (has_kind(entity, kind::default_argument)) {
        print_all("{default arg#", entity->number + 1, "}::");
        entity = entity->left;
    }
    while (entity && is_this_qualifier(entity->kind))
        entity = entity->left;
    print(entity);
}

// The name of the function whose type is being printed, when it is local to another function.
node printer::pending_local_scope(const print_modifier* pending)
{
    for (const print_modifier* entry = pending; entry; entry = entry->next)
        if (!entry->printed && entry->modifier->kind == kind::local_name)
            return entry->modifier;
    return nullptr;
}

void printer::print_function_type(node function)
{
    // Only the outermost function's return type is moved or dropped. A function local to another is named after
    // that one, whose return type is then dropped as well: it is no more part of the name than the outer one's.
    const bool postfix = options_ & demangle_return_postfix;
    const bool drop = !postfix && (options_ & demangle_return_drop);
    if (options_ & (demangle_return_postfix | demangle_return_drop))
        read_context();
    const node return_type = drop ? nullptr : function->left;
    const temporarily inner(options_, options_ & ~(demangle_return_postfix | demangle_return_drop));
    const temporarily scope(return_dropped_scope_, drop ? pending_local_scope(modifiers_) : nullptr);

    if (return_type && !postfix) {
        print_modifier entry{modifiers_, function, false, templates_};
        const temporarily pushed(modifiers_, &entry);
        print(return_type);
        if (entry.printed) // it returns a pointer to a function, whose declarator surrounds this one
            return;
        print(' ');
    }
    print_parameter_part(function, modifiers_);
    if (return_type && postfix)
        print(return_type);
}

void printer::print_parameter_part(node function, print_modifier* pending)
{
    bool parentheses = false;
    bool blank = false;
    for (const print_modifier* entry = pending; entry && !entry->printed && !parentheses; entry = entry->next) {
        const kind k = entry->modifier->kind;
        blank = is_type_qualifier(k) || k == kind::vendor_qualifier || k == kind::complex || k == kind::imaginary ||
                k == kind::pointer_to_member;
        parentheses = blank || k == kind::pointer || k == kind::reference || k == kind::rvalue_reference;
    }

    const temporarily hidden(modifiers_, nullptr);
    if (parentheses) {
        read_last();
        if (last_ != ' ' && (blank || (last_ != '(' && last_ != '*')))
            print(' ');
        print('(');
    }
    print_modifier_list(pending, false);
    if (parentheses)
        print(')');
    print('(');
    if (function->right) {
        const temporarily only_the_name(return_dropped_scope_, nullptr);
        print(function->right);
    }
    print(')');
    print_modifier_list(pending, true);
}

// Qualifiers of an array are those of its elements, so they move above it on the stack.
void printer::print_array_type(node array)
{
    print_modifier* const outer = modifiers_;
    std::array<print_modifier, max_pending> pending;
    pending[0] = {outer, array, false, templates_};
    std::size_t count = 1;
    for (print_modifier* entry = outer; entry && is_type_qualifier(entry->modifier->kind); entry = entry->next) {
        if (entry->printed)
            continue;
        if (count == max_pending) {
            fail();
            return;
        }
        pending[count] = {&pending[count - 1], entry->modifier, false, entry->templates};
        entry->printed = true;
        ++count;
    }

    {
        const temporarily pushed(modifiers_, &pending[count - 1]);
        print(array->right);
    }
    if (pending[0].printed)
        return;
    while (--count > 0)
        print_modifier_text(pending[count].modifier);
    print_array_part(array, outer);
}

void printer::print_array_part(node array, print_modifier* pending)
{
    while (pending && pending->printed)
        pending = pending->next;
    const bool inner_dimension = pending && pending->modifier->kind == kind::array_type;
    const bool parentheses = pending && !inner_dimension;

    print(parentheses ? " (" : "");
    print_modifier_list(pending, false);
    print(parentheses ? ") [" : inner_dimension ? "[" : " [");
    if (array->left)
        print(array->left);
    print(']');
}

// Expressions.

void printer::print_operator(node op)
{
    if (has_kind(op, kind::operator_name))
        print(op->op->name);
    else
        print(op);
}

void printer::print_subexpression(node operand)
{
    if (has_kind(operand, kind::name) || has_kind(operand, kind::qualified_name) ||
        has_kind(operand, kind::function_parameter) || has_kind(operand, kind::initializer_list) ||
        has_kind(operand, kind::keyword_call) || has_kind(operand, kind::named_cast) || has_kind(operand, kind::fold) ||
        has_kind(operand, kind::requires_expression) || has_kind(operand, kind::destructor) ||
        has_kind(operand, kind::operator_name))
        print(operand);
    else
        print_all('(', operand, ')');
}

void printer::print_unary(node op, node operand)
{
    const std::string_view code = operator_code(op);
    // The address of a method is written without its parameters.
    if (code == "ad" && has_kind(operand, kind::typed_name) && has_kind(operand->left, kind::qualified_name) &&
        has_kind(operand->right, kind::function_type))
        operand = operand->left;
    if (has_kind(operand, kind::binary_arguments)) {
        print_subexpression(operand->left);
        return print_operator(op);
    }

    if (has_kind(op, kind::cast)) {
        print('(');
        print_cast(op->left);
        print(')');
    } else {
        print_operator(op);
    }
    if (code == "gs")
        print(operand);
    else if (code == "st")
        print_all('(', operand, ')');
    else
        print_subexpression(operand);
}

void printer::print_binary(node op, node operands)
{
    if (!has_kind(operands, kind::binary_arguments)) {
        fail();
        return;
    }
    const std::string_view code = operator_code(op);
    node first = operands->left;
    const node second = operands->right;
    if (code == "cl" && has_kind(first, kind::typed_name)) {
        if (!has_kind(first->right, kind::function_type))
            fail();
        first = first->left;
    }

    // A bare ">" would end the template's argument list.
    print(code == "gt" ? "(" : "");
    print_subexpression(first);
    if (code == "ix") {
        print_all('[', second, ']');
    } else {
        if (code != "cl")
            print_operator(op);
        print_subexpression(second);
    }
    print(code == "gt" ? ")" : "");
}

void printer::print_ternary(node op, node operands)
{
    if (!has_kind(operands, kind::ternary_first) || !has_kind(operands->right, kind::ternary_second)) {
        fail();
        return;
    }
    const node first = operands->left;
    const node second = operands->right->left;
    const node third = operands->right->right;
    if (operator_code(op) == "qu") {
        print_subexpression(first);
        print_operator(op);
        print_subexpression(second);
        print(" : ");
        return print_subexpression(third);
    }

    print_all(operator_code(op) == "na" ? "new[]" : "new", ' ');
    if (first && first->left) {
        print_subexpression(first);
        print(' ');
    }
    print(second);
    if (third)
        print_subexpression(third);
}

// What decltype holds is an expression: no type in it, an array's bound say, is the declarator of the name whose
// type is being printed, so that name waits for the type outside.
void printer::print_decltype(node expression)
{
    print("decltype (");
    {
        const temporarily hidden(modifiers_, nullptr);
        print(expression);
    }
    print(')');
}

void printer::print_literal(node literal)
{
    using enum literal_style;
    const node type = literal->left;
    const node value = literal->right;
    const bool negative = literal->kind == kind::negative_literal;
    const std::string_view sign = negative ? "-" : "";
    const literal_style style = has_kind(type, kind::builtin_type) ? type->builtin->style : plain;
    // An array's literal is a string, whose characters the name does not hold.
    if (!value && has_kind(type, kind::array_type))
        return print_all("\"<", type, ">\"");
    // The null pointer, with its value written or without.
    if (!value || (has_kind(type, kind::builtin_type) && type->builtin->name == "decltype(nullptr)" &&
                   has_kind(value, kind::name) && value->text() == "0" && !negative))
        return print("nullptr");

    if (has_kind(value, kind::name)) {
        if (style >= int_style && style <= unsigned_long_long_style) {
            static constexpr std::string_view suffixes[] = {"", "u", "l", "ul", "ll", "ull"};
            return print_all(sign, value, suffixes[static_cast<int>(style) - static_cast<int>(int_style)]);
        }
        if (style == bool_style && !negative && (value->text() == "0" || value->text() == "1"))
            return print(value->text() == "1" ? "true" : "false");
    }
    print_all('(', type, ')', sign);
    if (style == float_style)
        print_all('[', value, ']');
    else
        print(value);
}

} // namespace

bool demangle_print_callback(demangle_options options, const demangle_component* tree, demangle_sink sink,
                             unsigned max_steps)
{
    return printer(options, sink, max_steps).run(tree);
}

std::optional<printed_qualifiers> demangle_print_noting_qualifiers(demangle_options options,
                                                                   const demangle_component* tree, demangle_sink sink,
                                                                   unsigned max_steps)
{
    printed_qualifiers qualifiers;
    if (!printer(options, sink, max_steps, &qualifiers).run(tree))
        return std::nullopt;
    return qualifiers;
}

} // namespace kiv
