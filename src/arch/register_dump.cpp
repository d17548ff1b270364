/*
 * Prints a table of all registers of the current architecture, one row each, to standard output or
 * to a named file. A single printing routine serves every command: registration stores a
 * description of the command with it, and the handler reads that back to choose the heading and
 * the function for the last column. The same output helper is available to other maintenance
 * commands that accept a file name.
 */
#include "arch/register_dump.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/register_groups.h"
#include "cli/command.h"
#include "common/errors.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/type.h"

#include <algorithm>

namespace kiv {

namespace {

std::string no_cell(regcache*, int)
{
    return {};
}

std::string status_cell(register_status status)
{
    // Meant for registers without a value; callers deal with REG_VALID first, as it would be shown
    // as unavailable here.
    return status == REG_UNKNOWN ? "<invalid>" : "<unavailable>";
}

// Reads through the cache, so on a live cache this may fetch from the target or have a pseudo
// register computed.
std::string cooked_cell(regcache* cache, int regnum)
{
    kivarch* arch = get_regcache_arch(cache);
    std::vector<byte> bytes(register_size(arch, regnum));
    if (register_status status = regcache_cooked_read(cache, regnum, bytes); status != REG_VALID)
        return status_cell(status);

    // Puts the most significant byte first, so the digits read as a number: the little-endian
    // bytes 78 56 34 12 print as 0x12345678.
    if (kivarch_byte_order(arch) == byte_order::little)
        std::ranges::reverse(bytes);
    std::string text = "0x";
    for (byte b : bytes)
        string_appendf(text, "%02x", b);
    return text;
}

// Shows what the cache holds, and fetches nothing.
std::string raw_cell(regcache* cache, int regnum)
{
    // Must come before the status lookup, which asserts that a live cache is asked about raw
    // registers only.
    if (regnum >= kivarch_num_regs(get_regcache_arch(cache)))
        return "<cooked>";
    register_status status = regcache_register_status(cache, regnum);
    // With REG_VALID, the cooked read of a raw register is answered from the cache and causes no
    // fetch.
    return status == REG_VALID ? cooked_cell(cache, regnum) : status_cell(status);
}

std::string groups_cell(regcache* cache, int regnum)
{
    kivarch* arch = get_regcache_arch(cache);
    std::vector<std::string> names;
    for (const reggroup* group : kivarch_reggroups(arch))
        if (kivarch_register_reggroup_p(arch, regnum, group))
            names.emplace_back(group->name);
    return join_texts(names, ",");
}

// These entries last for the whole run, as the commands keep pointers to them.
constexpr register_dump_kind dump_kinds[] = {
    {"registers", "Print the internal register configuration.\nTakes an optional file parameter.", "", no_cell},
    {"raw-registers",
     "Print the internal register configuration including raw values.\nTakes an optional file parameter.", "Raw value",
     raw_cell},
    {"cooked-registers",
     "Print the internal register configuration including cooked values.\nTakes an optional file parameter.",
     "Cooked value", cooked_cell},
    {"register-groups",
     "Print the internal register configuration including each register's group.\nTakes an optional file parameter.",
     "Groups", groups_cell},
};

// The footnotes of a dump are numbered from 1 in the order in which rows first need them.
class footnotes {
public:
    int number_of(int& footnote)
    {
        // Zero means that the note has no number yet. If an unnamed type turns up first it becomes
        // 1, a later offset problem becomes 2, and further rows repeat those numbers.
        if (footnote == 0)
            footnote = ++used_;
        return footnote;
    }

