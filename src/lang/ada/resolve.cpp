// After an Ada expression is parsed, every name that denotes several entities is bound to one, by the types of the
// arguments and of the context, else by asking the user; and an operator on operands that the language's own does
// not take becomes a call of the user's function of that name. The choice is written into the expression, so that
// evaluating it again never asks again.
#include "lang/ada/resolve.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "expr/builder.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame_values.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/known_types.h"
#include "lang/ada/lookup.h"
#include "lang/ada/names.h"
#include "lang/ada/opcodes.h"
#include "symtab/block.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <deque>
#include <string>

namespace kiv {
namespace {

// The names that the grammar could not bind, until the next expression is parsed.
struct placeholder_store {
    // Deques, because appending moves no existing element: a symbol points into its string's
    // characters, and expressions point at the symbols. In a vector, growth would leave both kinds
    // of pointer dangling.
    std::deque<std::string> names;
    std::deque<symbol> symbols;
    // A count rather than a flag, since resolving one expression may read a variable whose
    // renaming is parsed and resolved in turn.
    int resolving = 0; // expressions being resolved, whose placeholders must stay
};

placeholder_store& placeholders()
{
    static placeholder_store store;
    return store;
}

// A constant of enumeration type. Such a literal is treated as overloadable, much like a function
// without parameters.
bool is_enumeration_literal(const symbol* sym)
{
    return sym->aclass == LOC_CONST && sym->type && sym->type->code() == TYPE_CODE_ENUM;
}

bool is_unresolved(const exp_element& element)
{
    // UNDEF_DOMAIN is the mark that ada_unresolved_placeholder puts on its symbols. Once bind has
    // stored a real symbol over the placeholder, this turns false.
    return element.symbol && element.symbol->domain == UNDEF_DOMAIN;
}

type* resolved(type* t)
{
    return t ? check_typedef(t) : nullptr;
}

// Follows a subtype down to the type it restricts. The depth limit ends the loop even if the
// targets form a cycle.
type* base_of_ranges(type* t)
{
    for (int depth = 0; t && t->code() == TYPE_CODE_RANGE && t->target_type() && depth < 64; ++depth)
        t = t->target_type();
    return t;
}

// A range counts as what it ranges over: one over integers is numeric, one over an enumeration is
// not. A range that is its own target is rejected, which keeps the recursion finite.
bool is_numeric(type* t)
{
    t = resolved(t);
    if (!t)
        return false;
    switch (t->code()) {
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT: return true;
    case TYPE_CODE_RANGE: return t->target_type() && t->target_type() != t && is_numeric(t->target_type());
    default: return false;
    }
}

// Like is_numeric but without floating point, for the operands of mod, rem and the bitwise
// operators and for the exponent of BINOP_EXP.
bool is_integral(type* t)
{
    t = resolved(t);
    if (!t)
        return false;
    if (t->code() == TYPE_CODE_INT)
        return true;
    return t->code() == TYPE_CODE_RANGE && t->target_type() && t->target_type() != t && is_integral(t->target_type());
}

bool is_scalar(type* t)
{
    t = resolved(t);
    if (!t)
        return false;
    const type_code code = t->code();
    return code == TYPE_CODE_INT || code == TYPE_CODE_RANGE || code == TYPE_CODE_ENUM || code == TYPE_CODE_FLT;
}

bool is_descriptor(type* t)
{
    return t && ada_is_array_descriptor_type(t);
}

bool is_array_or_descriptor(type* t)
{
    t = resolved(t);
    return t && (t->code() == TYPE_CODE_ARRAY || is_descriptor(t));
}

// Whether the built-in meaning of the operator takes operands of these types.
bool possible_user_operator(exp_opcode op, type* t0, type* t1)
{
    t0 = resolved(t0);
    t1 = resolved(t1);
    if (!t0)
        return false;
    // True means that a user's function should be looked for. Integer + Integer gives false and
    // stays built in; record + Integer gives true. A binary operator whose second type is null
    // also gives true in the numeric, integral and scalar cases, because those tests reject null.
    switch (op) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV: return !(is_numeric(t0) && is_numeric(t1));
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR: return !(is_integral(t0) && is_integral(t1));
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ: return !(is_scalar(t0) && is_scalar(t1));
    case BINOP_EXP: return !(is_numeric(t0) && is_integral(t1));
    case BINOP_CONCAT: return !(ada_is_array_or_access_to_array(t0) && ada_is_array_or_access_to_array(t1));
    case UNOP_NEG:
    case UNOP_LOGICAL_NOT:
    case UNOP_PLUS:
    case UNOP_ABS: return !is_numeric(t0);
    default: return false;
    }
}

// Lists the same opcodes as the switch in possible_user_operator, and the two must stay in step:
// an opcode missing from either keeps its built-in meaning, as BINOP_LOGICAL_AND and
// BINOP_LOGICAL_OR do. A new one also needs a name that operator_decoded_name can find, or
// resolving it ends in an error.
bool may_be_user_defined(exp_opcode op)
{
    switch (op) {
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ:
    case BINOP_EXP:
    case BINOP_CONCAT:
    case UNOP_NEG:
    case UNOP_LOGICAL_NOT:
    case UNOP_PLUS:
    case UNOP_ABS: return true;
    default: return false;
    }
}

std::string_view operator_decoded_name(exp_opcode op)
{
    if (op == BINOP_ADD)
        return "\"+\"";
    for (const ada_operator_name_row& row : ada_operator_names())
        if (row.op == op)
            return row.decoded;
    throw_formatted_error("Could not find operator name for opcode");
}

bool arguments_match(const symbol* candidate, std::span<value* const> arguments)
{
    // A literal named without arguments is accepted here, since its type is an enumeration and
    // would fail the function test below.
    if (is_enumeration_literal(candidate) && arguments.empty())
        return true;
    type* function = resolved(candidate->type);
    if (!function || function->code() != TYPE_CODE_FUNC || function->nfields() != std::ssize(arguments))
        return false;
    // Called after the counts are known to agree, so the index is valid for both lists. An
    // argument without a value, as a type name yields, rules the candidate out. The final true
    // lets an object stand for an access parameter.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (!arguments[i] || !ada_formal_accepts(function->fields()[i].type, value_type(arguments[i]), true))
            return false;
    return true;
}

// Judges the type that a use of the candidate would yield: the return type of a function, else the
// symbol's own type. A missing type counts as a match, so that incomplete symbols are not dropped.
bool result_matches(const symbol* candidate, type* context)
{
    type* t = candidate->type;
    if (!t)
        return true;
    type* result = resolved(t);
    if (result->code() == TYPE_CODE_FUNC)
        result = resolved(result->target_type());
    result = base_of_ranges(result);
    context = base_of_ranges(resolved(context));
    if (!result)
        return true;
    // Enumerations must be the very same type, which is what separates two literals of one name:
    // with a context of type Color, the Red of Color matches and the Red of Signal does not.
    // Without a context either one will do.
    if (result->code() == TYPE_CODE_ENUM)
        return !context || context == result;
    // No context means that a value is wanted, which excludes procedures. A void context reaches
    // the comparison below instead and so prefers them.
    if (!context)
        return result->code() != TYPE_CODE_VOID;
    // Comparing the codes alone is loose: two integer types of different sizes both match, and the
    // choice between them is left to the user.
    return result->code() == context->code();
}

class expression_resolver {
public:
    // Reading a variable may parse another expression, a renaming's, which does not keep the parser's state.
    expression_resolver(expression& exp) : exp_(exp), context_(parser_state.context_block), known_(exp) {}

