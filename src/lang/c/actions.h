// The actions of the C grammar. An object lasts for one parse and owns the lists that the rules pass up.
#pragma once

#include "expr/builder.h"
#include "lang/c/semantic_value.h"
#include "utility/obstack.h"

#include <deque>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

class c_actions {
public:
    // Constants.
    void name_as_integer(std::string_view digits);
    void boolean(bool truth);
    void floating(const c_number& number);
    void decimal_floating(const c_number& number);
    void character(const c_literal& literal);
    void string(std::span<const c_literal> pieces);
    std::vector<c_literal>* new_literal_list(const c_literal& first);
    void size_of(type* measured);

    // Operators that carry data.
    void typed_operator(exp_opcode op, type* operand_type);
    void modifying_assignment(exp_opcode op);
    void member(exp_opcode access, std::string_view name);
    void member_to_complete(exp_opcode access, std::string_view prefix);
    void qualified_member(exp_opcode access);
    void unresolved_function(std::string_view name);
    void call(longest argument_count);
    void overload_selection(std::span<type* const> parameters);
    void array(longest element_count);

    // Variables.
    void variable(const c_name& name);
    void entry_value(const c_name& name);
    void global_variable(std::string_view name);
    const block* function_block(const c_name& function);
    void scoped_name(type* scope, std::string_view name);
    void scoped_destructor(type* scope, std::string_view name);
    [[noreturn]] void reject_inner_scope(type* scope, std::string_view name);

    // Types. INNER is the part of a declarator that stands before the brackets, or null.
    type* named_type(std::string_view name);
    type* signed_type(const char* name);
    type* unsigned_type(const char* name);
    type* declared_type(type* base, type_stack* declarator);
    type_stack* save_type_stack();
    type_stack* array_declarator(type_stack* inner, longest element_count);
    type_stack* function_declarator(type_stack* inner, std::vector<type*>* parameters);
    std::vector<type*>* new_type_list(type* first);
    void check_parameters(std::span<type* const> parameters);

    // The names of operator functions.
    c_name operator_name(std::string_view spelling);
    c_name assignment_operator_name(exp_opcode op);
    c_name conversion_operator_name(type* target);

private:
    obstack names_;
    std::deque<std::vector<c_literal>> literal_lists_;
    std::deque<std::vector<type*>> type_lists_;
    std::deque<type_stack> declarators_;
};

} // namespace kiv
