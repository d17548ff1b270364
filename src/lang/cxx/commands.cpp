// "info vtbl" and the commands under "maintenance cplus".
#include "cli/command.h"
#include "cli/help.h"
#include "expr/evaluate.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/names.h"
#include "ui/output.h"

namespace kiv {
namespace {

// Registers the C++ commands and holds their handlers. One initialiser sets up the "maintenance
// cplus" prefix, its "cp" alias and "info vtbl"; the other puts a "namespace" entry in the same
// list. That list is what ties them together: subcommands are added to it, and the prefix prints
// it when no subcommand follows.
command_list maintenance_cplus_list;

void maintenance_cplus_command(std::string_view, bool)
{
    unfiltered_puts("\"maintenance cplus\" must be followed by the name of a command.\n");
    help_list(maintenance_cplus_list, "maintenance cplus ", command_class::none, *std_out_stream);
}

// For "A::B::c" the scanner returns the length of "A", so "A" is printed. An empty argument prints
// nothing.
void first_component_command(std::string_view args, bool)
{
    if (!args.empty())
        unfiltered_printf("%s\n", args.substr(0, cp_find_first_component(args)));
}

void maintenance_cplus_namespace_command(std::string_view, bool)
{
    unfiltered_puts("The `maint namespace' command was removed.\n");
}

void info_vtbl_command(std::string_view args, bool)
{
    cp_abi_print_vtable(parse_and_eval(args));
}

} // namespace

void _initialize_cp_support()
{
    add_prefix_cmd("cplus", command_class::internals, maintenance_cplus_command, "C++ maintenance commands.",
                   maintenance_cplus_list, "maintenance cplus ", false, maintenancelist);
    add_alias_cmd("cp", "cplus", command_class::internals, true, maintenancelist);
    // Goes into the prefix's own list, so it is typed as "maintenance cplus first_component NAME".
    add_cmd("first_component", command_class::internals, first_component_command,
            "Print the first class/namespace component of NAME.", maintenance_cplus_list);
    add_info_command("vtbl", info_vtbl_command,
                     "Show the virtual function table for a C++ object.\n"
                     "Usage: info vtbl EXPRESSION\n"
                     "Evaluate EXPRESSION and display the virtual function table for the\n"
                     "resulting object.");
}

void _initialize_cp_namespace()
{
    // The entry stays registered, so typing it still reaches the handler that says the command is
    // gone.
    deprecate_cmd(add_cmd("namespace", command_class::internals, maintenance_cplus_namespace_command,
                          "Deprecated placeholder for removed functionality.", maintenance_cplus_list),
                  std::nullopt);
}

} // namespace kiv
