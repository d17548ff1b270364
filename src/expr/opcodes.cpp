// The names of the standard operators, and the measuring of their groups and of subexpressions.

#include "common/errors.h"
#include "expr/expression.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "value/type.h"

namespace kiv {

namespace {

// What stands between the two codes of a group. "n" is a count, "text" a counted string: [length][bytes][length].
enum class layout {
    plain,             // nothing, and the code stands alone
    no_data,           // nothing
    one_datum,         // [datum]
    two_data,          // [datum][datum]
    argument_list,     // [n], with n more operands
    message,           // [selector][n], with n more operands
    bounds,            // [low][high], with an operand for each index
    range_kind,        // [f90_range_kind], with an operand for each bound that is given
    type_list,         // [n][type]...[n]
    bits,              // [n][n bits][n]
    text,              // text
    datum_and_text,    // [datum] text
    two_data_and_text, // [datum][datum] text
};

struct opcode_row {
    const char* name;
    layout shape;
    int operands;
};

constexpr opcode_row opcode_table[] = {
#define KIV_OPCODE(name, shape, operands) {#name, layout::shape, operands},
#include "expr/opcodes.def"
#undef KIV_OPCODE
};

constexpr opcode_row extension_row{nullptr, layout::plain, 1};

const opcode_row& row_of(exp_opcode op)
{
    return op >= 0 && op < OP_EXTENDED0 ? opcode_table[op] : extension_row;
}

// How far from the opening code the group's count stands. From the closing code it is always one element.
int count_distance(layout shape)
{
    switch (shape) {
    case layout::message:
    case layout::bounds:
    case layout::datum_and_text: return 2;
    case layout::two_data_and_text: return 3;
    default: return 1;
    }
}

int range_operands(f90_range_kind kind)
{
    return kind == f90_range_kind::both_default ? 0 : kind == f90_range_kind::both_given ? 2 : 1;
}

// `count_at` is read only for the layouts that have a count.
operator_size measure(const expression& exp, const opcode_row& row, int count_at)
{
    auto number = [&](int position) { return static_cast<int>(exp.elements.at(position).longcst); };
    switch (row.shape) {
    case layout::plain: return {1, row.operands};
    case layout::no_data: return {2, row.operands};
    case layout::one_datum: return {3, row.operands};
    case layout::two_data: return {4, row.operands};
    case layout::argument_list: return {3, row.operands + number(count_at)};
    case layout::message: return {4, row.operands + number(count_at)};
    case layout::bounds: return {4, number(count_at) - number(count_at - 1) + 1};
    case layout::range_kind: return {3, range_operands(static_cast<f90_range_kind>(number(count_at)))};
    case layout::type_list: return {4 + number(count_at), row.operands};
    case layout::bits: return {4 + elements_for_bytes((number(count_at) + 7) / 8), row.operands};
    default: return {3 + count_distance(row.shape) + elements_for_bytes(number(count_at) + 1), row.operands};
    }
}

} // namespace

std::string operator_name_standard(exp_opcode op)
{
    const char* name = row_of(op).name;
    return name ? name : string_printf("<unknown %d>", op);
}

std::string operator_name(const expression& exp, exp_opcode op)
{
    return exp.language->la_expression_ops->operator_name(op);
}

operator_size operator_length_standard(const expression& exp, int end)
{
    if (end < 1)
        throw_formatted_error("?error in operator_length_standard");
    return measure(exp, row_of(exp.opcode_at(end - 1)), end - 2);
}

operator_size operator_length(const expression& exp, int end)
{
    return exp.language->la_expression_ops->operator_length(exp, end);
}

operator_size operator_size_at(const expression& exp, int position)
{
    const opcode_row& row = row_of(exp.opcode_at(position));
    return measure(exp, row, position + count_distance(row.shape));
}

int length_of_subexp(const expression& exp, int end)
{
    int start = end;
    for (int pending = 1; pending > 0; --pending) {
        operator_size size = operator_length(exp, start);
        start -= size.length;
        pending += size.operands;
    }
    return end - start;
}

bool operator_check_standard(const expression& exp, int position, objfile_visitor visit)
{
    KIV_ASSERT(exp.opcode_at(position) < OP_EXTENDED0);
    const exp_element* group = &exp.elements[position];
    auto check = [&](objfile* file) { return file && visit(file); };
    auto check_type = [&](const type* t) { return t && check(t->owning_objfile()); };
    switch (group->opcode) {
    case TYPE_INSTANCE:
        for (longest i = 0; i < group[1].longcst; ++i)
            if (check_type(group[2 + i].type))
                return true;
        return false;
    case BINOP_VAL:
    case OP_LONG:
    case OP_DOUBLE:
    case OP_DECFLOAT:
    case OP_COMPLEX:
    case UNOP_CAST:
    case UNOP_DYNAMIC_CAST:
    case UNOP_REINTERPRET_CAST:
    case UNOP_MEMVAL:
    case UNOP_MAX:
    case UNOP_MIN:
    case OP_SCOPE:
    case OP_TYPE: return check_type(group[1].type);
    case OP_VAR_VALUE:
        return check(group[2].symbol->symtab->objfile) || check_type(group[2].symbol->type) ||
               (group[1].block && check(lookup_objfile_from_block(group[1].block)));
    case OP_VAR_ENTRY_VALUE: return check(group[1].symbol->symtab->objfile);
    case OP_ADL_FUNC: return group[1].block && check(lookup_objfile_from_block(group[1].block));
    case UNOP_MEMVAL_TLS: return check_type(group[2].type) || check(group[1].objfile);
    default: return false;
    }
}

bool exp_uses_objfile(const expression& exp, objfile* file)
{
    KIV_ASSERT(file->separate_debug_objfile_backlink == nullptr);
    auto is_sought = [file](objfile* used) { return used == file || used->separate_debug_objfile_backlink == file; };
    for (int end = exp.size(); end > 0;) {
        end -= operator_length(exp, end).length;
        if (exp.language->la_expression_ops->operator_check(exp, end, is_sought))
            return true;
    }
    return false;
}

} // namespace kiv
