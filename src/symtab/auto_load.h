// Command scripts that are loaded with an object file, and the safe path that says which files may be trusted.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

struct objfile;

// Cleared by the start-up while it reads the init files.
extern bool global_auto_load;

// The setting, and what the start-up did with the init file of the current directory (no name: there is none).
extern bool auto_load_local_kivinit;
extern std::string auto_load_local_kivinit_pathname;
extern bool auto_load_local_kivinit_loaded;

// Warns when the answer is no. `debug_message` is a line for the "auto-load" debug log.
bool file_is_auto_load_safe(std::string_view filename, std::string_view debug_message);

void auto_load_objfile_scripts(objfile* file);
// The same, but only while global_auto_load is set.
void load_auto_scripts_for_objfile(objfile* file);

} // namespace kiv