    // Resolves the node at position and its operands, leaves position just past the node as
    // rewritten, and returns its value, or null for a type or a register. With replace_by_call, a
    // name that denotes a function becomes a call of it. The context is the type expected, or
    // null.
    value* ada_resolve_subexpression(int& position, bool replace_by_call, type* context);

private:
    const exp_element& at(int position) const { return exp_.elements[static_cast<std::size_t>(position)]; }
    exp_element& at(int position) { return exp_.elements[static_cast<std::size_t>(position)]; }

    void resolve_variable(int pc, bool replace_by_call, type* context);
    void resolve_call(int pc, std::span<value* const> arguments, type* context);
    void resolve_operator(int pc, exp_opcode op, std::span<value* const> arguments);
    void bind(int element, const block_symbol& chosen);
    void replace_with_function_call(int pc, int argument_count, int operator_length, const block_symbol& callee);

    const block* search_scope(const exp_element& element) const;

    expression& exp_;
    const block* context_;
    known_types known_; // each node is evaluated once, its operands' types being taken from here
};

// As the grammar writes a variable: read in the innermost frame, from the selected one outward, that runs the block
// where it was found, as a nested subprogram reads its parent's variables.
void expression_resolver::bind(int element, const block_symbol& chosen)
{
    // Must be read before the block is overwritten. A name that already carried a block was looked
    // up in that block, and does not add to the frames the expression depends on.
    const bool qualified = at(element).block != nullptr;
    at(element).block = chosen.found_in;
    at(element + 1).symbol = chosen.sym;
    if (!qualified && chosen.found_in && symbol_read_needs_frame(chosen.sym))
        exp_.note_innermost_block(chosen.found_in);
}

// The scope that the grammar searched for an unresolved name.
const block* expression_resolver::search_scope(const exp_element& element) const
{
    return element.block ? element.block : context_;
}

void expression_resolver::replace_with_function_call(int pc, int argument_count, int operator_length,
                                                     const block_symbol& callee)
{
    // The layout that the OP_FUNCALL case reads back: count at pc + 1, callee at pc + 3 to pc + 6,
    // arguments from pc + 7. The arguments already follow the replaced operator, so they need no
    // copying.
    std::vector<exp_element> call(7);
    call[0].opcode = OP_FUNCALL;
    call[1].longcst = argument_count;
    call[2].opcode = OP_FUNCALL;
    call[3].opcode = OP_VAR_VALUE;
    call[4].block = callee.found_in;
    call[5].symbol = callee.sym;
    call[6].opcode = OP_VAR_VALUE;
    auto first = exp_.elements.begin() + pc;
    first = exp_.elements.erase(first, first + operator_length);
    exp_.elements.insert(first, call.begin(), call.end());
    // The remembered operands have moved along with their elements. For a binary operator at 0,
    // one element becomes seven, so the first operand goes from 1 to 7, a shift of 6; for a
    // four-element variable the shift is 3.
    known_.move_after(pc, static_cast<int>(call.size()) - operator_length);
}

void expression_resolver::resolve_variable(int pc, bool replace_by_call, type* context)
{
    const symbol* placeholder = at(pc + 2).symbol;
    std::vector<block_symbol> candidates =
        ada_lookup_symbol_list(placeholder->name, search_scope(at(pc + 1)), VAR_DOMAIN, true);
    // When objects and types share the name, the types are dropped, so that a variable is not made
    // ambiguous by a type of the same name.
    if (candidates.size() > 1) {
        const bool any_object = std::ranges::any_of(candidates, [](const block_symbol& c) { return ada_is_object_class(c.sym->aclass); });
        if (any_object)
            std::erase_if(candidates, [](const block_symbol& c) { return c.sym->aclass == LOC_TYPEDEF; });
    }

    if (candidates.empty())
        throw_formatted_error("No definition found for %s", placeholder->print_name());
    if (candidates.size() > 1) {
        const bool all_callable = std::ranges::all_of(candidates, [](const block_symbol& c) {
            return (c.sym->type && c.sym->type->code() == TYPE_CODE_FUNC) || is_enumeration_literal(c.sym);
        });
        // Overloads can be told apart by context only if each candidate could be called without
        // arguments. Where no call is wanted, or objects are among the candidates, the user is
        // asked.
        if (replace_by_call && all_callable) {
            if (ada_choose_function(candidates, {}, placeholder->name, context) < 0)
                throw_formatted_error("Could not find a match for %s", placeholder->print_name());
        } else {
            filtered_printf("Multiple matches for %s\n", placeholder->print_name());
            ada_select_candidates(candidates, 1);
        }
    }
    bind(pc + 1, candidates.front());
}

void expression_resolver::resolve_call(int pc, std::span<value* const> arguments, type* context)
{
    const symbol* placeholder = at(pc + 5).symbol;
    std::vector<block_symbol> candidates =
        ada_lookup_symbol_list(placeholder->name, search_scope(at(pc + 4)), VAR_DOMAIN, true);
    // A single candidate is bound without comparing its parameters. An empty list goes into
    // ada_choose_function too, which returns -1 for it and so leads to the error.
    if (candidates.size() != 1 && ada_choose_function(candidates, arguments, placeholder->name, context) < 0)
        throw_formatted_error("Could not find a match for %s", placeholder->print_name());
    bind(pc + 4, candidates.front());
}

void expression_resolver::resolve_operator(int pc, exp_opcode op, std::span<value* const> arguments)
{
    type* t0 = !arguments.empty() && arguments[0] ? value_type(arguments[0]) : nullptr;
    type* t1 = arguments.size() > 1 && arguments[1] ? value_type(arguments[1]) : nullptr;
    // With operands the language handles itself, no lookup is made and the operator stays as it
    // is.
    if (!possible_user_operator(op, t0, t1))
        return;
    const std::string_view name = operator_decoded_name(op);
    std::vector<block_symbol> candidates = ada_lookup_symbol_list(ada_encode(name), nullptr, VAR_DOMAIN, true);
    // Finding no function is not an error here: the operator is left in place and evaluated with
    // its built-in meaning. This matters for operands that the type test turns away although
    // evaluation may still take them.
    if (ada_choose_function(candidates, arguments, name, nullptr) < 0)
        return;
    replace_with_function_call(pc, static_cast<int>(arguments.size()), 1, candidates.front());
}

value* expression_resolver::ada_resolve_subexpression(int& position, bool replace_by_call, type* context)
{
    // The recursion goes as deep as the expression nests, and the user decides how deep that is.
    check_host_stack();
    // Stays valid throughout: operands follow their operator, so whatever they insert lies after
    // pc. References to elements do not survive such an insertion, which is why the code below
    // goes through at(pc) again.
    const int pc = position;
    const exp_opcode op = at(pc).opcode;
    int argument_count = 0;

    // Ada's own codes lie outside the enumeration.
    switch (static_cast<int>(op)) {
    case OP_FUNCALL:
        argument_count = static_cast<int>(at(pc + 1).longcst);
        // An overloaded callee cannot be chosen before the argument types are known, so its seven
        // elements are skipped and resolve_call binds it later. Another callee is resolved first,
        // as an expression that must not itself turn into a call.
        if (at(pc + 3).opcode == OP_VAR_VALUE && is_unresolved(at(pc + 5))) {
            position += 7;
        } else {
            position += 3;
            ada_resolve_subexpression(position, false, nullptr);
        }
        break;
    case UNOP_ADDR:
        position += 1;
        // No call replacement: the address of a function is wanted, not that of its result.
        ada_resolve_subexpression(position, false, nullptr);
        break;
    case UNOP_QUAL:
        position += 3;
        // The qualifying type is the context, so in Color'(Red) the literal is taken from Color.
        ada_resolve_subexpression(position, true, check_typedef(at(pc + 1).type));
        break;
    case BINOP_ASSIGN: {
        position += 1;
        // The left side goes first because its type is the context for the right one: assigning
        // Red to a variable of type Color selects Color's literal. It is the target of the
        // assignment, so a function name there is not made a call.
        value* left = ada_resolve_subexpression(position, false, nullptr);
        ada_resolve_subexpression(position, true, left ? value_type(left) : nullptr);
        break;
    }
    case OP_NAME:
    case BINOP_IN_BOUNDS:
    case TERNOP_IN_RANGE:
    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
    case OP_ATR_MAX:
    case OP_ATR_MIN:
    case OP_ATR_MODULUS:
    case OP_ATR_POS:
    case OP_ATR_SIZE:
    case OP_ATR_TAG:
    case OP_ATR_VAL:
    case UNOP_IN_RANGE:
    case OP_AGGREGATE:
    case OP_OTHERS:
    case OP_CHOICES:
    case OP_POSITIONAL:
    case OP_DISCRETE_RANGE: {
        // These forms vary in length and operand count, so both are read from the expression
        // itself.
        const operator_size size = ada_operator_length_at(exp_, pc);
        position += size.length;
        argument_count = size.operands;
        break;
    }
    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ:
    case BINOP_REPEAT:
    case BINOP_COMMA:
    case BINOP_SUBSCRIPT:
    case BINOP_EXP:
    case BINOP_CONCAT:
        position += 1;
        argument_count = 2;
        break;
    case TERNOP_SLICE:
        position += 1;
        argument_count = 3;
        break;
    case UNOP_NEG:
    case UNOP_LOGICAL_NOT:
    case UNOP_IND:
    case UNOP_PLUS:
    case UNOP_ABS:
        position += 1;
        argument_count = 1;
        break;
    case UNOP_CAST:
    case UNOP_MEMVAL:
        position += 3;
        argument_count = 1;
        break;
    case UNOP_MEMVAL_TLS: // a thread's variable known only to the linker
        position += operator_size_at(exp_, pc).length;
        argument_count = 1;
        break;
    case STRUCTOP_STRUCT:
        position += operator_size_at(exp_, pc).length;
        argument_count = 1;
        break;
    case OP_LONG:
    case OP_DOUBLE:
    case OP_VAR_VALUE: position += 4; break;
    case OP_LAST:
    case OP_INTERNALVAR:
    case OP_BOOL:
    case OP_TYPE: position += 3; break;
    case OP_REGISTER: position += operator_size_at(exp_, pc).length; return nullptr;
    // Position may stay put: a string has no operands to resolve, and the evaluation below starts
    // from pc and moves past it.
    case OP_STRING: break;
    default: throw_formatted_error("Unexpected operator during name resolution");
    }

    std::vector<value*> arguments;
    // Operands are resolved in order, each call advancing position to the next. Cases that
    // resolved their operand themselves left the count at zero, so nothing is done twice.
    if (op != OP_STRING)
        for (int i = 0; i < argument_count; ++i)
            arguments.push_back(ada_resolve_subexpression(position, true, nullptr));

    switch (at(pc).opcode) {
    case OP_VAR_VALUE:
        if (is_unresolved(at(pc + 2)))
            resolve_variable(pc, replace_by_call, context);
        // Ada calls a function without parameters by its bare name. This applies to names bound
        // just above and to those the grammar had already bound.
        if (replace_by_call && at(pc + 2).symbol->type && at(pc + 2).symbol->type->code() == TYPE_CODE_FUNC)
            replace_with_function_call(pc, 0, 4, {at(pc + 2).symbol, at(pc + 1).block});
        break;
    case OP_FUNCALL:
        if (at(pc + 3).opcode == OP_VAR_VALUE && is_unresolved(at(pc + 5)))
            resolve_call(pc, arguments, context);
        break;
    case OP_TYPE:
    case OP_REGISTER: return nullptr;
    default:
        if (may_be_user_defined(at(pc).opcode))
            resolve_operator(pc, at(pc).opcode, arguments);
        break;
    }

    // The node may have been rewritten into a longer one, so it is measured again from its start.
    // Evaluation without side effects supplies the type that the enclosing node chooses by,
    // without really carrying out the operation.
    position = pc;
    value* found = evaluate_subexp(nullptr, exp_, position, eval_avoid_side_effects);
    known_.remember(pc, position, found);
    return found;
}

} // namespace

