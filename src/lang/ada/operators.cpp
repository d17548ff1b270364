// The Ada operators in an expression: their measure, names, dump and source form.
#include "lang/ada/ada_language.h"
#include "lang/ada/opcodes.h"

#include "lang/type_print.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "common/number_format.h"
#include "utility/format.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

// Describes Ada operators to the generic expression code, which reaches these functions through
// the ada_expression_ops table at the end. An operator is a group of elements, followed by its
// operands when the expression is read forwards. ada_group_size holds the layout of the groups,
// and both length functions rely on it, one reading from a group's end and the other from its
// start. Dumping and printing take the size from ada_operator_length_at, step over the group and
// then handle the operands in order. Codes that are not Ada's go to the standard functions, apart
// from a few that are treated here.
constexpr const char* attribute_names[] = {"first", "last",    "length", "image", "max", "min",
                                           "modulus", "pos", "size",   "tag",   "val"};

// The elements of an Ada group and its operands, given the count it holds where one is needed.
operator_size ada_group_size(exp_opcode op, longest count)
{
    // In each pair the first number is the elements of the group itself and the second the
    // operands. A group that carries a datum, such as a dimension, type or count, takes three
    // elements, and one that is a bare opcode takes one.
    if (op == BINOP_IN_BOUNDS)
        return {3, 2};
    if (op == TERNOP_IN_RANGE)
        return {1, 3};
    // These two tests must precede is_ada_attribute, which also accepts max, min, modulus, size
    // and tag and would give them two operands.
    if (op == OP_ATR_MAX || op == OP_ATR_MIN)
        return {1, 3};
    if (op == OP_ATR_MODULUS || op == OP_ATR_SIZE || op == OP_ATR_TAG)
        return {1, 1};
    // The attributes left here take a prefix and one argument, as in A'first (2).
    if (is_ada_attribute(op))
        return {1, 2};
    if (op == UNOP_QUAL || op == UNOP_IN_RANGE)
        return {3, 1};
    if (op == OP_AGGREGATE)
        return {3, static_cast<int>(count)};
    if (op == OP_OTHERS)
        return {1, 1};
    // The extra operand is the value the choices select: 1|2 => X holds a count of 2 and has 3
    // operands.
    if (op == OP_CHOICES)
        return {3, static_cast<int>(count) + 1};
    if (op == OP_POSITIONAL)
        return {3, 1};
    if (op == OP_DISCRETE_RANGE)
        return {1, 2};
    // Neither length function gets here, since both test is_ada_opcode first and each code in that
    // range has a case above.
    return {0, 0};
}

// Relies on the Ada codes being contiguous, from 96 to 115. A code added past OP_DISCRETE_RANGE
// needs this bound, ada_group_size and the table in ada_operator_name changed together.
bool is_ada_opcode(exp_opcode op)
{
    return op >= BINOP_IN_BOUNDS && op <= OP_DISCRETE_RANGE;
}

// Moves the caller's position past the operand, so successive calls print successive operands.
void print_operand(const expression& exp, int& position, ui_file& stream, precedence context)
{
    print_subexp(exp, position, stream, context);
}

} // namespace

const char* ada_attribute_name(exp_opcode op)
{
    // The words stand in opcode order: OP_ATR_POS is 105 and OP_ATR_FIRST 98, so index 7 gives
    // "pos".
    if (is_ada_attribute(op))
        return attribute_names[op - OP_ATR_FIRST];
    return "<?>";
}

// Measures the group that ends just before END, for an expression whose operators follow their
// operands. The opcode is therefore read from the group's last element.
operator_size ada_operator_length_before(const expression& exp, int end)
{
    if (end < 1)
        return operator_length_standard(exp, end); // which refuses an expression that a failed parse left empty
    const exp_opcode op = exp.opcode_at(end - 1);
    if (op == OP_VAR_VALUE)
        return {4, 0};
    if (!is_ada_opcode(op))
        return operator_length_standard(exp, end);
    // The count lies next to the closing opcode. In a group of three elements this is the same
    // slot that ada_operator_length_at reads as position + 1.
    const longest count = (op == OP_AGGREGATE || op == OP_CHOICES) ? exp.elements[end - 2].longcst : 0;
    return ada_group_size(op, count);
}

