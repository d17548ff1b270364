// The functions and files that "step" never stops in.
#pragma once

#include "common/basic_types.h"

namespace kiv {

// Whether an enabled entry covers the function that starts at the address.
bool function_is_skipped(core_addr pc);

// Looks every entry up again, after symbols have changed.
void skip_list_resolve_pending();

} // namespace kiv
