// The dumps of "set debug expression": the raw elements, and the prefix form as an indented tree.

#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "expr/expression.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "value/convenience.h"

#include <bit>

namespace kiv {

namespace {

int dump_indent = 0;

void dump_summary(const expression& exp, ui_file& stream)
{
    filtered_fprintf(stream, "\n\tLanguage %s, %d elements, %d bytes each.\n", exp.language->la_name, exp.size(),
                     sizeof(exp_element));
}

std::string type_text(type* t)
{
    mem_file text;
    if (t)
        type_print(t, "", text, 0);
    return t ? text.take() : "...";
}

std::string describe_type(type* t)
{
    return string_printf("Type @%s (%s)", host_address_string(t), type_text(t));
}

std::string describe_symbol(const symbol* sym)
{
    return string_printf("symbol @%s (%s)", host_address_string(sym), sym->print_name());
}

std::string describe_type_instance(const exp_element* group)
{
    std::string text = string_printf("%d TypeInstance: ", group[1].longcst);
    for (longest i = 0; i < group[1].longcst; ++i)
        string_appendf(text, "%s%s", i ? ", " : "", describe_type(group[2 + i].type));
    return text;
}

// What the group itself holds.
std::string describe_group(const expression& exp, int position)
{
    const exp_element* group = &exp.elements[position];
    switch (exp_opcode op = group->opcode) {
    case OP_LONG: {
        auto low = static_cast<std::int32_t>(group[2].longcst);
        return string_printf("%s, value %d (0x%x)", describe_type(group[1].type), low, low);
    }
    case OP_DOUBLE: return string_printf("%s, value %g", describe_type(group[1].type), group[2].dblcst);
    case OP_VAR_VALUE:
        return string_printf("Block @%s, %s", host_address_string(group[1].block), describe_symbol(group[2].symbol));
    case OP_VAR_ENTRY_VALUE: return "Entry value of " + describe_symbol(group[1].symbol);
    case OP_LAST: return string_printf("History element %d", group[1].longcst);
    case OP_REGISTER: return string_printf("Register $%s", exp.string_at(position + 1));
    case OP_INTERNALVAR:
        return string_printf("Internal var @%s (%s)", host_address_string(group[1].internalvar),
                             internalvar_name(group[1].internalvar));
    case OP_FUNCALL: return string_printf("Number of args: %d", group[1].longcst);
    case OP_ARRAY: return string_printf("Bounds [%d:%d]", group[1].longcst, group[2].longcst);
    case OP_TYPE:
    case UNOP_CAST:
    case UNOP_DYNAMIC_CAST:
    case UNOP_REINTERPRET_CAST:
    case UNOP_MEMVAL: return describe_type(group[1].type);
    case UNOP_MEMVAL_TLS:
        return string_printf("TLS type @%s (__thread /* \"%s\" */ %s)", host_address_string(group[2].type),
                             group[1].objfile ? group[1].objfile->name : "(null)", type_text(group[2].type));
    case STRUCTOP_STRUCT:
    case STRUCTOP_PTR: return string_printf("Element name: `%s'", exp.string_at(position + 1));
    case OP_SCOPE:
        return string_printf("%s Field name: `%s'", describe_type(group[1].type), exp.string_at(position + 2));
    case TYPE_INSTANCE: return describe_type_instance(group);
    default:
        bool is_plain_operator = (op >= BINOP_ADD && op <= TERNOP_SLICE_COUNT) || (op >= UNOP_NEG && op <= UNOP_TRUNC);
        return is_plain_operator ? "" : "Unknown format";
    }
}

// An operator that the language's printer does not know must not cost the dump, nor the command that asked for it.
void print_unless_unprintable(const expression& exp, ui_file& stream)
{
    try {
        print_expression(exp, stream);
    } catch (const error_exception& failure) {
        filtered_fprintf(stream, "<error: %s>", failure.message);
    }
}

} // namespace

void dump_raw_expression(const expression& exp, const std::vector<bool>& holds_host_address, ui_file& stream,
                         std::string_view note)
{
    filtered_fprintf(stream, "Dump of expression @ %s", host_address_string(&exp));
    if (!note.empty())
        filtered_fprintf(stream, ", %s:", note);
    dump_summary(exp, stream);
    filtered_fprintf(stream, "\t%5s  %20s  %16s  %s\n", "Index", "Opcode", "Hex Value", "String Value");
    for (int i = 0; i < exp.size(); ++i) {
        exp_element element = exp.elements[i];
        if (static_cast<std::size_t>(i) < holds_host_address.size() && holds_host_address[i]) {
            const void* address = std::bit_cast<std::array<const void*, 16 / sizeof(void*)>>(element)[0];
            element = {};
            element.longcst = static_cast<longest>(host_address_number(address));
        }
        std::string characters;
        for (byte b : std::bit_cast<decltype(element.bytes)>(element))
            characters += is_print(b) ? b : '.';
        filtered_fprintf(stream, "\t%5d  %20s  %d  %s\n", i,
                         operator_name(exp, std::bit_cast<std::array<exp_opcode, 4>>(element)[0]),
                         std::bit_cast<std::array<longest, 2>>(element)[0], characters);
    }
}

void dump_prefix_expression(const expression& exp, ui_file& stream)
{
    filtered_fprintf(stream, "Dump of expression @ %s, after conversion to prefix form:\nExpression: `",
                     host_address_string(&exp));
    if (exp.opcode_at(0) == OP_TYPE)
        filtered_fputs("Type printing not yet supported....", stream);
    else
        print_unless_unprintable(exp, stream);
    filtered_fputs("'", stream);
    dump_summary(exp, stream);
    filtered_fputs("\n", stream);
    for (int position = 0; position < exp.size();)
        position = dump_subexp(exp, stream, position);
    filtered_fputs("\n", stream);
}

int dump_subexp(const expression& exp, ui_file& stream, int position)
{
    check_host_stack();
    filtered_fprintf(stream, "\n\t%5d  %s%-20s  ", position, spaces_string(dump_indent),
                     operator_name(exp, exp.opcode_at(position)));
    scoped_restore deeper(dump_indent, dump_indent + 2);
    return exp.language->la_expression_ops->dump_subexp_body(exp, stream, position);
}

int dump_subexp_body_standard(const expression& exp, ui_file& stream, int position)
{
    filtered_fputs(describe_group(exp, position), stream);
    operator_size size = operator_size_at(exp, position);
    position += size.length;
    for (int i = 0; i < size.operands; ++i)
        position = dump_subexp(exp, stream, position);
    return position;
}

} // namespace kiv