// Measures the group that starts at POSITION, for an expression whose operators precede their
// operands. Dumping and printing use this one.
operator_size ada_operator_length_at(const expression& exp, int position)
{
    const exp_opcode op = exp.opcode_at(position);
    if (op == OP_VAR_VALUE)
        return {4, 0};
    // The size depends on the text: four fixed elements, plus as many as hold its bytes and one
    // more byte.
    if (op == OP_STRING || op == OP_NAME)
        return {4 + elements_for_bytes(static_cast<std::size_t>(exp.elements[position + 1].longcst) + 1), 0};
    if (!is_ada_opcode(op))
        return operator_size_at(exp, position);
    const longest count = (op == OP_AGGREGATE || op == OP_CHOICES) ? exp.elements[position + 1].longcst : 0;
    return ada_group_size(op, count);
}

// Passes VISIT the object file that owns a type held in the group and returns its answer. A
// missing type, or one without an owner, gives false and VISIT is not called.
bool ada_check_operator_objfiles(const expression& exp, int position, objfile_visitor visit)
{
    const exp_opcode op = exp.opcode_at(position);
    if (op == UNOP_QUAL || op == UNOP_IN_RANGE) {
        const type* operand = exp.elements[position + 1].type;
        objfile* file = operand ? operand->owning_objfile() : nullptr;
        return file && visit(file);
    }
    // The other Ada groups hold no more than numbers, so they refer to no object file.
    if (is_ada_opcode(op))
        return false;
    return operator_check_standard(exp, position, visit);
}

std::string ada_operator_name(exp_opcode op)
{
    static constexpr const char* names[] = {
        "BINOP_IN_BOUNDS", "TERNOP_IN_RANGE", "OP_ATR_FIRST",   "OP_ATR_LAST", "OP_ATR_LENGTH",
        "OP_ATR_IMAGE",    "OP_ATR_MAX",      "OP_ATR_MIN",     "OP_ATR_MODULUS", "OP_ATR_POS",
        "OP_ATR_SIZE",     "OP_ATR_TAG",      "OP_ATR_VAL",     "UNOP_QUAL",   "UNOP_IN_RANGE",
        "OP_AGGREGATE",    "OP_OTHERS",       "OP_CHOICES",     "OP_POSITIONAL", "OP_DISCRETE_RANGE",
    };
    // Indexed by distance from BINOP_IN_BOUNDS, so the table must keep the order of the opcodes:
    // OP_CHOICES is 113 - 96 = 17.
    if (is_ada_opcode(op))
        return names[op - BINOP_IN_BOUNDS];
    if (op == OP_NAME)
        return "OP_NAME";
    return operator_name_standard(op);
}

// Writes what the group itself holds, then dumps each operand. Returns the position after the last
// operand, which is where the caller goes on.
int ada_dump_subexp_body(const expression& exp, ui_file& stream, int position)
{
    const exp_opcode op = exp.opcode_at(position);
    if (!is_ada_opcode(op) && op != OP_STRING && op != OP_NAME)
        return dump_subexp_body_standard(exp, stream, position);
    const operator_size size = ada_operator_length_at(exp, position);
    if (op == BINOP_IN_BOUNDS) {
        filtered_fprintf(stream, " (%d)", static_cast<int>(exp.elements[position + 1].longcst));
    } else if (op == UNOP_QUAL || op == UNOP_IN_RANGE) {
        type* operand = exp.elements[position + 1].type;
        filtered_fprintf(stream, "Type @%s (", host_address_string(operand));
        type_print(operand, "", stream, 0);
        filtered_fputs(")", stream);
    } else if (op == OP_STRING || op == OP_NAME) {
        filtered_fprintf(stream, "Text: `%s'", exp.string_at(position + 1));
    }
    // The operands begin right after the group; each dump_subexp call returns where the next one
    // starts.
    position += size.length;
    for (int i = 0; i < size.operands; ++i)
        position = dump_subexp(exp, stream, position);
    return position;
}

