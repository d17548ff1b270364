// Printing an expression as source text, with the operators of its language and only the parentheses it needs.

#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/builder.h"
#include "expr/expression.h"
#include "lang/c/c_language.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "symtab/block.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

const operator_row* find_row(const language_record* language, exp_opcode op)
{
    auto row = std::ranges::find(language->la_operator_table, op, &operator_row::opcode);
    return row == language->la_operator_table.end() ? nullptr : &*row;
}

precedence tighter(precedence level, bool by_one = true)
{
    return static_cast<precedence>(static_cast<int>(level) + by_one);
}

class operator_printer {
public:
    operator_printer(const expression& exp, int& position, ui_file& stream, precedence context)
        : exp_(exp), position_(position), stream_(stream), context_(context), start_(position),
          op_(exp.opcode_at(position)), size_(operator_size_at(exp, position))
    {
        position += size_.length;
    }

    void print()
    {
        switch (op_) {
        case OP_LONG: return print_constant(value_from_longest(datum(1).type, datum(2).longcst));
        case OP_DOUBLE: return print_constant(value_from_double(datum(1).type, datum(2).dblcst));
        case OP_DECFLOAT: return print_constant(value_from_bytes(datum(1).type, datum(2).bytes));
        case OP_BOOL: return put(datum(1).longcst ? "TRUE" : "FALSE");
        case OP_STRING: return print_string();
        case OP_OBJC_NSSTRING: return print_string_object();
        case OP_BITSTRING: return put("B'<unimplemented>'");
        case OP_ARRAY: return print_array();
        case OP_VAR_VALUE: return print_variable();
        case OP_VAR_ENTRY_VALUE: return filtered_fprintf(stream_, "%s@entry", datum(1).symbol->print_name());
        case OP_LAST: return filtered_fprintf(stream_, "$%d", datum(1).longcst);
        case OP_REGISTER: return filtered_fprintf(stream_, "$%s", text(1));
        case OP_INTERNALVAR: return filtered_fprintf(stream_, "$%s", internalvar_name(datum(1).internalvar));
        case OP_SCOPE: return filtered_fprintf(stream_, "%s::%s", type_tag_or_name(datum(1).type), text(2));
        case OP_THIS: return print_this();
        case OP_NAME: return put(text(1));
        case OP_ADL_FUNC: return put(text(3));
        case OP_LABELED: return pattern("%1: %s");
        case STRUCTOP_STRUCT: return pattern("%s.%1");
        case STRUCTOP_PTR: return pattern("%s->%1");
        case STRUCTOP_MEMBER: return pattern("%s.*%s");
        case STRUCTOP_MPTR: return pattern("%s->*%s");
        case UNOP_POSTINCREMENT: return pattern("%s++");
        case UNOP_POSTDECREMENT: return pattern("%s--");
        case BINOP_SUBSCRIPT: return pattern("%s[%a]");
        case MULTI_SUBSCRIPT: return pattern("%s [%l]");
        case OP_FUNCALL: return pattern("%s (%l)");
        case TERNOP_SLICE: return pattern("%s(%a : %a)");
        case TERNOP_SLICE_COUNT: return pattern("%s(%a UP %a)");
        case TERNOP_COND: return pattern("%c ? %c : %c", precedence::comma);
        case UNOP_CAST: return pattern("(%t) %p", precedence::prefix);
        case UNOP_DYNAMIC_CAST: return pattern("dynamic_cast<%t> (%p)");
        case UNOP_REINTERPRET_CAST: return pattern("reinterpret_cast<%t> (%p)");
        case BINOP_VAL: return pattern("VAL(%t,%p)");
        case UNOP_MEMVAL:
        case UNOP_MEMVAL_TLS: return print_memory_view();
        case TYPE_INSTANCE: return print_type_instance();
        case OP_OBJC_MSGCALL: return print_message();
        case BINOP_ASSIGN_MODIFY: return print_modifying_assignment();
        default: return op_ > BINOP_END ? print_unary(row_for(op_)) : print_binary(row_for(op_));
        }
    }

private:
    const exp_element& datum(int index) const { return exp_.elements[start_ + index]; }
    std::string_view text(int index) const { return exp_.string_at(start_ + index); }
    void put(std::string_view text) const { filtered_fputs(text, stream_); }
    void operand(precedence level) { print_subexp(exp_, position_, stream_, level); }

    void operand_list(int count)
    {
        for (int i = 0; i < count; ++i) {
            put(i ? ", " : "");
            operand(precedence::above_comma);
        }
    }

    void parenthesized(precedence own, function_ref<void()> body) const
    {
        put(context_ > own ? "(" : "");
        body();
        put(context_ > own ? ")" : "");
    }

    // Prints a text in which "%s", "%p", "%c" and "%a" stand for an operand of a suffix, prefix or conditional operator
    // or an argument, "%l" for the list of arguments, "%t" for the group's type and "%1" for its text.
    void pattern(std::string_view form, precedence own = precedence::builtin_function)
    {
        parenthesized(own, [&] {
            for (put(take_front(form, form.find('%'))); !form.empty(); put(take_front(form, form.find('%'))))
                fill(take_front(form, 2)[1]);
        });
    }

    void fill(char slot)
    {
        switch (slot) {
        case 's': return operand(precedence::suffix);
        case 'p': return operand(precedence::prefix);
        case 'c': return operand(precedence::conditional_operand);
        case 'a': return operand(precedence::above_comma);
        case 'l': return operand_list(size_.operands - 1);
        case 't': return type_print(datum(op_ == UNOP_MEMVAL_TLS ? 2 : 1).type, "", stream_, 0);
        default: return put(text(1));
        }
    }

