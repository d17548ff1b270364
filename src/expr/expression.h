// The expression record: a flat vector of elements, each operator a group of elements followed by its operands.
//
// A group begins and ends with its operator code, and repeats any count or length beside its last element, so that
// it can be measured from either end. expr/opcodes.def says what each group holds.
#pragma once

#include "common/basic_types.h"
#include "expr/opcodes.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct ui_file;
struct block;
struct internalvar;
struct kivarch;
class known_types;
struct language_record;
struct objfile;
struct symbol;
struct type;
struct value;

// The group that an element stands in says which member it holds.
union exp_element {
    std::array<byte, 16> bytes{}; // a decimal floating constant, or part of a string
    exp_opcode opcode;
    longest longcst;
    double dblcst;
    struct type* type;
    struct symbol* symbol;
    const struct block* block;
    struct objfile* objfile;
    struct internalvar* internalvar;
};
static_assert(sizeof(exp_element) == 16);

// The number of elements that hold so many bytes.
constexpr int elements_for_bytes(std::size_t bytes)
{
    return static_cast<int>((bytes + sizeof(exp_element) - 1) / sizeof(exp_element));
}

struct expression {
    const language_record* language = nullptr;
    kivarch* arch = nullptr;
    std::vector<exp_element> elements;
    // The innermost block of the local symbols that the expression reads from a frame: it means something only in a
    // frame of that block. Null when it reads none.
    const block* innermost_block = nullptr;
    // What the language's evaluator has learnt of the types of the subexpressions while it resolves or evaluates the
    // expression, for it to take instead of evaluating them again. The language defines the record; null otherwise.
    known_types* known = nullptr;

    int size() const { return static_cast<int>(elements.size()); }
    exp_opcode opcode_at(int position) const { return elements[position].opcode; }

    // The counted string whose length stands at `position`.
    std::string_view string_at(int position) const
    {
        return {reinterpret_cast<const char*>(&elements[position + 1]),
                static_cast<std::size_t>(elements[position].longcst)};
    }

    // For another symbol read from a frame: its block becomes innermost_block, unless a block is noted already that
    // does not contain it.
    void note_innermost_block(const block* scope);
};

using expression_ptr = std::unique_ptr<expression>;

struct operator_size {
    int length; // elements in the operator's own group
    int operands;
};

// From loosest to tightest.
enum class precedence {
    whole,
    comma,
    above_comma,
    assignment,
    logical_or,
    logical_and,
    bitwise_or,
    bitwise_and,
    bitwise_xor,
    equality,
    ordering,
    shift,
    additive,
    multiplicative,
    repeat,
    conditional_operand,
    prefix,
    suffix,
    builtin_function,
};

// A row of a language's operator table. A unary operator that is "right associative" is a suffix.
struct operator_row {
    std::string_view text;
    exp_opcode opcode;
    enum precedence precedence;
    bool right_associative = false;
};

// Returns true to end the walk.
using objfile_visitor = function_ref<bool(objfile*)>;

// The standard operations on groups. A language's own handle its codes and pass on the rest.

void print_subexp_standard(const expression& exp, int& position, ui_file& stream, precedence context);
operator_size operator_length_standard(const expression& exp, int end); // of the group that ends before `end`
bool operator_check_standard(const expression& exp, int position, objfile_visitor visit);
std::string operator_name_standard(exp_opcode op);
int dump_subexp_body_standard(const expression& exp, ui_file& stream, int position);
value* evaluate_subexp_standard(type* expected, expression& exp, int& position, eval_mode mode);

struct expression_ops {
    void (*print_subexp)(const expression&, int& position, ui_file&, precedence) = print_subexp_standard;
    operator_size (*operator_length)(const expression&, int end) = operator_length_standard;
    bool (*operator_check)(const expression&, int position, objfile_visitor) = operator_check_standard;
    std::string (*operator_name)(exp_opcode) = operator_name_standard;
    int (*dump_subexp_body)(const expression&, ui_file&, int position) = dump_subexp_body_standard;
    value* (*evaluate)(type* expected, expression&, int& position, eval_mode) = evaluate_subexp_standard;
};

inline constexpr expression_ops standard_expression_ops{};

// Measuring.

operator_size operator_length(const expression& exp, int end);

// The standard group that begins at `position`.
operator_size operator_size_at(const expression& exp, int position);

// The elements of the postfix subexpression that ends before `end`.
int length_of_subexp(const expression& exp, int end);

// Whether the expression refers to anything that the object file, or its separate debug files, own.
bool exp_uses_objfile(const expression& exp, objfile* file);

// Printing.

void print_expression(const expression& exp, ui_file& stream);
void print_subexp(const expression& exp, int& position, ui_file& stream, precedence context);
std::string_view operator_text(exp_opcode op); // in the current language; empty when it has no such operator
std::string operator_name(const expression& exp, exp_opcode op);

// An element that `holds_host_address` marks is shown as holding the number of the name that the object's address is
// given in dumps, so that the dump does not change with where the host put the object.
void dump_raw_expression(const expression& exp, const std::vector<bool>& holds_host_address, ui_file& stream,
                         std::string_view note);
void dump_prefix_expression(const expression& exp, ui_file& stream);
int dump_subexp(const expression& exp, ui_file& stream, int position);

} // namespace kiv