void ada_print_subexp(const expression& exp, int& position, ui_file& stream, precedence context)
{
    // The position moves on as operands are printed, so data held in the group is read through
    // START.
    const int start = position;
    const exp_opcode op = exp.opcode_at(position);
    if (!is_ada_opcode(op) && op != OP_VAR_VALUE)
        return print_subexp_standard(exp, position, stream, context);
    const operator_size size = ada_operator_length_at(exp, position);
    position += size.length;

    if (op == OP_VAR_VALUE) {
        filtered_fputs(symbol_display_name(exp.elements[start + 2].symbol), stream);
    } else if (op == BINOP_IN_BOUNDS) {
        print_operand(exp, position, stream, precedence::suffix);
        filtered_fputs(" in ", stream);
        print_operand(exp, position, stream, precedence::suffix);
        filtered_fputs("'range", stream);
        // Dimension 1 is left implicit: X in A'range, but X in A'range(2) for the second.
        if (const longest dimension = exp.elements[start + 1].longcst; dimension > 1)
            filtered_fprintf(stream, "(%ld)", static_cast<long>(dimension));
    } else if (op == TERNOP_IN_RANGE) {
        // A range test inside an operator that binds as tightly as equality, or tighter, would
        // read wrongly without parentheses.
        const bool parenthesised = context >= precedence::equality;
        if (parenthesised)
            filtered_fputs("(", stream);
        print_operand(exp, position, stream, precedence::suffix);
        filtered_fputs(" in ", stream);
        print_operand(exp, position, stream, precedence::equality);
        filtered_fputs(" .. ", stream);
        print_operand(exp, position, stream, precedence::equality);
        if (parenthesised)
            filtered_fputs(")", stream);
    } else if (is_ada_attribute(op)) {
        // A type as prefix is printed here rather than as an operand. A void type prints nothing,
        // which leaves just the quote and the attribute's word.
        if (exp.opcode_at(position) == OP_TYPE) {
            type* prefix = exp.elements[position + 1].type;
            if (check_typedef(prefix)->code() != TYPE_CODE_VOID)
                current_language->la_print_type(prefix, "", stream, 0, 0);
            // Steps over the OP_TYPE group, as print_operand would have done.
            position += 3;
        } else {
            print_operand(exp, position, stream, precedence::suffix);
        }
        filtered_fprintf(stream, "'%s", ada_attribute_name(op));
        // Operand 0 was the prefix. Max has three operands and prints as integer'max (A, B); size
        // has one and gets no parentheses.
        for (int i = 1; i < size.operands; ++i) {
            filtered_fputs(i == 1 ? " (" : ", ", stream);
            print_operand(exp, position, stream, precedence::above_comma);
        }
        if (size.operands > 1)
            filtered_fputs(")", stream);
    } else if (op == UNOP_QUAL) {
        type_print(exp.elements[start + 1].type, "", stream, 0);
        filtered_fputs("'(", stream);
        print_operand(exp, position, stream, precedence::prefix);
        filtered_fputs(")", stream);
    } else if (op == UNOP_IN_RANGE) {
        print_operand(exp, position, stream, precedence::suffix);
        filtered_fputs(" in ", stream);
        // The type comes from the group, not from an operand. With a show of 1, ada_print_type
        // goes past the type's name to its definition.
        current_language->la_print_type(exp.elements[start + 1].type, "", stream, 1, 0);
    } else if (op == OP_AGGREGATE) {
        filtered_fputs("(", stream);
        for (int i = 0; i < size.operands; ++i) {
            if (i)
                filtered_fputs(", ", stream);
            print_operand(exp, position, stream, precedence::suffix);
        }
        filtered_fputs(")", stream);
    } else if (op == OP_OTHERS) {
        filtered_fputs("others => ", stream);
        print_operand(exp, position, stream, precedence::suffix);
    } else if (op == OP_CHOICES) {
        // Stops one short of the operand count, because the last operand is the value printed
        // after the arrow.
        for (int i = 0; i + 1 < size.operands; ++i) {
            if (i)
                filtered_fputs("|", stream);
            print_operand(exp, position, stream, precedence::suffix);
        }
        filtered_fputs(" => ", stream);
        print_operand(exp, position, stream, precedence::suffix);
    } else if (op == OP_POSITIONAL) {
        // The position number held in the group is not printed; the order within the aggregate
        // conveys it.
        print_operand(exp, position, stream, precedence::suffix);
    } else if (op == OP_DISCRETE_RANGE) {
        print_operand(exp, position, stream, precedence::suffix);
        filtered_fputs("..", stream);
        print_operand(exp, position, stream, precedence::suffix);
    }
}

// The constant initialisation lets other static objects use the table during their own start-up.
constinit const expression_ops ada_expression_ops{
    .print_subexp = ada_print_subexp,
    .operator_length = ada_operator_length_before,
    .operator_check = ada_check_operator_objfiles,
    .operator_name = ada_operator_name,
    .dump_subexp_body = ada_dump_subexp_body,
    .evaluate = ada_evaluate_subexp,
};

} // namespace kiv
