// The standard evaluator's view of one operator. Its members are spread by subject: evaluate.cpp has the dispatch,
// the leaves and memory; operators.cpp arithmetic and assignment; calls.cpp, objc_message.cpp and aggregates.cpp what
// their names say.
#pragma once

#include "expr/evaluate.h"

#include <vector>

namespace kiv {

struct builtin_type_set;

class operator_evaluator {
public:
    // Steps `position` over the operator's own group. The mode is not eval_skip.
    operator_evaluator(type* expected, expression& exp, int& position, eval_mode mode);

    value* evaluate();
    value* evaluate_address();

private:
    // The group.
    const exp_element& datum(int index) const { return exp_.elements[start_ + index]; }
    std::string_view text(int index) const { return exp_.string_at(start_ + index); }
    bool types_only() const { return mode_ == eval_avoid_side_effects; }
    const builtin_type_set& builtin() const;
    value* boolean(bool truth) const;

    // The operands, in order.
    exp_opcode next_opcode() const { return exp_.opcode_at(position_); }
    value* operand(type* expected = nullptr) { return evaluate_subexp(expected, exp_, position_, mode_); }
    value* coerced_operand() { return evaluate_subexp_with_coercion(exp_, position_, mode_); }
    value* address_operand() { return evaluate_subexp_for_address(exp_, position_, mode_); }
    longest integer_operand();
    void skip_operand() { evaluate_subexp(nullptr, exp_, position_, eval_skip); }

    // Steps over the group of the next operand, whose own operands then come next.
    operator_evaluator enter_operand() { return {nullptr, exp_, position_, mode_}; }

    // The value itself; but when only types are wanted, zeros in place of what would fail to be read or would have to
    // be copied into the program.
    value* computable(value* v) const;

    // evaluate.cpp
    value* variable(symbol* sym, const block* scope) const;
    value* entry_value() const;
    value* register_value() const;
    value* scoped_name(bool want_address) const;
    value* type_name() const;
    value* member(value* object, std::string_view kind) const;
    value* pointer_operand();
    value* pointer_member();
    value* member_through_pointer();
    value* subscript(value* array, value* index) const;
    value* multiple_subscripts();
    value* slice();
    value* cast();
    value* memory_view();
    value* indirection();
    value* size_of();
    value* address_of_value(value* v) const;
    value* type_instance();

    // operators.cpp
    value* arithmetic(value* left, value* right, exp_opcode op) const;
    value* binary_operation();
    value* unary_operation();
    value* comparison();
    value* logical_operation();
    bool right_operand_is_class();
    value* conditional();
    value* repetition();
    value* assignment();
    value* increment();

    // calls.cpp
    struct prepared_call {
        value* function = nullptr;
        std::vector<value*> arguments;
    };
    value* function_call();
    void add_arguments(prepared_call& call, int count);
    prepared_call prepare_member_pointer_call(int count);
    bool names_class_method() const;
    prepared_call prepare_class_method_call(value* object_pointer, int count);
    prepared_call prepare_member_call(int count);
    prepared_call prepare_scoped_call(int count);
    prepared_call prepare_overloaded_call(int count);
    prepared_call prepare_plain_call(int count);
    value* make_call(const prepared_call& call) const;
    value* fortran_argument_list();
    value* fortran_range_slice(value* array);
    value* fortran_element(value* array, int count);

    // objc_message.cpp
    value* objc_message();

    // aggregates.cpp
    value* aggregate();
    value* operand_as(type* t);
    value* struct_tuple(int count);
    value* array_tuple(int count);
    longest store_labelled_array_element(value* array, value* element);
    value* set_tuple(int count);

    type* expected_;
    expression& exp_;
    int& position_;
    eval_mode mode_;
    int start_;
    exp_opcode op_;
};

} // namespace kiv
