/*
 * Registers the "powerpc" prefixes of "set" and "show" with their subcommands, and keeps the
 * user's ABI choice. Setting an ABI option changes `abi_choice` first and then runs
 * `apply_abi_choice`, which has the architecture updated and either records the new choice as
 * accepted or restores the last accepted one. Other code reads the current choice through
 * `ppc_user_abi_choice`.
 */
#include "ppc/settings.h"

#include "arch/selection.h"
#include "breakpoint/watchpoint.h"
#include "cli/help.h"
#include "common/errors.h"
#include "ui/output.h"

namespace kiv {

namespace {

// What the settings hold, and the last choice for which there was an architecture.
ppc_abi_choice abi_choice;
// It starts equal to `abi_choice`, with both fields automatic, so even the first failed change has
// something to return to.
ppc_abi_choice accepted_abi_choice;

command_list set_powerpc_list, show_powerpc_list;

void apply_abi_choice(bool)
{
    // The new value is already in `abi_choice` here. If "spe" is refused after "auto", the old
    // choice must be back before the throw, or "auto" would be lost and the refused value would
    // stay in force.
    if (!kivarch_update_p({})) {
        abi_choice = accepted_abi_choice;
        throw_formatted_error("could not update architecture");
    }
    accepted_abi_choice = abi_choice;
}

void set_powerpc_command(std::string_view, bool)
{
    unfiltered_printf("\"set powerpc\" must be followed by an appropriate subcommand.\n");
    help_list(set_powerpc_list, "set powerpc ", command_class::none, *std_out_stream);
}

void show_powerpc_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_powerpc_list, from_tty, "");
}

} // namespace

// The reference is to the live setting, so a caller that keeps it sees later changes, including a
// choice that is still being tried.
const ppc_abi_choice& ppc_user_abi_choice()
{
    return abi_choice;
}

void add_powerpc_settings()
{
    add_prefix_cmd("powerpc", command_class::none, set_powerpc_command, "Various PowerPC-specific commands.",
                   set_powerpc_list, "set powerpc ", false, setlist);
    add_prefix_cmd("powerpc", command_class::none, show_powerpc_command, "Various PowerPC-specific commands.",
                   show_powerpc_list, "show powerpc ", false, showlist);

    constexpr setting_lists powerpc_settings{&set_powerpc_list, &show_powerpc_list};
    add_setshow_auto_boolean_cmd(abi_choice.soft_float, {.name = "soft-float",
                                                         .category = command_class::support,
                                                         .lists = powerpc_settings,
                                                         .set_doc = "Set whether to use a soft-float ABI.",
                                                         .show_doc = "Show whether to use a soft-float ABI.",
                                                         .after_set = apply_abi_choice});

    // The array is static so that it outlives this call, as the command does.
    static constexpr const char* vector_abi_names[] = {"auto", "generic", "altivec", "spe"};
    add_setshow_enum_cmd(abi_choice.vector_abi, vector_abi_names,
                         {.name = "vector-abi",
                          .category = command_class::support,
                          .lists = powerpc_settings,
                          .set_doc = "Set the vector ABI.",
                          .show_doc = "Show the vector ABI.",
                          .after_set = apply_abi_choice});

    // This one has no `after_set`: the flag lies outside `abi_choice`, and changing it does not
    // update the architecture.
    add_setshow_boolean_cmd(target_exact_watchpoints,
                            {.name = "exact-watchpoints",
                             .category = command_class::support,
                             .lists = powerpc_settings,
                             .set_doc = "Set whether to use just one debug register for watchpoints on scalars.",
                             .show_doc = "Show whether to use just one debug register for watchpoints on scalars.",
                             .help_doc =
                                 "If true, KIV will use only one debug register when watching a variable of\n"
                                 "scalar type, thus assuming that the variable is accessed through the address\n"
                                 "of its first byte.",
                             .show_format = "Use of exact watchpoints is %s.\n"});
}

} // namespace kiv
