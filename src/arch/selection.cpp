/*
 * Decides which architecture the debugger works with and keeps it in target_kivarch. Partial keys
 * are completed by kivarch_info_fill from the user's choices, the file, the target description and
 * the defaults, and the registry then finds or builds the vector. kivarch_update_p supplies the
 * current file and description, and installs the result only if it differs from the present one.
 * The set commands try such an update and keep the user's choice only when it succeeds, so a
 * refused choice leaves the previous one in force.
 */
#include "arch/selection.h"

#include "arch/current_description.h"
#include "arch/description.h"
#include "arch/osabi.h"
#include "arch/register_cache.h"
#include "arch/registry.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "ruk/architecture.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/target.h"
#include "run/program_space.h"
#include "target/core_file.h"
#include "ui/output.h"

namespace kiv {

// Starts as the startup vector, so there is something to read before the first selection.
// get_current_arch falls back on it when there are no stack frames.
kivarch* target_kivarch = startup_kivarch();

namespace {

// The user's choices; null and unknown leave the choice to the debugger.
const ruk_arch_info* target_architecture_user = nullptr;
byte_order target_byte_order_user = byte_order::unknown;

// What the two settings hold: a choice that has just been typed, and otherwise the one in force.
const char* set_architecture_string = "auto";
byte_order set_endian_choice = byte_order::unknown;

const ruk_arch_info* default_ruk_arch()
{
    return ruk_lookup_arch(ruk_architecture::rs6000, 0);
}

byte_order default_byte_order()
{
    // The default ruk target may leave its order unknown; big endian then stands in, so that a
    // filled key does not end up without an order for want of a default.
    byte_order order = ruk_default_target()->byteorder;
    return order == byte_order::unknown ? byte_order::big : order;
}

const ruk_arch_info* architecture_of_file(const ruk_file* file)
{
    ruk_architecture family = ruk_get_arch(file);
    // A file of an unknown or obscure family gives null, which lets the description or the default
    // decide instead.
    bool is_known = family != ruk_architecture::unknown && family != ruk_architecture::obscure;
    return is_known ? ruk_get_arch_info(file) : nullptr;
}

// The architecture that serves both what was selected and what the target says of itself.
const ruk_arch_info* reconcile_with_description(const ruk_arch_info* selected, const target_desc* description)
{
    // With neither a selection nor a described architecture the result is null, and
    // kivarch_info_fill goes on to the default.
    const ruk_arch_info* described = description->arch;
    if (!selected)
        return described;
    if (!described || described == selected)
        return selected;

    // Each side is asked, because the two compatibility functions may give different answers, or
    // only one of them may accept the pair.
    const ruk_arch_info* first = selected->compatible(selected, described);
    const ruk_arch_info* second = described->compatible(described, selected);
    if (!first && !second) {
        // The description can list further architectures that it is compatible with. In that case
        // the described one wins without a warning.
        if (tdesc_compatible_p(description, selected))
            return described;
        report_warning("Selected architecture %s is not compatible with reported target architecture %s",
                       selected->printable_name, described->printable_name);
        return selected;
    }
    // At least one answer is non-null here, so a null `second` means that `first` is usable. For
    // two different answers, if `first` is the family's default and `second` a particular machine,
    // the next test returns `second`; if neither is a default, the user is warned and the
    // selection stands.
    if (!second || first == second)
        return first;

    // A family's default is the less specific answer.
    if (!first || first->the_default)
        return second;
    if (second->the_default)
        return first;
    report_warning("Selected architecture %s is ambiguous with reported target architecture %s",
                   selected->printable_name, described->printable_name);
    return selected;
}

void show_architecture(ui_file& stream, std::string_view)
{
    if (target_architecture_user)
        filtered_fprintf(stream, "The target architecture is assumed to be %s\n", set_architecture_string);
    else
        filtered_fprintf(stream, "The target architecture is set automatically (currently %s)\n",
                         kivarch_ruk_arch_info(get_current_arch())->printable_name);
}

// Goes back to an automatic choice, unless no architecture can be found that way.
template <typename Choice>
bool withdraw_choice(Choice& choice, Choice automatic)
{
    // The choice has to be cleared before the update, since kivarch_info_fill reads it while
    // completing the empty key. If the update fails or throws, the destructor puts the old choice
    // back; release() makes the change permanent.
    scoped_restore previous(choice, automatic);
    if (!kivarch_update_p({}))
        return false;
    previous.release();
    return true;
}

void apply_architecture_setting()
{
    if (std::string_view(set_architecture_string) == "auto") {
        if (!withdraw_choice<const ruk_arch_info*>(target_architecture_user, nullptr))
            throw_formatted_error("could not select an architecture automatically");
        return;
    }

    // The setting accepts only the names gathered from the registry, plus "auto", so a name that
    // cannot be scanned is an internal error rather than a user's mistake.
    const ruk_arch_info* chosen = ruk_scan_arch(set_architecture_string);
    if (!chosen)
        KIV_INTERNAL_ERROR("set_architecture: ruk_scan_arch failed");
    // The architecture goes in through the key, which takes precedence over
    // target_architecture_user, so the earlier choice has no say and is replaced only after
    // success.
    if (kivarch_update_p({.ruk_arch_info = chosen}))
        target_architecture_user = chosen;
    else
        unfiltered_printf("Architecture `%s' not recognized.\n", set_architecture_string);
}

void set_architecture(bool)
{
    {
        // Brings the setting's string back in line with the choice in force, whether the change
        // succeeded, was refused or threw. The inner block exists so that this runs before
        // show_architecture, which prints the string.
        scope_exit name_choice_in_force([] {
            const char* name = selected_architecture_name();
            set_architecture_string = name ? name : "auto";
        });
        apply_architecture_setting();
    }
    show_architecture(*std_out_stream, {});
}

void show_endian(ui_file& stream, std::string_view)
{
    if (target_byte_order_user == byte_order::big)
        unfiltered_fprintf(stream, "The target is assumed to be big endian\n");
    else if (target_byte_order_user == byte_order::little)
        unfiltered_fprintf(stream, "The target is assumed to be little endian\n");
    else if (kivarch_byte_order(get_current_arch()) == byte_order::big)
        unfiltered_fprintf(stream, "The target endianness is set automatically (currently big endian)\n");
    else
        unfiltered_fprintf(stream, "The target endianness is set automatically (currently little endian)\n");
}

void set_endian(bool)
{
    // Runs after show_endian, which does no harm because that function reads
    // target_byte_order_user and not the setting. After a refused "little", the setting returns to
    // the order that was in force before.
    scope_exit name_choice_in_force([] { set_endian_choice = target_byte_order_user; });
    if (set_endian_choice == byte_order::unknown) {
        if (!withdraw_choice(target_byte_order_user, byte_order::unknown))
            throw_formatted_error("set_endian: architecture update failed");
    } else if (kivarch_update_p({.byte_order = set_endian_choice}))
        target_byte_order_user = set_endian_choice;
    else if (set_endian_choice == byte_order::little)
        unfiltered_printf("Little endian target not supported by KIV\n");
    else
        unfiltered_printf("Big endian target not supported by KIV\n");
    show_endian(*std_out_stream, {});
}

} // namespace

const char* selected_architecture_name()
{
    return target_architecture_user ? target_architecture_user->printable_name : nullptr;
}

byte_order user_byte_order()
{
    return target_byte_order_user;
}

void kivarch_info_fill(kivarch_key& key)
{
    // The first source to give an architecture wins: the key itself, then the user's choice, then
    // the file. The description is reconciled with that result, so it can refine even a user's
    // choice, and the default fills in only when all of them are silent.
    if (!key.ruk_arch_info)
        key.ruk_arch_info = target_architecture_user;
    if (!key.ruk_arch_info && key.aruk)
        key.ruk_arch_info = architecture_of_file(key.aruk);
    if (key.target_desc)
        key.ruk_arch_info = reconcile_with_description(key.ruk_arch_info, key.target_desc);
    if (!key.ruk_arch_info)
        key.ruk_arch_info = default_ruk_arch();

    // The order follows the same precedence, but the description has no part in it. With no user
    // choice and a little-endian file, for instance, the key becomes little endian whatever the
    // default target says.
    if (key.byte_order == byte_order::unknown)
        key.byte_order = target_byte_order_user;
    if (key.byte_order == byte_order::unknown && key.aruk)
        key.byte_order = key.aruk->byteorder();
    if (key.byte_order == byte_order::unknown)
        key.byte_order = default_byte_order();
    // Overwrites whatever the caller put there: code starts with the same order as data.
    key.byte_order_for_code = key.byte_order;

    if (key.osabi == kiv_osabi::undetermined)
        key.osabi = kivarch_lookup_osabi(key.aruk);
    // A result of none, whether from the lookup or already in the key, gives way to what the
    // description names.
    if (key.osabi == kiv_osabi::none && key.target_desc)
        key.osabi = key.target_desc->osabi;
}

void deprecated_target_kivarch_select_hack(kivarch* arch)
{
    KIV_ASSERT(arch && arch->initialized_p);
    // Set before the notification, so that observers reading target_kivarch see the new vector.
    // The register caches, and the frames built on them, belong to the old architecture and are
    // dropped last.
    target_kivarch = arch;
    observer_notify_architecture_changed(arch);
    registers_changed();
}

bool kivarch_update_p(kivarch_key key)
{
    // The executable comes before the core file. Only this function falls back on them;
    // kivarch_from_ruk and set_kivarch_from_file use the file they are given, even if it is null.
    if (!key.aruk)
        key.aruk = current_program_space->exec_file;
    if (!key.aruk)
        key.aruk = core_file;
    if (!key.target_desc)
        key.target_desc = target_current_description();

    kivarch* arch = kivarch_find_by_info(key);
    if (!arch) {
        if (kivarch_debug)
            log_printf("kivarch_update_p: Architecture not found\n");
        return false;
    }
    // Comparing pointers is enough, because a family hands back a vector it already owns when it
    // recognises the key. Stopping here avoids a needless notification and keeps the register
    // caches; set_kivarch_from_file has no such shortcut and flushes them each time.
    if (arch == target_kivarch) {
        if (kivarch_debug)
            log_printf("kivarch_update_p: Architecture %s (%s) unchanged\n", host_address_string(arch),
                       kivarch_ruk_arch_info(arch)->printable_name);
        return true;
    }
    if (kivarch_debug)
        log_printf("kivarch_update_p: New architecture %s (%s) selected\n", host_address_string(arch),
                   kivarch_ruk_arch_info(arch)->printable_name);
    deprecated_target_kivarch_select_hack(arch);
    return true;
}

kivarch* kivarch_from_ruk(ruk_file* file)
{
    return kivarch_find_by_info({.aruk = file});
}

void set_kivarch_from_file(ruk_file* file)
{
    kivarch* arch = kivarch_find_by_info({.aruk = file, .target_desc = target_current_description()});
    if (!arch)
        throw_formatted_error("Architecture of file not recognized.");
    deprecated_target_kivarch_select_hack(arch);
}

kivarch* get_current_arch()
{
    // The selected frame's architecture can differ from target_kivarch, so code that concerns the
    // current frame should ask here.
    return has_stack_frames() ? get_frame_arch(get_selected_frame()) : target_kivarch;
}

void initialize_current_architecture()
{
    if (!kivarch_update_p({.ruk_arch_info = default_ruk_arch(), .byte_order = default_byte_order()}))
        KIV_INTERNAL_ERROR("initialize_current_architecture: Selection of initial architecture failed");

    // Static, so the names outlive this call and the setting can go on referring to them. They are
    // gathered once, and a family registered later would not be offered.
    static std::vector<const char*> names;
    names = kivarch_architecture_names();
    names.push_back("auto");
    add_setshow_enum_cmd(set_architecture_string, names,
                         {.name = "architecture",
                          .category = command_class::support,
                          .set_doc = "Set architecture of target.",
                          .show_doc = "Show architecture of target.",
                          .show_function = show_architecture,
                          .after_set = set_architecture});
    add_alias_cmd("processor", "architecture", command_class::support, true, setlist);
}

void _initialize_kivarch_utils()
{
    // "auto" stands in the place of byte_order::unknown, which set_endian takes as the wish to
    // return to an automatic choice.
    static constexpr const char* order_names[] = {"big", "little", "auto"};
    add_setshow_enum_cmd(set_endian_choice, order_names,
                         {.name = "endian",
                          .category = command_class::support,
                          .set_doc = "Set endianness of target.",
                          .show_doc = "Show endianness of target.",
                          .show_function = show_endian,
                          .after_set = set_endian});
}

} // namespace kiv
