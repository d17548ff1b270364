// The static types of subexpressions already found, by where each begins, for the evaluator to take instead of
// evaluating the subexpression again. Resolving a name, and learning the type of a bitwise operator's left operand,
// each evaluate a subexpression without side effects whose parent is then evaluated in turn; without this record a
// chain of such operators costs the square of its length, or doubles with each link.
#pragma once

#include "expr/opcodes.h"

#include <map>

namespace kiv {

struct expression;
struct type;
struct value;

class known_types {
public:
    // Known to the evaluator through `exp` while it lives, in place of any record made earlier.
    explicit known_types(expression& exp);
    ~known_types();
    known_types(const known_types&) = delete;
    known_types& operator=(const known_types&) = delete;

    // The subexpression from `start` to `end` has the type of `found`.
    void remember(int start, int end, value* found);
    // The subexpression at `start` was rewritten with `distance` more elements, which moved what it holds.
    void move_after(int start, int distance);

private:
    friend value* ada_known_subexpression_type(const expression& exp, type* expected, int& position, eval_mode mode);

    struct entry {
        value* found;
        int end;
    };

    expression& exp_;
    std::map<int, entry> by_start_;
    known_types* outer_; // the expression's record before this one
};

// What the evaluator would find in `mode` for the subexpression at `position` when it is known: its type's value
// without side effects, or the placeholder when skipping; `position` then moves past it. None otherwise.
value* ada_known_subexpression_type(const expression& exp, type* expected, int& position, eval_mode mode);

} // namespace kiv
