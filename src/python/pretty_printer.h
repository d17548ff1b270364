// Where a scripting language would take over the printing of a value.
#pragma once

namespace kiv {

struct language_record;
struct ui_file;
struct value_print_settings;
struct value_view;

// Whether a script printed the object. This build has no scripts.
inline bool script_pretty_print_value(const value_view&, ui_file&, int /*recurse*/, const value_print_settings&,
                                      const language_record*)
{
    return false;
}

} // namespace kiv
