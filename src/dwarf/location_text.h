// Telling the user where a symbol is: in words where its expression has a common form, and else as a listing.
#pragma once

#include "common/basic_types.h"

namespace kiv {

struct symbol;
struct ui_file;

// `address` is a place in the code, which decides whose frame base is meant.
void exprloc_describe_location(const symbol* sym, core_addr address, ui_file& stream);
void loclist_describe_location(const symbol* sym, core_addr address, ui_file& stream);

} // namespace kiv
