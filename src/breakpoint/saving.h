// The "save" prefix command, to which other modules may add.
#pragma once

#include "cli/command.h"

namespace kiv {

extern command_list savelist;

} // namespace kiv