// The symbol belongs to the store and lives until ada_forget_placeholders clears it; the name is
// copied, so the caller's text need not outlive the call.
symbol* ada_unresolved_placeholder(std::string_view encoded)
{
    placeholder_store& store = placeholders();
    const std::string& name = store.names.emplace_back(encoded);
    symbol& made = store.symbols.emplace_back();
    made.name = name.c_str();
    made.language = language_number::ada;
    made.domain = UNDEF_DOMAIN;
    made.aclass = LOC_UNRESOLVED;
    return &made;
}

void ada_forget_placeholders()
{
    placeholder_store& store = placeholders();
    // An expression still being resolved holds pointers to these symbols, and a nested parse must
    // not free them.
    if (store.resolving > 0)
        return;
    store.names.clear();
    store.symbols.clear();
}

// Whether an argument of the actual type may be passed for the formal one. It is a loose test by
// kind, meant to narrow overloads: integers, enumerations and ranges are interchangeable here. A
// reference on either side is looked through once.
bool ada_formal_accepts(type* formal, type* actual, bool may_dereference)
{
    formal = resolved(formal);
    actual = resolved(actual);
    if (!formal || !actual)
        return false;
    if (formal->code() == TYPE_CODE_REF)
        formal = resolved(formal->target_type());
    if (actual->code() == TYPE_CODE_REF)
        actual = resolved(actual->target_type());
    if (!formal || !actual)
        return false;
    switch (formal->code()) {
    case TYPE_CODE_PTR:
        if (actual->code() == TYPE_CODE_PTR)
            return ada_formal_accepts(formal->target_type(), actual->target_type(), false);
        // An object may stand for an access to it, but for one level: Integer is accepted for
        // access Integer, not for an access to access Integer, because the recursive call passes
        // false.
        return may_dereference && ada_formal_accepts(formal->target_type(), actual, false);
    case TYPE_CODE_INT:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE:
        return actual->code() == TYPE_CODE_INT || actual->code() == TYPE_CODE_ENUM || actual->code() == TYPE_CODE_RANGE;
    case TYPE_CODE_ARRAY: return is_array_or_descriptor(actual);
    case TYPE_CODE_STRUCT:
        // An array may be represented by a descriptor record. Such a formal therefore takes arrays
        // in either form, while an ordinary record refuses descriptors.
        if (is_descriptor(formal))
            return is_array_or_descriptor(actual);
        return actual->code() == TYPE_CODE_STRUCT && !is_descriptor(actual);
    case TYPE_CODE_UNION:
    case TYPE_CODE_FLT: return actual->code() == formal->code();
    default: return actual->code() == formal->code();
    }
}

