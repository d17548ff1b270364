// The operators that the C grammar never produces, in expressions written element by element.

#include "expr/builder.h"
#include "expr/evaluate.h"
#include "value/debugger_fixture.h"
#include "value/type_builders.h"

namespace kiv {

// Expressions are written in postfix order, each operand before its operator. SetUp leaves an
// expression open, and result() takes it and opens the next, so a test can write and evaluate
// several in turn.
struct other_operators : debugger_fixture {
    void SetUp() override
    {
        debugger_fixture::SetUp();
        begin_expression(current_language, arch);
    }

    // The opcode stands on both sides of the type and value, as it does around the data in group,
    // cast and label. Operators without data of their own, such as BINOP_MOD, are written once.
    void number(longest n)
    {
        write_exp_elt_opcode(OP_LONG);
        write_exp_elt_type(builtin.builtin_int);
        write_exp_elt_longcst(n);
        write_exp_elt_opcode(OP_LONG);
    }

    void group(exp_opcode op, std::initializer_list<longest> data)
    {
        write_exp_elt_opcode(op);
        for (longest datum : data)
            write_exp_elt_longcst(datum);
        write_exp_elt_opcode(op);
    }

    void cast(type* to)
    {
        write_exp_elt_opcode(UNOP_CAST);
        write_exp_elt_type(to);
        write_exp_elt_opcode(UNOP_CAST);
    }

    void label(std::string_view name)
    {
        write_exp_elt_opcode(OP_LABELED);
        write_exp_string(name);
        write_exp_elt_opcode(OP_LABELED);
    }

    // {{1, 2, 3}, {4, 5, 6}}
    void grid()
    {
        for (int n = 1; n <= 6; ++n) {
            number(n);
            // Bounds 0 and 2 gather the last three numbers: n = 3 closes {1, 2, 3} and n = 6
            // closes {4, 5, 6}.
            if (n % 3 == 0)
                group(OP_ARRAY, {0, 2});
        }
        group(OP_ARRAY, {0, 1});
    }

