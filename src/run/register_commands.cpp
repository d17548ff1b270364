// The commands that show the machine state of the selected frame, and "info proc".
#include "run/register_commands.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/register_groups.h"
#include "arch/user_registers.h"
#include "cli/arguments.h"
#include "common/errors.h"
#include "common/options.h"
#include "frame/frame.h"
#include "lang/language.h"
#include "run/internal.h"
#include "target/target.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"

#include <algorithm>

namespace kiv {

namespace {

// Shows registers of the selected frame and information on processes. The register commands first
// obtain the frame, then resolve each argument to a user register, a cooked register or a register
// group. Cooked registers are printed through the architecture's own hook, one number at a time
// or, with -1, as a whole set, while user registers are printed here directly. The "info proc"
// commands need no frame and go to the architecture if it handles them, otherwise to the target.
command_list info_proc_list;

void print_in_format(ui_file& out, value* contents, char format)
{
    value_print_settings settings = get_formatted_print_options(format);
    settings.deref_refs = true;
    val_print_value(contents, out, 0, settings, current_language);
}

// Writes one line for one register. Floating-point types show the value and then the raw bytes;
// other types show hexadecimal first and then, unless they are vectors, the natural form, so an
// integer register holding 10 gives 0xa and 10.
void print_register(kivarch* arch, ui_file& out, frame_record* frame, int regnum)
{
    filtered_fprintf(out, "%-15s", kivarch_register_name(arch, regnum));
    std::vector<byte> bytes(register_size(arch, regnum));
    // The name is already out by now, so a register that cannot be read still gets a complete line
    // of its own.
    if (!frame_register_read(frame, regnum, bytes)) {
        filtered_fputs("*value not available*\n", out);
        return;
    }

    type* kind = register_type(arch, regnum);
    value* contents = value_from_bytes(kind, bytes);
    if (kind->code() == TYPE_CODE_FLT || kind->code() == TYPE_CODE_DECFLOAT) {
        print_in_format(out, contents, 0);
        // The raw digits are to read from the most significant byte down. A little-endian 4-byte
        // 1.0 is held as 00 00 80 3f and comes out as 0x3f800000. The value must be printed before
        // this, as the buffer is reversed in place.
        if (kivarch_byte_order(arch) == byte_order::little)
            std::ranges::reverse(bytes);
        filtered_fputs("\t(raw 0x", out);
        for (const byte part : bytes)
            filtered_fprintf(out, "%02x", part);
        filtered_fputs(")", out);
    } else {
        print_in_format(out, contents, 'x');
        if (!kind->has(TYPE_FLAG_VECTOR)) {
            filtered_fputs("\t", out);
            print_in_format(out, contents, 0);
        }
    }
    filtered_fputs("\n", out);
}

// Throws when there are no registers, so callers can use the returned frame without a check of
// their own.
frame_record* frame_with_registers()
{
    if (!target_has_registers())
        throw_formatted_error("The program has no registers now.");
    return get_selected_frame();
}

// Tells whether the group has any register.
bool print_register_group(frame_record* frame, const reggroup* group, bool all)
{
    kivarch* arch = get_frame_arch(frame);
    bool any = false;
    for (int regnum = 0; regnum < kivarch_num_cooked_regs(arch); ++regnum)
        if (kivarch_register_reggroup_p(arch, regnum, group)) {
            kivarch_print_registers_info(arch, *std_out_stream, frame, regnum, all);
            // Set for membership alone, whatever the hook printed; the float and vector commands
            // rely on it to choose their "no information" message.
            any = true;
        }
    return any;
}

void print_user_register(frame_record* frame, int regnum, std::string_view name)
{
    value* contents = value_of_user_reg(regnum, frame);
    filtered_printf("%s: ", name);
    val_print_scalar_formatted(view_of_value(contents), get_formatted_print_options('x'), 0, *std_out_stream);
    filtered_printf("\n");
}

void print_registers_named(frame_record* frame, std::string_view name, bool all)
{
    // The dollar sign is optional, so "$pc" and "pc" name the same register, and a lone "$" ends
    // in the error below.
    consume_prefix(name, "$");
    if (name.empty())
        throw_formatted_error("Missing register name");
    kivarch* arch = get_frame_arch(frame);
    const int regnum = user_reg_map_name_to_regnum(arch, name);
    // Numbers from the cooked count upwards belong to user registers, which the architecture's
    // print hook is not asked about. A negative number means that no register has this name, and
    // only then are groups tried, so a register wins over a group of the same name.
    if (regnum >= kivarch_num_cooked_regs(arch)) {
        print_user_register(frame, regnum, name);
    } else if (regnum >= 0) {
        kivarch_print_registers_info(arch, *std_out_stream, frame, regnum, all);
    } else {
        const auto groups = kivarch_reggroups(arch);
        // Any leading part of a group's name will do, and the first match in the architecture's
        // order is taken: "fl" would find a group called "float".
        const auto group = std::ranges::find_if(groups, [&](const reggroup* g) { return g->name.starts_with(name); });
        if (group == groups.end())
            throw_formatted_error("Invalid register `%s'", name);
        print_register_group(frame, *group, all);
    }
}

void registers_info_common(std::string_view names, bool all)
{
    frame_record* frame = frame_with_registers();
    if (names.empty())
        kivarch_print_registers_info(get_frame_arch(frame), *std_out_stream, frame, -1, all);
    // Each pass takes one name off the front of the list. An invalid name throws, so the registers
    // before it have been printed and those after it are not.
    for (std::string_view name = extract_arg(names); !name.empty(); name = extract_arg(names))
        print_registers_named(frame, name, all);
}

void info_all_registers_command(std::string_view args, bool)
{
    registers_info_common(args, true);
}

void info_float_command(std::string_view args, bool)
{
    frame_record* frame = frame_with_registers();
    // An architecture with its own display gets the arguments too. The fallback prints the whole
    // float group and ignores them.
    if (kivarch* arch = get_frame_arch(frame); kivarch_print_float_info_p(arch))
        kivarch_print_float_info(arch, *std_out_stream, frame, args);
    else if (!print_register_group(frame, float_reggroup, true))
        filtered_printf("No floating-point info available for this processor.\n");
}

void info_vector_command(std::string_view args, bool)
{
    frame_record* frame = frame_with_registers();
    if (kivarch* arch = get_frame_arch(frame); kivarch_print_vector_info_p(arch))
        kivarch_print_vector_info(arch, *std_out_stream, frame, args);
    else if (!print_register_group(frame, vector_reggroup, true))
        filtered_printf("No vector information\n");
}

// The kind of information is a template parameter because a command handler receives only the
// argument text and a flag; each instantiation is thus a handler in its own right.
template <info_proc_what What>
void info_proc_common(std::string_view args, bool)
{
    if (kivarch* arch = get_current_arch(); kivarch_info_proc_p(arch))
        kivarch_info_proc(arch, args, What);
    else
        target_info_proc(args, What);
}

void register_info_proc()
{
    using enum info_proc_what;
    add_prefix_cmd("proc", command_class::status, info_proc_common<minimal>,
                   "Show /proc process information about any running process.\n"
                   "Specify any process id, or use the program being debugged by default.",
                   info_proc_list, "info proc ", true, infolist);
    // Subcommands must go into the same list that the prefix command was given, or "info proc"
    // would not find them.
    const auto add = [](std::string_view name, command_handler handler, std::string_view doc) {
        add_cmd(name, command_class::status, handler, doc, info_proc_list);
    };
    add("mappings", info_proc_common<mappings>, "List of mapped memory regions.");
    add("stat", info_proc_common<stat>, "List process info from /proc/PID/stat.");
    add("status", info_proc_common<status>, "List process info from /proc/PID/status.");
    add("cwd", info_proc_common<cwd>, "List current working directory of the process.");
    add("cmdline", info_proc_common<cmdline>, "List command line arguments of the process.");
    add("exe", info_proc_common<exe>, "List absolute filename for executable of the process.");
    add("all", info_proc_common<all>, "List all available /proc info.");
}

} // namespace

void print_registers_default(kivarch* arch, ui_file& out, frame_record* frame, int regnum, bool all)
{
    const reggroup* group = all ? all_reggroup : general_reggroup;
    for (int number = 0; number < kivarch_num_cooked_regs(arch); ++number) {
        // The group matters only for -1. With a specific number, that register alone is selected
        // and `all` has no effect.
        const bool selected = regnum == -1 ? kivarch_register_reggroup_p(arch, number, group) : number == regnum;
        // A number without a name on this architecture is passed over silently, even when it was
        // asked for explicitly.
        if (selected && !kivarch_register_name(arch, number).empty())
            print_register(arch, out, frame, number);
    }
}

void info_registers_command(std::string_view args, bool)
{
    registers_info_common(args, false);
}

void register_register_commands()
{
    const auto help = [](std::string_view kind) {
        return string_printf("List of %s registers and their contents, for selected stack frame.\n"
                             "Register name as argument means describe only that register.",
                             kind);
    };
    add_info_command("registers", info_registers_command, help("integer"));
    add_info_alias("r", "registers", true);
    // The setting is read once, at registration; changing it later neither adds nor removes the
    // command.
    if (xdb_compat)
        add_top_command("lr", command_class::status, info_registers_command, help("integer"));
    add_info_command("all-registers", info_all_registers_command, help("all"));
    add_info_command("float", info_float_command, "Print the status of the floating point unit\n");
    add_info_command("vector", info_vector_command, "Print the status of the vector unit\n");
    register_info_proc();
}

} // namespace kiv
