// The settings that govern how breakpoints are placed; for this folder only.
#pragma once

#include "cli/setting.h"

namespace kiv {

// The lists of "set breakpoint" and "show breakpoint".
extern const setting_lists breakpoint_settings;

extern bool automatic_hardware_breakpoints;
extern int can_use_hw_watchpoints;

} // namespace kiv