    // Evaluates what was written, and starts afresh.
    std::string result(value* (*evaluate)(expression&) = evaluate_expression)
    {
        expression_ptr exp = finish_expression();
        // The next expression is opened before this one is evaluated, so an evaluation that ends
        // in an error still leaves the fixture ready for writing.
        begin_expression(current_language, arch);
        return shown([&] { return evaluate(*exp); });
    }
};

TEST_F(other_operators, modulus_and_power)
{
    // The modulus takes the sign of the divisor: -7 is -4 * 2 + 1, which gives 1, and 7 is -4 * -2
    // - 1, which gives -1. A zero divisor gives back the left operand. Negative powers stay
    // integers, so 2 to the -1 is 0.
    const struct {
        longest left;
        exp_opcode op;
        longest right;
        const char* result;
    } cases[] = {
        {-7, BINOP_MOD, 2, "1"},
        {-1, BINOP_MOD, 2, "1"},
        {7, BINOP_MOD, -2, "-1"},
        {7, BINOP_MOD, 0, "7"},
        {2, BINOP_EXP, 10, "1024"},
        {2, BINOP_EXP, -1, "0"},
        {1, BINOP_EXP, -5, "1"},
        {-1, BINOP_EXP, -3, "-1"},
        {-1, BINOP_EXP, -2, "1"},
        {7, BINOP_INTDIV, 2, "3"},
        {0, BINOP_EXP, -1, "Attempt to raise 0 to negative power."},
        {1, BINOP_CONCAT, 2, "can't repeat values of that type"},
        {1, BINOP_MIN, 2, "KIV does not (yet) know how to evaluate that kind of expression"},
    };
    for (const auto& row : cases) {
        number(row.left);
        number(row.right);
        write_exp_elt_opcode(row.op);
        EXPECT_EQ(result(), row.result) << row.left << ' ' << operator_name_standard(row.op) << ' ' << row.right;
    }
}

TEST_F(other_operators, subscripts_and_slices)
{
    auto subscripted = [&](exp_opcode op, longest first, longest second) {
        grid();
        number(first);
        number(second);
        // The datum is the number of subscripts that were written after the array.
        group(op, {2});
    };
    // Subscripts go from the outer dimension inwards: row 1 is {4, 5, 6}, and its element 0 is 4.
    subscripted(MULTI_SUBSCRIPT, 1, 0);
    EXPECT_EQ(result(), "4");
    subscripted(MULTI_SUBSCRIPT, 1, 0);
    // Evaluated for its type alone, the element is not read and shows as 0 instead of 4.
    EXPECT_EQ(result(evaluate_type), "0");
    // Here the first subscript belongs to the innermost dimension: element 1 of row 0 is 2.
    subscripted(OP_F77_UNDETERMINED_ARGLIST, 1, 0);
    EXPECT_EQ(result(), "2");

    grid();
    number(1);
    // With the high bound left to its default, only the low bound 1 is an operand. The slice keeps
    // the array around its single row, hence the double braces.
    group(OP_F90_RANGE, {static_cast<longest>(f90_range_kind::high_default)});
    group(OP_F77_UNDETERMINED_ARGLIST, {1});
    EXPECT_EQ(result(), "{{4, 5, 6}}");

    grid();
    number(1);
    // Two rows from row 1 would need row 2, but the grid ends at row 1.
    number(2);
    write_exp_elt_opcode(TERNOP_SLICE_COUNT);
    EXPECT_EQ(result(), "slice out of range");
}

TEST_F(other_operators, labelled_tuples)
{
    type* triple = arch_composite_type(arch, "triple", TYPE_CODE_STRUCT);
    for (const char* name : {"a", "b", "c"})
        append_composite_type_field(triple, name, builtin.builtin_int);
    number(5);
    // A label names the value written just before it, so 5 goes to b. The unlabelled 6 goes to the
    // field after b, and a, which gets nothing, is 0.
    label("b");
    number(6);
    group(OP_ARRAY, {0, 1});
    cast(triple);
    EXPECT_EQ(result(), "{a = 0, b = 5, c = 6}");

    number(1);
    number(2);
    write_exp_elt_opcode(BINOP_RANGE);
    number(8);
    // The range 1 to 2 is the left operand of this second range, which gives 8 to elements 1 and
    // 2. The 9 has no index and follows at element 3.
    write_exp_elt_opcode(BINOP_RANGE);
    number(9);
    group(OP_ARRAY, {0, 1});
    cast(lookup_array_range_type(builtin.builtin_int, 0, 4));
    EXPECT_EQ(result(), "{0, 8, 8, 9, 0}");
}

TEST_F(other_operators, set_membership)
{
    type* set = create_set_type(nullptr, create_range_type(nullptr, builtin.builtin_int, 1, 10));
    // 9 is the included upper end of the member range 3 to 9. 2 fits the set's type but is no
    // member, and 11 lies outside the type's range 1 to 10, which is an error and not a plain
    // "no".
    for (auto [element, expected] : {std::pair{9, "1"}, {2, "0"}, {11, "First argument of 'IN' not in range"}}) {
        number(element);
        number(3);
        number(9);
        write_exp_elt_opcode(BINOP_RANGE);
        group(OP_ARRAY, {0, 0});
        cast(set);
        write_exp_elt_opcode(BINOP_IN);
        EXPECT_EQ(result(), expected);
    }
}

TEST_F(other_operators, nesting_beyond_the_stack_is_an_error)
{
    // Each negation nests the operand one level deeper. Evaluation has to give up with an error
    // before a million levels exhaust the stack.
    number(1);
    for (int i = 0; i < 1000000; ++i)
        write_exp_elt_opcode(UNOP_NEG);
    EXPECT_EQ(result(), "Nesting too deep.");
}

} // namespace kiv
