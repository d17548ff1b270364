// The entry to the C grammar, and its actions: each writes the groups of elements that one rule stands for.
#include "lang/c/actions.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "lang/c/grammar.h"
#include "lang/c/lexer.h"
#include "lang/grammar_actions.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "ui/ui_file.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/members.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

block_symbol lookup_variable(std::string_view name, const block* scope)
{
    return lookup_symbol_in_language(name, scope, VAR_DOMAIN, parser_state.language()->la_number);
}

// Returns the type with typedefs stripped, which scoped_name writes into the expression;
// scoped_destructor calls it only for the check. Classes pass through is_struct_or_union, and
// enumerations are refused here.
type* require_aggregate(type* scope)
{
    type* resolved = check_typedef(scope);
    if (!resolved->is_struct_or_union() && resolved->code() != TYPE_CODE_NAMESPACE)
        throw_formatted_error("`%s' is not defined as an aggregate type.", type_tag_or_name(resolved));
    return resolved;
}

} // namespace

int c_parse()
{
    // The grammar's trace flag follows parser_debug for this parse and is put back on every way
    // out, including when a rule throws an error.
    const scoped_restore tracing(c_grammar_debug, parser_debug);
    c_lexer lexer;
    c_actions actions;
    return c_grammar_parse(lexer, actions);
}

void c_parse_error(std::string_view message)
{
    // Backing up to the start of the last token makes the message quote that token instead of the
    // text after it. Before any token start is recorded, the input pointer stays where it is.
    if (parser_state.previous_token_start.data())
        parser_state.input_pointer = parser_state.previous_token_start;
    throw_formatted_error("A %s in expression, near `%s'.", message.empty() ? "error" : message,
                          parser_state.input_pointer);
}

// Constants.

void c_actions::name_as_integer(std::string_view digits)
{
    // The digits must already be known to form an integer: the result is unwrapped here with no
    // parse message for a failure.
    const c_number number = parse_c_integer(digits).value();
    write_exp_long_constant(number.type, number.integer);
}

void c_actions::boolean(bool truth)
{
    write_exp_long_constant(arch_builtin_types(parser_state.arch()).builtin_bool, truth);
}

void c_actions::floating(const c_number& number)
{
    write_group(OP_DOUBLE, [&] {
        write_exp_elt_type(number.type);
        write_exp_elt_dblcst(number.floating);
    });
}

void c_actions::decimal_floating(const c_number& number)
{
    write_group(OP_DECFLOAT, [&] {
        write_exp_elt_type(number.type);
        write_exp_elt_decfloatcst(number.decimal);
    });
}

void c_actions::character(const c_literal& literal)
{
    const std::string text(literal.text);
    write_exp_string_vector(literal.kind, {&text, 1});
}

// Adjacent literals make one string. A plain one takes on the kind of its neighbours.
void c_actions::string(std::span<const c_literal> pieces)
{
    // Narrow is the neutral start, and kind leaves it at most once. With L"a" "b" the result is
    // wide, whichever comes first, while L"a" u"b" meets two different kinds and is an error.
    int kind = c_string_narrow;
    std::vector<std::string> texts;
    for (const c_literal& piece : pieces) {
        // The test relies on the string kinds being numbered without a gap from c_string_narrow to
        // c_string_32. Another kind here means a fault in the parser and not in what the user
        // typed, hence the internal error.
        if (piece.kind < c_string_narrow || piece.kind > c_string_32)
            KIV_INTERNAL_ERROR("unrecognized type in string concatenation");
        if (piece.kind != c_string_narrow) {
            if (kind != c_string_narrow && kind != piece.kind)
                throw_formatted_error("Undefined string concatenation.");
            kind = piece.kind;
        }
        texts.emplace_back(piece.text);
    }
    write_exp_string_vector(kind, texts);
}

std::vector<c_literal>* c_actions::new_literal_list(const c_literal& first)
{
    // The grammar holds this pointer while later lists are added. Appending to a deque leaves its
    // existing elements in place, so the pointer stays good until the c_actions object goes; a
    // vector of lists would not give that.
    return &literal_lists_.emplace_back(1, first);
}

// A reference's size is that of what it refers to, as the size of a variable that is a reference is.
void c_actions::size_of(type* measured)
{
    type* resolved = check_typedef(measured);
    // A typedef that names "char &" is seen through twice, once to find the reference and once for
    // its target, giving 1. Types other than references are passed on as given, typedef included.
    write_type_size(resolved->code() == TYPE_CODE_REF ? check_typedef(resolved->target_type()) : measured);
}

// Operators.

void c_actions::typed_operator(exp_opcode op, type* operand_type)
{
    write_group(op, [&] { write_exp_elt_type(operand_type); });
}

