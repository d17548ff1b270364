// Operators applied to class objects, which the program defines as functions.

#include "common/errors.h"
#include "lang/language.h"
#include "value/arithmetic.h"
#include "value/builtin_types.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/overload.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kiv {

namespace {

struct operator_spelling {
    exp_opcode op;
    std::string_view text;
    bool combines_with_assignment = false;
};

constexpr operator_spelling binary_operators[] = {
    {BINOP_ADD, "+", true},
    {BINOP_SUB, "-", true},
    {BINOP_MUL, "*", true},
    {BINOP_DIV, "/", true},
    {BINOP_REM, "%", true},
    {BINOP_BITWISE_AND, "&", true},
    {BINOP_BITWISE_IOR, "|", true},
    {BINOP_BITWISE_XOR, "^", true},
    {BINOP_LSH, "<<"},
    {BINOP_RSH, ">>"},
    {BINOP_LOGICAL_AND, "&&"},
    {BINOP_LOGICAL_OR, "||"},
    {BINOP_EQUAL, "=="},
    {BINOP_NOTEQUAL, "!="},
    {BINOP_LESS, "<"},
    {BINOP_GTR, ">"},
    {BINOP_LEQ, "<="},
    {BINOP_GEQ, ">="},
    {BINOP_ASSIGN, "="},
    {BINOP_SUBSCRIPT, "[]"},
    {BINOP_MIN, "<?"},
    {BINOP_MAX, ">?"},
};

constexpr operator_spelling unary_operators[] = {
    {UNOP_NEG, "-"},           {UNOP_LOGICAL_NOT, "!"},    {UNOP_COMPLEMENT, "~"},    {UNOP_IND, "*"},
    {UNOP_PREINCREMENT, "++"}, {UNOP_POSTINCREMENT, "++"}, {UNOP_PREDECREMENT, "--"}, {UNOP_POSTDECREMENT, "--"},
    {UNOP_PLUS, "+"},          {STRUCTOP_PTR, "->"},
};

const operator_spelling* find_spelling(std::span<const operator_spelling> table, exp_opcode op)
{
    auto row = std::ranges::find(table, op, &operator_spelling::op);
    return row == table.end() ? nullptr : &*row;
}

bool is_class_operand(type* t)
{
    t = check_typedef(t);
    return (t->code() == TYPE_CODE_REF ? check_typedef(t->target_type()) : t)->code() == TYPE_CODE_STRUCT;
}

// The first argument comes as the object's address and is left as what the function wants in its place.
callable_member value_find_cplus_operator(std::vector<value*>& arguments, const std::string& name, eval_mode mode)
{
    overload_choice choice = find_overload_match({.search = overload_search::both,
                                                  .name = name,
                                                  .arguments = arguments,
                                                  .locate_virtual = mode == eval_normal,
                                                  .none_is_error = false});
    if (choice.method) {
        arguments[0] = choice.object;
        return {choice.method, choice.is_static};
    }
    if (!choice.function)
        throw_formatted_error("Could not find %s.", name);
    arguments[0] = value_ind(arguments[0]);
    return {value_of_variable(choice.function, nullptr), false};
}

// `other` may be null.
value* call_operator(const std::string& name, value* object, value* other, eval_mode mode)
{
    // Only the type of the result is wanted, for which an object without an address will do.
    bool is_notional = mode != eval_normal && value_lval_const(object) != lval_memory;
    value* addressable = is_notional ? value_zero(value_type(object), lval_memory) : object;

    // Outside C++ the object's address is not needed to learn that there is no such member.
    bool is_cplus = current_language->la_number == language_number::cplus;
    if (!is_cplus && !check_field(value_type(object), name))
        throw_error(error_code::not_found, "Structure has no component named %s.", name);

    std::vector<value*> arguments{value_address_of(addressable)};
    if (other)
        arguments.push_back(other);
    callable_member callee = is_cplus ? value_find_cplus_operator(arguments, name, mode)
                                      : value_struct_method(addressable, arguments, name, "structure");
    type* result = callee.function ? check_typedef(value_type(callee.function))->target_type() : nullptr;
    if (!result)
        throw_error(error_code::not_found, "member function %s not found", name);

    if (mode != eval_normal)
        return value_zero(result, value_lval_const(object));
    return call_function_by_hand(callee.function, std::span(arguments).subspan(callee.is_static));
}

} // namespace

bool binop_types_user_defined(exp_opcode op, type* a, type* b)
{
    return op != BINOP_ASSIGN && op != BINOP_CONCAT && (is_class_operand(a) || is_class_operand(b));
}

bool binop_user_defined(exp_opcode op, value* a, value* b)
{
    return binop_types_user_defined(op, value_type(a), value_type(b));
}

bool unop_user_defined(exp_opcode op, value* v)
{
    return op != UNOP_ADDR && is_class_operand(value_type(v));
}

value* value_user_binop(value* a, value* b, exp_opcode op, exp_opcode modifying_op, eval_mode mode)
{
    a = coerce_ref(a);
    if (!is_class_operand(value_type(a)))
        throw_formatted_error("Can't do that binary op on that type");
    bool modifies = op == BINOP_ASSIGN_MODIFY;
    const operator_spelling* spelling = find_spelling(binary_operators, modifies ? modifying_op : op);
    if (!spelling || (modifies && !spelling->combines_with_assignment))
        throw_formatted_error("Invalid binary operation specified.");
    return call_operator(string_printf("operator%s%s", spelling->text, modifies ? "=" : ""), a, coerce_ref(b), mode);
}

value* value_user_unop(value* v, exp_opcode op, eval_mode mode)
{
    v = coerce_ref(v);
    if (!is_class_operand(value_type(v)))
        throw_formatted_error("Can't do that unary op on that type");
    const operator_spelling* spelling = find_spelling(unary_operators, op);
    if (!spelling)
        throw_formatted_error("Invalid unary operation specified.");

    value* postfix_marker = nullptr;
    if (op == UNOP_POSTINCREMENT || op == UNOP_POSTDECREMENT)
        postfix_marker = value_from_longest(arch_builtin_types(get_type_arch(value_type(v))).builtin_int, 0);
    return call_operator(string_printf("operator%s", spelling->text), v, postfix_marker, mode);
}

} // namespace kiv
