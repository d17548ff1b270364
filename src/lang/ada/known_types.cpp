/*
 * Lets the evaluator reuse what was found for a subexpression: the lookup moves the position
 * straight to the recorded end. Records nest, each putting its predecessor back when destroyed, so
 * they must go in reverse order of creation.
 */
#include "lang/ada/known_types.h"

#include "expr/evaluate.h"

namespace kiv {

known_types::known_types(expression& exp) : exp_(exp), outer_(exp.known)
{
    exp_.known = this;
}

known_types::~known_types()
{
    exp_.known = outer_;
}

void known_types::remember(int start, int end, value* found)
{
    by_start_[start] = {found, end};
}

void known_types::move_after(int start, int distance)
{
    std::map<int, entry> moved;
    // Collecting the shifted entries in a second map keeps a new key from meeting one not yet
    // moved.
    for (auto at = by_start_.upper_bound(start); at != by_start_.end(); at = by_start_.erase(at))
        moved[at->first + distance] = {at->second.found, at->second.end + distance};
    by_start_.merge(moved);
}

value* ada_known_subexpression_type(const expression& exp, type* expected, int& position, eval_mode mode)
{
    if (mode == eval_normal || (mode == eval_avoid_side_effects && expected))
        return nullptr;
    const known_types* record = exp.known;
    if (!record)
        return nullptr;
    const auto found = record->by_start_.find(position);
    if (found == record->by_start_.end())
        return nullptr;
    position = found->second.end;
    return mode == eval_skip ? skip_placeholder(exp) : found->second.found;
}

} // namespace kiv