void c_actions::modifying_assignment(exp_opcode op)
{
    // The group carries the plain operator as data: for "a += b", op is the opcode of "+".
    write_group(BINOP_ASSIGN_MODIFY, [&] { write_exp_elt_opcode(op); });
}

void c_actions::member(exp_opcode access, std::string_view name)
{
    write_group(access, [&] { write_exp_string(name); });
}

void c_actions::member_to_complete(exp_opcode access, std::string_view prefix)
{
    // The mark has to be set before the group is written, while the output still ends ahead of the
    // member access.
    mark_struct_expression();
    member(access, prefix);
}

// "object.Class::member" is "object.*&Class::member".
void c_actions::qualified_member(exp_opcode access)
{
    // Operands come before their operators in the output, so the address is taken of the scoped
    // name first, and access then applies to the object and that pointer. The two lines cannot be
    // swapped.
    write_exp_elt_opcode(UNOP_ADDR);
    write_exp_elt_opcode(access);
}

// The evaluator will look for the function in the namespaces of the arguments.
void c_actions::unresolved_function(std::string_view name)
{
    write_group(OP_ADL_FUNC, [&] {
        write_exp_elt_block(parser_state.context_block);
        // No function is chosen yet, so the symbol's slot holds null and the block and name are
        // kept for the later search.
        write_exp_elt_sym(nullptr);
        write_exp_string(name);
    });
}

void c_actions::call(longest argument_count)
{
    write_group(OP_FUNCALL, [&] { write_exp_elt_longcst(argument_count); });
}

void c_actions::overload_selection(std::span<type* const> parameters)
{
    // A "const" after the list plays no part in the choice, and must not cling to the next type in the expression.
    get_type_stack();
    write_group(TYPE_INSTANCE, [&] {
        // The count stands on both sides of the types, so the length of the group can be found
        // from either end. The two must agree.
        write_exp_elt_longcst(std::ssize(parameters));
        std::ranges::for_each(parameters, write_exp_elt_type);
        write_exp_elt_longcst(std::ssize(parameters));
    });
}

void c_actions::array(longest element_count)
{
    write_group(OP_ARRAY, [&] {
        // These are the lowest and highest index, not a length: three elements give 0 and 2.
        write_exp_elt_longcst(0);
        write_exp_elt_longcst(element_count - 1);
    });
}

// Variables.

void c_actions::variable(const c_name& name)
{
    if (name.symbol) {
        // Only a symbol whose value depends on a frame ties the expression to a block. Noting the
        // block for others would bind the expression to a scope it does not need.
        if (symbol_read_needs_frame(name.symbol))
            note_innermost_block(name.block);
        write_variable(nullptr, name.symbol);
    } else if (name.is_field_of_this) {
        // A bare field name is written as this->name. Since "this" belongs to a frame, the block
        // is noted without a further test.
        note_innermost_block(name.block);
        write_group(OP_THIS, [] {});
        member(STRUCTOP_PTR, name.text);
    } else {
        write_linker_symbol(name.text);
    }
}

void c_actions::entry_value(const c_name& name)
{
    // The null test must come first, as the other two read the symbol. A parameter that can be
    // read without a frame is refused as well.
    if (!name.symbol || !name.symbol->is_argument || !symbol_read_needs_frame(name.symbol))
        throw_formatted_error("@entry can be used only for function parameters, not for \"%s\"", name.text);
    write_group(OP_VAR_ENTRY_VALUE, [&] { write_exp_elt_sym(name.symbol); });
}

void c_actions::global_variable(std::string_view name)
{
    // No block is passed, so the context of the expression plays no part, and unlike in variable()
    // no innermost block is noted.
    if (symbol* found = lookup_variable(name, nullptr).sym)
        write_variable(nullptr, found);
    else
        write_linker_symbol(name);
}

const block* c_actions::function_block(const c_name& function)
{
    if (!function.symbol)
        throw_formatted_error("No file or function \"%s\".", function.text);
    return function.symbol->function_block;
}

namespace {

// An enumerator named by its enumeration, as any may be: the enumerator's own name may be qualified by either the
// enumeration or the scope around it.
const field* find_enumerator(const type* enumeration, std::string_view name)
{
    for (const field& candidate : enumeration->fields()) {
        const std::string_view own = text_or_empty(candidate.name);
        // For "red", "N::red" matches: 6 > 5, and the two characters before the ending are "::".
        // "infrared" fails, as those are "ra". The size test also keeps the subtraction from
        // wrapping below zero. The first match wins.
        if (own == name || (own.size() > name.size() + 2 && own.ends_with(name) &&
                            own.substr(own.size() - name.size() - 2, 2) == "::"))
            return &candidate;
    }
    return nullptr;
}

} // namespace

