/*
 * Finds the target description, keeps it, and makes the architecture follow it. A search asks the
 * user's file first, then the target for XML, then the target directly; its outcome, null
 * included, stays in one optional until it is cleared. Setting or unsetting the file name clears
 * that outcome and searches again, so the architecture is first selected without a description and
 * then with the new one. The commands reach this path through the callbacks registered at the end.
 */
#include "arch/current_description.h"

#include "arch/description_registers.h"
#include "arch/description_source.h"
#include "arch/description_xml.h"
#include "arch/selection.h"
#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "target/target.h"
#include "ui/output.h"

namespace kiv {

namespace {

// Empty means that no file was named and the search starts with the target.
std::string target_description_filename;

// Set once a description has been looked for, even if the answer was null. It is then final until it is cleared.
std::optional<const target_desc*> current_target_desc;

// Each program started reads the file named again, but a file that still cannot be read is not reported again.
bool description_file_unreadable_reported = false;

command_list set_tdesc_list, show_tdesc_list, unset_tdesc_list;

const target_desc* fetch_description()
{
    const target_desc* description = nullptr;
    if (!target_description_filename.empty())
        description = tdesc_read_xml_file(target_description_filename, description_file_unreadable_reported);
    // A null from the file is not the end of the search: the target is asked next, just as if no
    // file had been named.
    if (!description)
        description = tdesc_read_xml_target(&current_target);
    if (!description)
        description = target_read_description(&current_target);
    return description;
}

void refetch_description(bool)
{
    // A newly chosen name starts afresh, so trouble with its file is reported even if an earlier
    // file was already complained of.
    description_file_unreadable_reported = false;
    // Clearing has to come first, because target_find_description() returns at once while an
    // outcome is held. If clearing throws, no search is made and the old description stays in
    // force.
    target_clear_description();
    target_find_description();
}

void show_tdesc_filename(ui_file& stream, std::string_view)
{
    if (target_description_filename.empty())
        filtered_fprintf(stream, "The target description will be read from the target.\n");
    else
        filtered_fprintf(stream, "The target description will be read from \"%s\".\n", target_description_filename);
}

void unset_tdesc_filename_command(std::string_view, bool from_tty)
{
    // The name must be empty before the search, which would otherwise read the same file again.
    target_description_filename.clear();
    refetch_description(from_tty);
}

void set_tdesc_command(std::string_view, bool)
{
    help_list(set_tdesc_list, "set tdesc ", command_class::none, *std_out_stream);
}

void show_tdesc_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_tdesc_list, from_tty, "");
}

void unset_tdesc_command(std::string_view, bool)
{
    help_list(unset_tdesc_list, "unset tdesc ", command_class::none, *std_out_stream);
}

void maintenance_print_c_tdesc(std::string_view, bool)
{
    const target_desc* description = target_current_description();
    if (!description)
        throw_formatted_error("There is no target description to print.");
    if (target_description_filename.empty())
        throw_formatted_error("The current target description did not come from an XML file.");
    print_description_as_source(*description, target_description_filename);
}

} // namespace

const target_desc* target_current_description()
{
    // Null covers two states here: no search has been made, or one was made and found nothing.
    return current_target_desc.value_or(nullptr);
}

void target_find_description()
{
    if (current_target_desc)
        return;
    // The selection below starts from an architecture without a description, which is how
    // target_clear_description() leaves it.
    KIV_ASSERT(!kivarch_target_desc(target_kivarch));

    const target_desc* description = fetch_description();
    if (description) {
        if (!kivarch_update_p({.target_desc = description}))
            report_warning("Architecture rejected target-supplied description");
        else if (tdesc_has_registers(description) && !tdesc_registers_in_use(target_kivarch))
            report_warning("Target-supplied registers are not supported by the current architecture");
    }
    // Kept even when null or rejected by the architecture, so later calls neither search nor warn
    // again. An exception before this point leaves the optional empty, and the next call tries
    // afresh.
    current_target_desc = description;
}

void target_clear_description()
{
    // A held null does not return here; it is cleared too, so that the next search really asks
    // again.
    if (!current_target_desc)
        return;

    // The user may have chosen a machine whose registers are known only from the description.
    scoped_restore previous(current_target_desc, std::nullopt);
    // The optional is already empty during this selection, so target_current_description() answers
    // null. If the selection fails, the throw makes the guard put the old description back.
    if (!kivarch_update_p({}))
        throw_formatted_error("Could not remove target-supplied description");
    // Without this the guard would restore the old description on success as well.
    previous.release();
}

void _initialize_target_descriptions()
{
    add_prefix_cmd("tdesc", command_class::internals, set_tdesc_command, "Set target description specific variables.",
                   set_tdesc_list, "set tdesc ", false, setlist);
    add_prefix_cmd("tdesc", command_class::internals, show_tdesc_command, "Show target description specific variables.",
                   show_tdesc_list, "show tdesc ", false, showlist);
    add_prefix_cmd("tdesc", command_class::internals, unset_tdesc_command,
                   "Unset target description specific variables.", unset_tdesc_list, "unset tdesc ", false, unsetlist);

    // The new name takes effect at once, because refetch_description runs after each set. The
    // unset command below has no such hook and calls it itself.
    add_setshow_filename_cmd(target_description_filename,
                             {.name = "filename",
                              .category = command_class::obscure,
                              .lists = {&set_tdesc_list, &show_tdesc_list},
                              .set_doc = "Set the file to read for an XML target description",
                              .show_doc = "Show the file to read for an XML target description",
                              .help_doc = "When set, KIV will read the target description from a local\n"
                                          "file instead of querying the remote target.",
                              .show_function = show_tdesc_filename,
                              .after_set = refetch_description});
    add_cmd("filename", command_class::obscure, unset_tdesc_filename_command,
            "Unset the file to read for an XML target description.  When unset,\n"
            "KIV will read the description from the target.",
            unset_tdesc_list);
    add_cmd("c-tdesc", command_class::internals, maintenance_print_c_tdesc,
            "Print the current target description as a C source file.", maintenanceprintlist);
}

} // namespace kiv