    int inconsistent_offsets = 0;
    int unnamed_type = 0;

private:
    int used_ = 0;
};

void regcache_dump(regcache* cache, ui_file& stream, const register_dump_kind& kind)
{
    kivarch* arch = get_regcache_arch(cache);
    const int raw_count = kivarch_num_regs(arch);
    KIV_ASSERT(kivarch_num_cooked_regs(arch) == raw_count + kivarch_num_pseudo_regs(arch));
    footnotes notes;
    long expected_offset = 0;

    unfiltered_fprintf(stream, " %-10s %4s %4s %6s   %5s  %-15s %s\n", "Name", "Nr", "Rel", "Offset", "Size", "Type",
                       kind.heading);
    for (int regnum = 0; regnum < kivarch_num_cooked_regs(arch); regnum++) {
        const std::string_view name = kivarch_register_name(arch, regnum);
        const long offset = register_offset(arch, regnum);
        const long size = register_size(arch, regnum);
        // Each register should begin where the one before it ended: with sizes 4 and 8, the first
        // three offsets are 0, 4 and 12. A mismatch marks only the row where it occurs, since the
        // expected offset then restarts from the actual one.
        const bool consistent =
            offset == expected_offset &&
            (regnum == 0 || offset == register_offset(arch, regnum - 1) + register_size(arch, regnum - 1));
        expected_offset = offset + size;
        const std::string offset_mark =
            consistent ? "  " : string_printf("*%d", notes.number_of(notes.inconsistent_offsets));

        const char* full_type_name = register_type(arch, regnum)->name();
        std::string type_name;
        if (full_type_name) {
            std::string_view shown = full_type_name;
            // Shortens the names of built-in types, so builtin_type_int32 appears as _int32.
            consume_prefix(shown, "builtin_type");
            type_name = shown;
        } else {
            type_name = string_printf("*%d", notes.number_of(notes.unnamed_type));
        }

        // The Rel column counts pseudo registers from zero again: with 16 raw registers, number 18
        // shows 2. The two-character offset mark fills the gap that the heading leaves after
        // Offset.
        unfiltered_fprintf(stream, " %-10s %4d %4d %6ld%s %5ld %-15s %s\n",
                           name.empty() ? "''" : name, regnum,
                           regnum < raw_count ? regnum : regnum - raw_count, offset, offset_mark, size, type_name,
                           kind.cell(cache, regnum));
    }
    if (notes.inconsistent_offsets)
        unfiltered_fprintf(stream, "*%d: Inconsistent register offsets.\n", notes.inconsistent_offsets);
    if (notes.unnamed_type)
        unfiltered_fprintf(stream, "*%d: Register type's name NULL.\n", notes.unnamed_type);
}

void regcache_print(std::string_view args, bool, cmd_list_element& command)
{
    // Relies on add_register_dump_command having set the context of every command that uses this
    // handler.
    const register_dump_kind& kind = *static_cast<const register_dump_kind*>(command.context);
    print_to_optional_file(args, string_printf("maintenance print %s", kind.command),
                           [&](ui_file& stream) { regcache_dump(get_current_regcache(), stream, kind); });
}

} // namespace

// An empty file name selects standard output. A failure to open is reported with the command's
// text, and a failure to finish with the file's name.
void print_to_optional_file(std::string_view file_name, std::string_view command, function_ref<void(ui_file&)> print)
{
    if (file_name.empty()) {
        print(*std_out_stream);
        return;
    }
    const std::string name(file_name);
    std::unique_ptr<replacing_file> file = replacing_file::open(name);
    if (!file)
        raise_error_with_errno(command);
    print(*file);
    // Runs only after printing has returned normally, and its result must be checked, since output
    // can still fail at this point.
    if (!file->finish())
        raise_error_with_errno(name);
}

void add_register_dump_commands()
{
    for (const register_dump_kind& kind : dump_kinds)
        add_register_dump_command(kind);
}

void add_register_dump_command(const register_dump_kind& kind)
{
    cmd_list_element* command =
        add_cmd(kind.command, command_class::internals, nullptr, kind.doc, maintenanceprintlist);
    // The plain handler is left null, and this one is used because it receives the command itself,
    // from which it finds its kind.
    command->record_handler = regcache_print;
    // The cast only fits the type of the context field; regcache_print turns it back into a
    // pointer to const.
    command->context = const_cast<register_dump_kind*>(&kind);
}

} // namespace kiv
