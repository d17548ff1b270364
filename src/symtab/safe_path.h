// The directories whose scripts may be run without being asked for. The test itself is in symtab/auto_load.h.
#pragma once

#include "ui/output.h"

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

inline constexpr std::string_view default_auto_load_directories = "$debugdir:$datadir/auto-load";

// The settings "auto-load safe-path" and "debug auto-load".
extern std::string auto_load_safe_path;
extern bool debug_auto_load;

// To be called when the setting, or a directory that it refers to, has changed.
void update_safe_path_directories();

// The entries of a list, with "$datadir" and "$debugdir" replaced.
std::vector<std::string> expand_auto_load_directories(std::string_view list);

template <class... Args>
void trace_auto_load(format_text<Args...> format, const Args&... args)
{
    if (debug_auto_load)
        log_printf("auto-load: %s\n", string_printf(format, args...));
}

} // namespace kiv