// Narrows the candidates in place and returns 0 with the choice at the front, or returns -1 with
// the list untouched if the arguments fit none of them.
int ada_choose_function(std::vector<block_symbol>& candidates, std::span<value* const> arguments, std::string_view name,
                        type* context)
{
    std::vector<block_symbol> kept;
    for (const block_symbol& candidate : candidates)
        if (arguments_match(candidate.sym, arguments) && result_matches(candidate.sym, context))
            kept.push_back(candidate);
    // The context is a preference, not a requirement: if it excludes everything, the candidates
    // are judged by their arguments alone.
    if (kept.empty())
        for (const block_symbol& candidate : candidates)
            if (arguments_match(candidate.sym, arguments))
                kept.push_back(candidate);
    if (kept.empty())
        return -1;
    candidates = std::move(kept);
    if (candidates.size() > 1) {
        filtered_printf("Multiple matches for %s\n", std::string(name));
        ada_select_candidates(candidates, 1);
    }
    return 0;
}

void ada_resolve_expression(expression& exp, bool void_context)
{
    if (parser_state.completion_mode)
        return;
    // In a void context a procedure is preferred to a function of the same name; otherwise null
    // asks for something that yields a value.
    type* context = void_context ? arch_builtin_types(exp.arch).builtin_void : nullptr;
    // Holds the placeholders for as long as the resolver runs, and lets go when the scope is left,
    // by an error as well.
    const scoped_restore resolving(placeholders().resolving, placeholders().resolving + 1);
    expression_resolver resolver(exp);
    int position = 0;
    resolver.ada_resolve_subexpression(position, true, context);
}

} // namespace kiv
