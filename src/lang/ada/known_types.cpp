#include "lang/ada/known_types.h"

#include "expr/evaluate.h"

namespace kiv {
namespace {

known_types*& innermost()
{
    static known_types* record = nullptr;
    return record;
}

} // namespace

known_types::known_types(const expression& exp) : exp_(exp), outer_(innermost())
{
    innermost() = this;
}

known_types::~known_types()
{
    innermost() = outer_;
}

void known_types::remember(int start, int end, value* found)
{
    by_start_[start] = {found, end};
}

void known_types::move_after(int start, int distance)
{
    std::map<int, entry> moved;
    for (auto at = by_start_.upper_bound(start); at != by_start_.end(); at = by_start_.erase(at))
        moved[at->first + distance] = {at->second.found, at->second.end + distance};
    by_start_.merge(moved);
}

known_types* ada_known_types_of(const expression& exp)
{
    for (known_types* record = innermost(); record; record = record->outer_)
        if (&record->exp_ == &exp)
            return record;
    return nullptr;
}

value* ada_known_subexpression_type(const expression& exp, type* expected, int& position, eval_mode mode)
{
    if (mode == eval_normal || (mode == eval_avoid_side_effects && expected))
        return nullptr;
    const known_types* record = ada_known_types_of(exp);
    if (!record)
        return nullptr;
    const auto found = record->by_start_.find(position);
    if (found == record->by_start_.end())
        return nullptr;
    position = found->second.end;
    return mode == eval_skip ? skip_placeholder(exp) : found->second.found;
}

} // namespace kiv