    operator_row row_for(exp_opcode op) const
    {
        if (op == OP_NULL)
            return {"???", op, precedence::whole};
        const operator_row* row = find_row(exp_.language, op);
        if (!row)
            throw_formatted_error("Invalid expression");
        return *row;
    }

    void print_unary(const operator_row& row)
    {
        if (row.right_associative) {
            operand(precedence::suffix);
            put(row.text);
            return;
        }
        put(row.text);
        pattern(row.precedence == precedence::builtin_function ? "(%p)" : "%p");
    }

    void print_infix(std::string_view symbol, precedence own, bool right_associative)
    {
        parenthesized(own, [&] {
            operand(tighter(own, right_associative));
            filtered_fprintf(stream_, "%s%s ", symbol.starts_with(',') ? "" : " ", symbol);
            operand(tighter(own, !right_associative));
        });
    }

    void print_binary(const operator_row& row) { print_infix(row.text, row.precedence, row.right_associative); }

    void print_modifying_assignment()
    {
        print_infix(string_printf("%s=", row_for(datum(1).opcode).text), precedence::assignment, true);
    }

    void print_constant(value* constant) const { value_print(constant, stream_, get_raw_print_options()); }

    void print_characters(std::string_view characters) const
    {
        current_language->la_print_string(stream_, arch_builtin_types(exp_.arch).builtin_char,
                                          {reinterpret_cast<const byte*>(characters.data()), characters.size()}, {},
                                          false, get_user_print_options());
    }

    void print_string_object() const
    {
        put("@\"");
        print_characters(text(1));
        put("\"");
    }

    void print_string() const
    {
        if (!is_string_vector(exp_, start_))
            return print_characters(text(1));

        // A literal of the C family holds its pieces as they were typed.
        string_vector literal = read_exp_string_vector(exp_, start_);
        constexpr const char* prefixes[] = {"", "L", "u", "U"};
        const char* prefix = prefixes[literal.kind % std::size(prefixes)];
        char quote = literal.kind & c_string_character_flag ? '\'' : '"';
        std::string_view separator;
        for (std::string_view source : literal.strings)
            filtered_fprintf(stream_, "%s%s%c%s%c", std::exchange(separator, " "), prefix, quote, source, quote);
    }

    void print_array()
    {
        const type* char_type = arch_builtin_types(exp_.arch).builtin_char;
        std::string characters;
        int at = position_;
        while (exp_.language->la_number == language_number::c && std::ssize(characters) < size_.operands &&
               exp_.opcode_at(at) == OP_LONG && exp_.elements[at + 1].type == char_type) {
            characters += static_cast<char>(exp_.elements[at + 2].longcst);
            at += operator_size_at(exp_, at).length;
        }
        if (!characters.empty() && std::ssize(characters) == size_.operands) {
            position_ = at;
            return print_characters(characters);
        }
        put(" {");
        operand_list(size_.operands);
        put("}");
    }

    void print_variable() const
    {
        if (const block* scope = datum(1).block; scope && scope->function)
            filtered_fprintf(stream_, "%s::", scope->function->print_name());
        put(datum(2).symbol->print_name());
    }

    void print_this() const
    {
        const char* name = exp_.language->la_this_name;
        put(name ? name : string_printf("<language %s has no 'this'>", exp_.language->la_name));
    }

    // A function without debug information is shown as the function, not as a view of its address.
    void print_memory_view()
    {
        if (op_ != UNOP_MEMVAL || datum(1).type->code() != TYPE_CODE_FUNC || exp_.opcode_at(position_) != OP_LONG)
            return pattern("{%t} %p", precedence::prefix);
        value* function = value_zero(datum(1).type, lval_memory);
        set_value_address(function, exp_.elements[position_ + 2].longcst);
        position_ += operator_size_at(exp_, position_).length;
        parenthesized(precedence::prefix, [&] { print_constant(function); });
    }

    void print_type_instance()
    {
        put("TypesInstance(");
        for (longest i = 0; i < datum(1).longcst; ++i)
            filtered_fprintf(stream_, "%s,",
                             datum(2 + i).type ? type_to_string(datum(2 + i).type).value_or("") : "...");
        pattern("%p)");
    }

    void print_message()
    {
        constexpr unsigned longest_selector = 1024;
        pattern("[%s");
        target_characters selector = read_target_string(datum(1).longcst, std::nullopt, 1, longest_selector);
        if (selector.error)
            throw_formatted_error("bad selector");
        const std::string name(selector.bytes.begin(), std::ranges::find(selector.bytes, 0));
        std::vector<std::string_view> keywords = split_text(name, ':');
        if (size_.operands == 1)
            filtered_fprintf(stream_, " %s", name);
        for (int i = 0; i < size_.operands - 1; ++i) {
            // The arguments of a variadic method outnumber its keywords.
            put(i < std::ssize(keywords) - 1 ? string_printf(" %s: ", keywords[i]) : ", ");
            operand(precedence::above_comma);
        }
        put("]");
    }

    const expression& exp_;
    int& position_;
    ui_file& stream_;
    precedence context_;
    int start_;
    exp_opcode op_;
    operator_size size_;
};

} // namespace

void print_subexp_standard(const expression& exp, int& position, ui_file& stream, precedence context)
{
    operator_printer(exp, position, stream, context).print();
}

void print_subexp(const expression& exp, int& position, ui_file& stream, precedence context)
{
    check_host_stack();
    exp.language->la_expression_ops->print_subexp(exp, position, stream, context);
}

void print_expression(const expression& exp, ui_file& stream)
{
    int position = 0;
    print_subexp(exp, position, stream, precedence::whole);
}

std::string_view operator_text(exp_opcode op)
{
    const operator_row* row = find_row(current_language, op);
    return row ? row->text : std::string_view();
}

} // namespace kiv
