// Changing the list of all breakpoints; for this folder only.
#pragma once

#include "breakpoint/breakpoint.h"

#include <memory>

namespace kiv {

// The list owns the breakpoint from here on. Numbering it and updating the locations are the caller's business.
breakpoint* append_to_chain(std::unique_ptr<breakpoint> b);

int take_internal_breakpoint_number();

// Makes a user breakpoint that has just been numbered quick to find by its number.
void index_user_breakpoint(breakpoint* b);

// Whether the first was made before the second; both are in the chain.
bool comes_earlier_in_chain(const breakpoint* first, const breakpoint* second);

// Visits the breakpoint and the rest of its ring; the visitor may delete them.
void for_each_related(breakpoint* first, function_ref<void(breakpoint*)> visit);

void delete_breakpoints_if(function_ref<bool(const breakpoint*)> unwanted);

} // namespace kiv
