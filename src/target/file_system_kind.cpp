#include "target/file_system_kind.h"

#include "arch/kivarch.h"
#include "cli/setting.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/text.h"

namespace kiv {
namespace {

constexpr const char* kind_names[] = {"auto", "unix", "dos-based"};
file_system_kind chosen_kind = file_system_kind::automatic;

void show_target_file_system_kind(ui_file& stream, std::string_view name)
{
    filtered_fprintf(stream, "The assumed file system kind for target reported file names is \"%s\"", name);
    if (chosen_kind == file_system_kind::automatic)
        filtered_fprintf(stream, " (currently \"%s\")", kind_names[static_cast<int>(effective_target_file_system_kind())]);
    filtered_fputs(".\n", stream);
}

} // namespace

file_system_kind effective_target_file_system_kind()
{
    if (chosen_kind != file_system_kind::automatic)
        return chosen_kind;
    return kivarch_has_dos_based_file_system(target_kivarch) ? file_system_kind::dos_based : file_system_kind::unix_like;
}

std::string_view target_file_basename(file_system_kind kind, std::string_view name)
{
    if (kind != file_system_kind::dos_based)
        return file_base_name(name);
    if (is_alpha(char_at(name)) && char_at(name, 1) == ':')
        name.remove_prefix(2);
    return name.substr(name.find_last_of("/\\") + 1);
}

void _initialize_filesystem()
{
    add_setshow_enum_cmd(chosen_kind, kind_names,
                         {.name = "target-file-system-kind",
                          .category = command_class::files,
                          .set_doc = "Set assumed file system kind for target reported file names",
                          .show_doc = "Show assumed file system kind for target reported file names",
                          .help_doc = "If `unix', target file names (e.g., loaded shared library file names)\n"
                                      "starting the forward slash (`/') character are considered absolute,\n"
                                      "and the directory separator character is the forward slash (`/').  If\n"
                                      "`dos-based', target file names starting with a drive letter followed\n"
                                      "by a colon (e.g., `c:'), are also considered absolute, and the\n"
                                      "backslash (`\\') is also considered a directory separator.  Set to\n"
                                      "`auto' (which is the default), to let KIV decide, based on its\n"
                                      "knowledge of the target operating system.",
                          .show_function = show_target_file_system_kind});
}

} // namespace kiv