void c_actions::scoped_name(type* scope, std::string_view name)
{
    // Enumerations must be handled before require_aggregate, which would reject them. The
    // enumerator becomes a constant of the enumeration's type, so no scope lookup is left for
    // evaluation.
    if (type* enumeration = check_typedef(scope); enumeration->code() == TYPE_CODE_ENUM) {
        const field* enumerator = find_enumerator(enumeration, name);
        if (!enumerator)
            throw_formatted_error("No enumerator \"%s\" in enumeration \"%s\".", name, type_tag_or_name(enumeration));
        return write_exp_long_constant(enumeration, enumerator->enumval());
    }
    type* aggregate = require_aggregate(scope);
    write_group(OP_SCOPE, [&] {
        write_exp_elt_type(aggregate);
        write_exp_string(name);
    });
}

void c_actions::scoped_destructor(type* scope, std::string_view name)
{
    const std::string destructor = string_printf("~%s", name);
    // scoped_name makes this check too, but only after it has accepted enumerations. Without the
    // check here, a destructor name on an enumeration would go further before being refused.
    require_aggregate(scope);
    check_destructor_name(destructor, scope);
    scoped_name(scope, destructor);
}

// Had NAME been a type within the scope, the lexer would have joined the two.
void c_actions::reject_inner_scope(type* scope, std::string_view name)
{
    throw_formatted_error("No type \"%s\" within class or namespace \"%s\".", name, type_tag_or_name(scope));
}

// Types.

type* c_actions::named_type(std::string_view name)
{
    return lookup_typename(parser_state.language(), parser_state.arch(), name);
}

type* c_actions::signed_type(const char* name)
{
    return lookup_signed_typename(parser_state.language(), parser_state.arch(), text_or_empty(name));
}

type* c_actions::unsigned_type(const char* name)
{
    return lookup_unsigned_typename(parser_state.language(), parser_state.arch(), text_or_empty(name));
}

type* c_actions::declared_type(type* base, type_stack* declarator)
{
    // The declarator is moved from, so each saved one can be used only once. It must be on the
    // stack before follow_types applies it to the base.
    push_type_stack(std::move(*declarator));
    return follow_types(base);
}

type_stack* c_actions::save_type_stack()
{
    return &declarators_.emplace_back(get_type_stack());
}

type_stack* c_actions::array_declarator(type_stack* inner, longest element_count)
{
    if (inner)
        push_type_stack(std::move(*inner));
    // The stack is read from the top, so the size goes beneath its tp_array marker. For "(*p)[3]"
    // the inner pointer lies lowest: the base first becomes an array of 3, then a pointer to that
    // array.
    push_type_int(element_count);
    push_type(tp_array);
    return save_type_stack();
}

type_stack* c_actions::function_declarator(type_stack* inner, std::vector<type*>* parameters)
{
    if (inner)
        push_type_stack(std::move(*inner));
    // A null list means no parameters were given and is pushed as an empty one. A list that is
    // given is emptied by the move.
    push_typelist(parameters ? std::move(*parameters) : std::vector<type*>());
    return save_type_stack();
}

std::vector<type*>* c_actions::new_type_list(type* first)
{
    return &type_lists_.emplace_back(1, first);
}

void c_actions::check_parameters(std::span<type* const> parameters)
{
    const auto is_void = [](type* parameter) {
        return parameter && check_typedef(parameter)->code() == TYPE_CODE_VOID;
    };
    // "(void)" alone passes, "(void, int)" stops here, and "(int, void)" stops at the next test.
    // Typedefs of void count as void, and null entries are skipped.
    if (parameters.size() > 1 && is_void(parameters[0]))
        throw_formatted_error("parameter types following 'void'");
    // Taking subspan(1) needs at least one entry, so the list must not be empty; new_type_list
    // starts each list with one.
    if (std::ranges::any_of(parameters.subspan(1), is_void))
        throw_formatted_error("'void' invalid as parameter type");
}

// Operator functions.

c_name c_actions::operator_name(std::string_view spelling)
{
    // The text is copied into names_ because the formatted string is a temporary. The name
    // therefore stays readable only as long as this object.
    return {.text = names_.copy_string(string_printf("operator%s", spelling))};
}

c_name c_actions::assignment_operator_name(exp_opcode op)
{
    const auto operators = c_operator_table();
    const auto row = std::ranges::find(operators, op, &operator_row::opcode);
    // The table holds the plain operators, so the "=" is added here: the row for "+" gives
    // "operator+=".
    return operator_name(row != operators.end() ? string_printf("%s=", row->text) : "unknown");
}

c_name c_actions::conversion_operator_name(type* target)
{
    mem_file spelling;
    // The space keeps the keyword apart from the type, as in "operator int".
    spelling.write(" ");
    c_print_type(target, "", spelling, -1, 0);
    return operator_name(spelling.text());
}

} // namespace kiv
