// The commands and settings of the DWARF reader.
#include "dwarf/settings.h"

#include "cli/command.h"
#include "cli/completer.h"
#include "cli/help.h"
#include "cli/setting.h"
#include "dwarf/index_writer.h"
#include "ui/ui_file.h"

namespace kiv {
namespace {

// Registers the commands that change and display the variables declared in dwarf/settings.h, and
// the one that saves an index. A single entry point runs three helpers, one each for the
// maintenance settings, the debug settings and the index commands. The two lists below tie the
// first group together: the prefix commands are registered with them, the settings are added to
// them, and the handlers of the bare prefixes print what they hold. The rest of the reader does
// not go through the command tables, but reads the variables directly.
command_list set_dwarf2_list, show_dwarf2_list;
// This can be constexpr although the lists fill up at run time, because it holds only their
// addresses, which are constants for objects at namespace scope.
constexpr setting_lists dwarf2_settings{&set_dwarf2_list, &show_dwarf2_list};

// Serves the set prefix itself. It changes no setting: it prints help for what the set list holds,
// and ignores both the argument text and the flag.
void set_dwarf2_command(std::string_view, bool)
{
    // The prefix text, with its trailing space, repeats the one given in
    // register_maintenance_settings. The two must be changed together, or the help would show a
    // command line that does not exist.
    help_list(set_dwarf2_list, "maintenance set dwarf2 ", command_class::none, *std_out_stream);
}

// Serves the show prefix itself. Where its counterpart prints help, this walks the show list to
// display the settings in it.
void show_dwarf2_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_dwarf2_list, from_tty, "");
}

// Sets up both prefixes first, then hangs the settings beneath them through dwarf2_settings. A
// setting added here appears in the output of both prefix handlers without further work.
void register_maintenance_settings()
{
    add_prefix_cmd("dwarf2", command_class::internals, set_dwarf2_command,
                   "Set DWARF 2 specific variables.\n"
                   "Configure DWARF 2 variables such as the cache size",
                   set_dwarf2_list, "maintenance set dwarf2 ", false, maintenancesetlist);
    // The same word can be registered twice because the parent lists differ: maintenanceshowlist
    // here, maintenancesetlist above.
    add_prefix_cmd("dwarf2", command_class::internals, show_dwarf2_command,
                   "Show DWARF 2 specific variables\n"
                   "Show DWARF 2 variables such as the cache size",
                   show_dwarf2_list, "maintenance show dwarf2 ", false, maintenanceshowlist);

    // The variable starts at 5, which holds until the user enters, say, "maintenance set dwarf2
    // max-cache-age 0" to turn caching off. The value is displayed through %s even though it is an
    // integer.
    add_setshow_zinteger_cmd(dwarf2_max_cache_age,
                             {.name = "max-cache-age",
                              .category = command_class::obscure,
                              .lists = dwarf2_settings,
                              .set_doc = "Set the upper bound on the age of cached dwarf2 compilation units.",
                              .show_doc = "Show the upper bound on the age of cached dwarf2 compilation units.",
                              .help_doc = "A higher limit means that cached compilation units will be stored\n"
                                          "in memory longer, and more total memory will be used.  Zero disables\n"
                                          "caching, which can slow down startup.",
                              .show_format = "The upper bound on the age of cached dwarf2 compilation units is %s.\n"});
    add_setshow_boolean_cmd(dwarf2_always_disassemble,
                            {.name = "always-disassemble",
                             .category = command_class::obscure,
                             .lists = dwarf2_settings,
                             .set_doc = "Set whether `info address' always disassembles DWARF expressions.",
                             .show_doc = "Show whether `info address' always disassembles DWARF expressions.",
                             .help_doc = "When enabled, DWARF expressions are always printed in an assembly-like\n"
                                         "syntax.  When disabled, expressions will be printed in a more\n"
                                         "conversational style, when possible.",
                             .show_format = "Whether to always disassemble DWARF expressions is %s.\n"});
}

// These settings join debug_settings instead of the lists above, so they are reached as "set debug
// NAME". Where an entry leaves out its category or show_format, the default of the options
// structure applies.
void register_debug_settings()
{
    // With this on, lookup_dwo_file announces a split file before trying to open it, and
    // add_comp_unit logs the offset and dwo_id of each unit it lists.
    add_setshow_boolean_cmd(dwarf2_read_debug,
                            {.name = "dwarf2-read",
                             .lists = debug_settings,
                             .set_doc = "Set debugging of the dwarf2 reader.",
                             .show_doc = "Show debugging of the dwarf2 reader.",
                             .help_doc = "When enabled, debugging messages are printed during dwarf2 reading\n"
                                         "and symtab expansion."});
    // An integer and not a switch, since the value is also a depth limit: 0, the initial value,
    // dumps nothing, and 2 stops nearer the top of the tree than 5.
    add_setshow_zinteger_cmd(dwarf2_die_debug,
                             {.name = "dwarf2-die",
                              .lists = debug_settings,
                              .set_doc = "Set debugging of the dwarf2 DIE reader.",
                              .show_doc = "Show debugging of the dwarf2 DIE reader.",
                              .help_doc = "When enabled (non-zero), DIEs are dumped after they are read in.\n"
                                          "The value is the maximum depth to print."});
    add_setshow_boolean_cmd(check_physname,
                            {.name = "check-physname",
                             .lists = debug_settings,
                             .set_doc = "Set cross-checking of \"physname\" code against demangler.",
                             .show_doc = "Show cross-checking of \"physname\" code against demangler.",
                             .help_doc = "When enabled, KIV's internal \"physname\" code is checked against\n"
                                         "the demangler.",
                             .show_format = "Whether to check \"physname\" is %s.\n"});
    // The help text is one line built from two literals. The space that ends the first keeps
    // "function" and "entry" apart.
    add_setshow_zinteger_cmd(entry_values_debug,
                             {.name = "entry-values",
                              .category = command_class::internals,
                              .lists = debug_settings,
                              .set_doc = "Set entry values and tail call frames debugging.",
                              .show_doc = "Show entry values and tail call frames debugging.",
                              .help_doc = "When non-zero, the process of determining parameter values from function "
                                          "entry point and tail call frames will be printed.",
                              .show_format = "Entry values and tail call frames debugging is %s.\n"});
}

// Neither command here uses the dwarf2 or debug lists: the setting names no lists and takes the
// default ones, while the save command goes on savelist.
void register_index_commands()
{
    add_setshow_boolean_cmd(use_deprecated_index_sections,
                            {.name = "use-deprecated-index-sections",
                             .category = command_class::files,
                             .set_doc = "Set whether to use deprecated kiv_index sections.",
                             .show_doc = "Show whether to use deprecated kiv_index sections.",
                             .help_doc = "When enabled, deprecated .kiv_index sections are used anyway.\n"
                                         "Normally they are ignored either because of a missing feature or\n"
                                         "performance issue.\n"
                                         "Warning: This option must be enabled before kiv reads the file."});
    // add_cmd returns the new command, and the completer is attached to that result. Its argument
    // is a directory, so file names are what completion should offer.
    set_cmd_completer(add_cmd("kiv-index", command_class::files, save_kiv_index_command,
                              "Save a kiv-index file.\n"
                              "Usage: save kiv-index DIRECTORY",
                              savelist),
                      filename_completer);
}

} // namespace

// Must run before a user can enter any of these commands. The three groups do not depend on each
// other's order, since none adds to a list that another one sets up.
void _initialize_dwarf2_read()
{
    register_maintenance_settings();
    register_debug_settings();
    register_index_commands();
}

} // namespace kiv
