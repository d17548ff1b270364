// What the grammars share: the state of the parse, the writers of elements and the stack of declarator pieces.
// The writers append in postfix order. There is one parse at a time.
#pragma once

#include "expr/expression.h"

#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiv {

struct minimal_symbol;

enum type_piece {
    tp_end = -1,
    tp_pointer,
    tp_reference,
    tp_array, // above its element count, which is negative for "[]"
    tp_function,
    tp_function_with_arguments, // above its parameter types
    tp_const,
    tp_volatile,
    tp_space_identifier, // above its instance flags
    tp_type_stack,       // above a saved stack
    tp_member_pointer,   // above its class
};

// The pieces of a declarator, bottom first.
struct type_stack {
    using element = std::variant<type_piece, longest, std::vector<type*>, type_stack, type*>;
    std::list<element> elements;
};

struct expression_parser_state {
    std::string_view input_pointer;        // the text that the lexer has not consumed
    std::string_view previous_token_start; // the text from the last token on
    int paren_depth = 0;
    bool comma_terminates = false; // a comma outside parentheses ends the expression
    bool completion_mode = false;
    const block* context_block = nullptr; // where names are looked up
    core_addr context_pc = 0;
    expression_ptr expression_out;
    // Of each element of expression_out: whether it holds an address in the debugger's own memory (a symbol, block,
    // type, object file or internal variable), which a dump of the raw elements must not show.
    std::vector<bool> holds_host_address;
    int last_struct_position = -1;
    int argument_count = 0;
    std::vector<int> argument_count_chain;
    type_stack types;

    const language_record* language() const { return expression_out->language; }
    kivarch* arch() const { return expression_out->arch; }

    // For the lexers: follows the nesting of parentheses, and of square brackets where the grammar counts them too.
    // True when C belongs to the text around the expression, which ends there: a closing bracket with none open, or
    // a comma outside all of them while commas end the expression. Any other character changes nothing.
    enum class brackets { parentheses, parentheses_and_square };
    bool ends_expression_at(char c, brackets counted = brackets::parentheses);
};

extern expression_parser_state parser_state;
extern bool parser_debug;

// Notes that the expression being built reads a symbol of this block from a frame.
void note_innermost_block(const block* scope);

// For building an expression without a grammar: start one, write its elements, and take it in prefix order.
void begin_expression(const language_record* language, kivarch* arch);
expression_ptr finish_expression();

void write_exp_elt_opcode(exp_opcode op);
void write_exp_elt_sym(symbol* sym);
void write_exp_elt_block(const block* scope);
void write_exp_elt_objfile(objfile* file);
void write_exp_elt_longcst(longest number);
void write_exp_elt_dblcst(double number);
void write_exp_elt_decfloatcst(std::span<const byte, 16> encoded);
void write_exp_elt_type(type* t);
void write_exp_elt_intern(internalvar* variable);

// The length, the text with a NUL, and the length again.
void write_exp_string(std::string_view text);

// Writes an operator's group: its code, the data that WRITE_DATA writes, and the code again.
template <class Writer>
void write_group(exp_opcode op, Writer write_data)
{
    write_exp_elt_opcode(op);
    write_data();
    write_exp_elt_opcode(op);
}

// These write whole groups.
void write_exp_long_constant(type* t, longest number); // OP_LONG: the number as a constant of that type
void write_exp_string_vector(int kind, std::span<const std::string> strings);
void write_exp_msymbol(minimal_symbol* msymbol);
void write_dollar_variable(std::string_view token);

// Reads back the group of write_exp_string_vector at `position`.
struct string_vector {
    int kind;
    std::vector<std::string_view> strings;
};
string_vector read_exp_string_vector(const expression& exp, int position);

// Whether the OP_STRING group at `position` is of that form rather than one counted string.
bool is_string_vector(const expression& exp, int position);

// To be called just before writing the member access that is being completed.
void mark_struct_expression();

void start_arglist();
int end_arglist();

// The length of the template argument list, from "<" to its ">", with which the text begins.
std::optional<std::size_t> template_argument_list_end(std::string_view text);

// The type stack of parser_state.

void push_type(type_piece piece);
void push_type_int(longest number);
void insert_type(type_piece piece);
// A pointer to a member of CLASS_TYPE, which must be a structure or union.
void insert_member_pointer(type* class_type);
void push_type_address_space(std::string_view name);
void push_typelist(std::vector<type*> parameters); // a null last type stands for "..."
type_stack get_type_stack();                       // takes the pieces, leaving the stack empty
void push_type_stack(type_stack saved);
void append_type_stack(type_stack& to, type_stack from);
type* follow_types(type* base);

// Floating literals.

struct parsed_float {
    double number;
    std::string_view suffix;
};
std::optional<parsed_float> parse_float(std::string_view text);

struct c_float_literal {
    double number;
    struct type* type;
};
std::optional<c_float_literal> parse_c_float(kivarch* arch, std::string_view text);

// The grammars' traces go to the error stream through this.
void parser_trace(std::string_view text);

} // namespace kiv
