// The "maintenance" prefixes, and those of their commands that belong to no other module.
#include "symtab/maintenance.h"
#include "arch/kivarch.h"
#include "arch/selection.h"
#include "cli/arguments.h"
#include "cli/help.h"
#include "cli/lookup.h"
#include "cli/setting.h"
#include "cli/statistics.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "symtab/objfile.h"
#include "target/core_file.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "ui/query.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr command_class internals = command_class::internals;

// The prefix arrives with its trailing blank, as help_list is given it, and loses that blank only
// for the quoted message. The caller supplies the article in `expected`, so "maintenance info "
// and "an info" give: "maintenance info" must be followed by the name of an info command.
void explain_prefix(const command_list& list, std::string_view prefix, const char* expected)
{
    unfiltered_printf("\"%s\" must be followed by the name of %s command.\n", remove_trailing_blanks(prefix), expected);
    help_list(list, prefix, command_class::none, *std_out_stream);
}

void maintenance_command(std::string_view, bool)
{
    explain_prefix(maintenancelist, "maintenance ", "a maintenance");
}

void maintenance_info_command(std::string_view, bool)
{
    explain_prefix(maintenanceinfolist, "maintenance info ", "an info");
}

void maintenance_print_command(std::string_view, bool)
{
    explain_prefix(maintenanceprintlist, "maintenance print ", "a print");
}

void maintenance_set_cmd(std::string_view, bool)
{
    explain_prefix(maintenancesetlist, "maintenance set ", "a set");
}

// Unlike the other bare prefixes, this one prints no complaint and no help: it goes through the
// settings in maintenanceshowlist and shows them.
void maintenance_show_cmd(std::string_view, bool from_tty)
{
    cmd_show_list(maintenanceshowlist, from_tty, "");
}

void maintenance_dump_me(std::string_view, bool)
{
    // Declining leaves the signal handling as it was, since nothing has been changed before the
    // question is answered.
    if (!query_user("Should KIV dump core? "))
        return;
    // A process that dies of a signal does not flush its stdio buffers, so output still waiting in
    // them would be lost without this.
    std::fflush(nullptr);
    // install_signal_catchers gives SIGQUIT a handler that does nothing. With that handler in
    // place the raise below would simply return, so the default action, which ends the process
    // with a core dump, has to be restored first.
    std::signal(SIGQUIT, SIG_DFL);
    std::raise(SIGQUIT);
}

// The problems these provoke are reported at fixed places, so that scripts that look for them find them wherever
// this file's code moves.
constexpr int provoked_error_line = 113, provoked_warning_line = 124;

void maintenance_internal_error(std::string_view args, bool)
{
    report_internal_error("maint", provoked_error_line, args);
}

void maintenance_internal_warning(std::string_view args, bool)
{
    report_internal_warning("maint", provoked_warning_line, args);
}

void maintenance_demangle(std::string_view args, bool)
{
    // The demangler asked is that of the current language, so the same name can be demangled under
    // one language setting and refused under another. A refusal is reported as ordinary output and
    // not raised as an error, so a script goes on.
    if (args.empty())
        unfiltered_puts("\"maintenance demangle\" takes an argument to demangle.\n");
    else if (const auto name = language_demangle(current_language, args, demangle_params | demangle_ansi))
        unfiltered_printf("%s\n", *name);
    else
        unfiltered_printf("Can't demangle \"%s\"\n", args);
}

// Any nonzero number switches the display on and 0 switches it off, so "maintenance time 2" does
// the same as "maintenance time 1". Without an argument the present setting is kept.
void maintenance_time_display(std::string_view args, bool)
{
    if (args.empty())
        unfiltered_puts("\"maintenance time\" takes a numeric argument.\n");
    else
        set_display_time(leading_integer(args) != 0);
}

// The host does not tell how much memory is in use, so there is nothing to switch on.
void maintenance_space_display(std::string_view args, bool)
{
    // An argument is accepted silently and changes nothing; only leaving it out produces a
    // message.
    if (args.empty())
        unfiltered_puts("\"maintenance space\" takes a numeric argument.\n");
}

void maintenance_print_statistics(std::string_view, bool)
{
    print_objfile_statistics();
    print_symbol_bcache_statistics();
}

// Writes the dump to the named file, or to standard output if no name is given. `file` is null in
// two cases, no argument and a failed open, so the test after the open looks at the argument as
// well to tell them apart.
void maintenance_print_architecture(std::string_view args, bool)
{
    const std::string name(args);
    const std::unique_ptr<replacing_file> file = args.empty() ? nullptr : replacing_file::open(name);
    if (!args.empty() && !file)
        raise_error_with_errno("maintenance print architecture");
    kivarch_dump(get_current_arch(), file ? *file : *std_out_stream);
    // The result of finish() has to be checked, because writing can still fail after the file was
    // opened successfully. The error then carries the file's name, while a failed open is reported
    // under the command's name.
    if (file && !file->finish())
        raise_error_with_errno(name);
}

// Serves both directions: `deprecate` is the value that the flags take. A command that can't be
// found is reported as plain output, and nothing is changed.
void maintenance_do_deprecate(std::string_view args, bool deprecate)
{
    const std::optional<command_parts> parts = lookup_cmd_parts(args);
    if (!parts) {
        filtered_printf("Can't find command '%s' to deprecate.\n", args);
        return;
    }
    // If the user typed an alias, the alias itself is marked and the command it stands for is left
    // alone.
    cmd_list_element& command = parts->alias ? *parts->alias : *parts->command;
    command.deprecated = command.warn_at_next_use = deprecate;
    // The old replacement goes in either direction, so deprecating again without a quoted name
    // does not keep the one given earlier.
    command.replacement.reset();
    // The replacement is what lies between the first and the last quote. For foo "bar" the quotes
    // are at 4 and 8, so three characters from 5 on are taken: bar. With no quote both searches
    // give npos, and with a single one both give its position, so open equals close and no
    // replacement is set.
    if (const std::size_t open = args.find('"'), close = args.rfind('"'); deprecate && open != close)
        command.replacement = args.substr(open + 1, close - open - 1);
}

void maintenance_deprecate(std::string_view args, bool)
{
    if (args.empty())
        unfiltered_puts("\"maintenance deprecate\" takes an argument,\n"
                        "the command you want to deprecate, and optionally the replacement command\n"
                        "enclosed in quotes.\n");
    else
        maintenance_do_deprecate(args, true);
}

void maintenance_undeprecate(std::string_view args, bool)
{
    if (args.empty())
        unfiltered_puts("\"maintenance undeprecate\" takes an argument, \nthe command you want to undeprecate.\n");
    else
        maintenance_do_deprecate(args, false);
}

// Takes the section name off the front of `args`, which is left holding the address for the
// caller. The result is never null, as an unknown name raises an error. Where several object files
// have a section of that name, the first in the order of current_objfiles() wins.
objfile_section* take_section_argument(std::string_view& args)
{
    const std::string_view name = extract_arg(args);
    // This looks at what remains after the name was taken: a lone word such as ".text" leaves
    // nothing, and is refused before any section is searched for.
    if (args.empty())
        throw_formatted_error("Need to specify <section-name> and <address>");
    for (objfile* file : current_objfiles())
        for (objfile_section& section : file->sections)
            if (section.name() == name)
                return &section;
    throw_formatted_error("Unknown section %s.", name);
}

void maintenance_translate_address(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("requires argument (address or section + address)");
    // The first character decides how the argument is read: "0x4010" is an address, ".text 0x4010"
    // a section and an address. An expression that does not begin with a digit is therefore taken
    // for a section name, so "main" alone ends in the error that asks for both parts.
    objfile_section* named = is_digit(args.front()) ? nullptr : take_section_argument(args);
    // This must come after the section name has been taken off, since `args` is evaluated as a
    // whole.
    const core_addr address = parse_and_eval_address(args);
    const minimal_symbol* found =
        named ? lookup_minimal_symbol_by_pc_section(address, named) : lookup_minimal_symbol_by_pc(address);
    if (!found) {
        if (named)
            filtered_printf("no symbol at %s:%s\n", named->name(), hex_string_64(address));
        else
            filtered_printf("no symbol at %s\n", hex_string_64(address));
        return;
    }
    // The offset is printed in decimal: for a symbol at 0x4000 and the address 0x4010 the line
    // begins with the symbol's name and "+ 16".
    filtered_printf("%s + %u", found->print_name(), address - found->address);
    // A minimal symbol may have no section, in which case the line ends after the offset. The
    // object file is added only if there are several that it could be confused with.
    if (const objfile_section* section = found->obj_section) {
        filtered_printf(" in section %s", section->name());
        if (several_object_files_named())
            filtered_printf(" of %s", section->objfile->name);
    }
    filtered_puts("\n");
}

// Pairs a flag bit with the word that stands for it, both in the printed line and in the user's
// filter.
struct section_flag_name {
    std::uint32_t flag;
    const char* name;
};

// The order here is the order in which the flags are printed. The help text of "maintenance info
// sections" repeats these words by hand, so a flag added here has to be added there too.
constexpr section_flag_name section_flag_names[] = {
    {ruk_section::ALLOC, "ALLOC"},
    {ruk_section::LOAD, "LOAD"},
    {ruk_section::RELOC, "RELOC"},
    {ruk_section::READONLY, "READONLY"},
    {ruk_section::CODE, "CODE"},
    {ruk_section::DATA, "DATA"},
    {ruk_section::ROM, "ROM"},
    {ruk_section::CONSTRUCTOR, "CONSTRUCTOR"},
    {ruk_section::HAS_CONTENTS, "HAS_CONTENTS"},
    {ruk_section::NEVER_LOAD, "NEVER_LOAD"},
    {ruk_section::COFF_SHARED_LIBRARY, "COFF_SHARED_LIBRARY"},
    {ruk_section::IS_COMMON, "IS_COMMON"},
};

// Compares whole words, case included: "CODE" is found in "LOAD CODE" but not in "CODES" or
// "code". Each extract_arg takes a word off the local view, which is what ends the loop; the
// caller's view is untouched.
bool has_word(std::string_view text, std::string_view word)
{
    while (!text.empty())
        if (extract_arg(text) == word)
            return true;
    return false;
}

// The width of the addresses of a file's sections. Finding the file's architecture looks at its sections, so this is
// asked once for each file rather than once for each line.
int address_digits(ruk_file* file)
{
    // A file whose architecture can't be determined gives null here, and the target's architecture
    // then supplies the width.
    kivarch* arch = kivarch_from_ruk(file);
    return kivarch_addr_bit(arch ? arch : target_kivarch) / 8;
}

// An empty filter admits every section; any other must name the section or one of its flags.
void print_section_line(const ruk_section& section, core_addr address, int digits, std::string_view filter)
{
    // The words of a filter are alternatives: "CODE .data" admits each section that has the CODE
    // flag as well as one named .data.
    bool admitted = filter.empty() || has_word(filter, section.name);
    std::string flags;
    for (const auto& [flag, name] : section_flag_names)
        if (section.flags & flag) {
            // Flags are collected even once the section is admitted, so the line shows all its
            // flags and not just those asked for. That is also why the decision to print waits
            // until the loop is over.
            flags.append(" ").append(name);
            admitted |= has_word(filter, name);
        }
    if (!admitted)
        return;
    // A section that ends with memory ends at the end of the address space, not at the address 0 that it wraps to.
    filtered_printf("    %s->%s at %s: %s%s\n", hex_string_custom(address, digits),
                    hex_string_custom(ulongest{address} + section.size, digits), hex_string_custom(section.filepos, 8),
                    with_visible_controls(section.name), flags);
}

void print_file_heading(const char* role, const ruk_file* file)
{
    filtered_printf("%s file:\n    `%s', ", role, file->filename);
    // Lets a long file name push the file type to a line of its own, indented by these blanks.
    set_wrap_point("        ");
    filtered_printf("file type %s.\n", file->target_name());
}

void print_file_sections(ruk_file* file, std::string_view filter)
{
    const int digits = address_digits(file);
    for (const ruk_section* section : file->sections)
        print_section_line(*section, section->vma, digits, filter);
}

// Lists every object file under its own heading, which appears even if the filter admits none of
// its sections. The address is the one that the objfile section reports, not the vma that
// print_file_sections uses, while name, size and flags still come from the underlying RUK section.
void print_all_objfile_sections(std::string_view filter)
{
    for (const objfile* file : current_objfiles()) {
        filtered_printf("  Object file: %s\n", file->name);
        const int digits = address_digits(file->oruk.get());
        for (const objfile_section& section : file->sections)
            print_section_line(*section.the_ruk_section, section.address(), digits, filter);
    }
}

void maintenance_info_sections(std::string_view args, bool)
{
    // ALLOBJ is a switch and not a section or flag name, so alone it must become the empty filter,
    // or it would exclude nearly everything. In "ALLOBJ CODE" it may stay: the words are
    // alternatives, and CODE does the selecting.
    const std::string_view filter = args == "ALLOBJ" ? "" : args;
    if (ruk_file* executable = current_program_space->exec_file) {
        print_file_heading("Exec", executable);
        // ALLOBJ has an effect only inside this branch, so without an executable no object files
        // are listed. The core file below is handled independently, with the same filter.
        if (has_word(args, "ALLOBJ"))
            print_all_objfile_sections(filter);
        else
            print_file_sections(executable, filter);
    }
    if (core_file) {
        print_file_heading("Core", core_file);
        print_file_sections(core_file, filter);
    }
}

// One command to be registered by _initialize_maintenance. `list` decides the prefix it is reached
// under: "sections" in maintenanceinfolist becomes "maintenance info sections".
struct maintenance_row {
    command_list* list;
    const char* name;
    command_handler handler;
    const char* doc;
};

constexpr maintenance_row maintenance_rows[] = {
    {&maintenanceinfolist, "sections", maintenance_info_sections,
     "List the RUK sections of the exec and core files. \nArguments may be any combination of:\n"
     "\t[one or more section names]\n\tALLOC LOAD RELOC READONLY CODE DATA ROM CONSTRUCTOR\n"
     "\tHAS_CONTENTS NEVER_LOAD COFF_SHARED_LIBRARY IS_COMMON\n"
     "Sections matching any argument will be listed (no argument\n"
     "implies all sections).  In addition, the special argument\n\tALLOBJ\n"
     "lists all sections from all object files, including shared libraries."},
    {&maintenancelist, "dump-me", maintenance_dump_me,
     "Get fatal error; make debugger dump its core.\n"
     "KIV sets its handling of SIGQUIT back to SIG_DFL and then sends\nitself a SIGQUIT signal."},
    {&maintenancelist, "internal-error", maintenance_internal_error,
     "Give KIV an internal error.\nCause KIV to behave as if an internal error was detected."},
    {&maintenancelist, "internal-warning", maintenance_internal_warning,
     "Give KIV an internal warning.\nCause KIV to behave as if an internal warning was reported."},
    {&maintenancelist, "demangle", maintenance_demangle,
     "Demangle a C++/ObjC mangled name.\n"
     "Call internal KIV demangler routine to demangle a C++ link name\nand prints the result."},
    {&maintenancelist, "time", maintenance_time_display,
     "Set the display of time usage.\n"
     "If nonzero, will cause the execution time for each command to be\ndisplayed, following the command's output."},
    {&maintenancelist, "space", maintenance_space_display,
     "Set the display of space usage.\n"
     "If nonzero, will cause the execution space for each command to be\ndisplayed, following the command's output."},
    {&maintenanceprintlist, "type", maint_print_type_command,
     "Print a type chain for a given symbol.\nFor each node in a type chain, print the raw data for each member of\n"
     "the type structure, and the interpretation of the data."},
    {&maintenanceprintlist, "symbols", maintenance_print_symbols,
     "Print dump of current symbol definitions.\nEntries in the full symbol table are dumped to file OUTFILE.\n"
     "If a SOURCE file is specified, dump only that file's symbols."},
    {&maintenanceprintlist, "msymbols", maintenance_print_msymbols,
     "Print dump of current minimal symbol definitions.\n"
     "Entries in the minimal symbol table are dumped to file OUTFILE.\n"
     "If a SOURCE file is specified, dump only that file's minimal symbols."},
    {&maintenanceprintlist, "psymbols", maint_print_psymbols,
     "Print dump of current partial symbol definitions.\n"
     "Entries in the partial symbol table are dumped to file OUTFILE.\n"
     "If a SOURCE file is specified, dump only that file's partial symbols."},
    {&maintenanceprintlist, "objfiles", maintenance_print_objfiles, "Print dump of current object file definitions."},
    {&maintenanceinfolist, "symtabs", maintenance_info_symtabs,
     "List the full symbol tables for all object files.\n"
     "This does not include information about individual symbols, blocks, or\n"
     "linetables --- just the symbol table structures themselves.\n"
     "With an argument REGEXP, list the symbol tables whose names that match that."},
    {&maintenanceinfolist, "psymtabs", maint_info_psymtabs,
     "List the partial symbol tables for all object files.\n"
     "This does not include information about individual partial symbols,\n"
     "just the symbol table structures themselves."},
    {&maintenanceprintlist, "statistics", maintenance_print_statistics, "Print statistics about internal kiv state."},
    {&maintenanceprintlist, "architecture", maintenance_print_architecture,
     "Print the internal architecture configuration.\nTakes an optional file parameter."},
    {&maintenancelist, "check-symtabs", maint_check_symtabs, "Check consistency of psymtabs and symtabs."},
    {&maintenancelist, "translate-address", maintenance_translate_address,
     "Translate a section name and address to a symbol."},
    {&maintenancelist, "deprecate", maintenance_deprecate,
     "Deprecate a command.\nThis is for trying the warning out; a module calls deprecate_cmd instead.\n"
     "Usage: maintenance deprecate 'command' [\"replacement\"]"},
    {&maintenancelist, "undeprecate", maintenance_undeprecate,
     "Undeprecate a command.\nThis takes back what \"maintenance deprecate\" did.\n"
     "Usage: maintenance undeprecate 'command'"},
};

// The outer prefix goes into cmdlist, and the four inner ones into maintenancelist, which the
// outer one owns. Each has its own list for its subcommands, and these are the lists that
// maintenance_rows refers to. With both aliases, "mt i" means "maintenance info".
void register_maintenance_prefixes()
{
    add_prefix_cmd("maintenance", internals, maintenance_command,
                   "Commands for use by KIV maintainers.\n"
                   "Includes commands to dump specific internal KIV structures in\n"
                   "a human readable form, to cause KIV to deliberately dump core,\n"
                   "to test internal functions such as the C++/ObjC demangler, etc.",
                   maintenancelist, "maintenance ", false, cmdlist);
    add_top_alias("mt", "maintenance", internals, true);
    add_prefix_cmd("info", internals, maintenance_info_command,
                   "Commands for showing internal info about the program being debugged.", maintenanceinfolist,
                   "maintenance info ", false, maintenancelist);
    add_alias_cmd("i", "info", internals, true, maintenancelist);
    add_prefix_cmd("print", internals, maintenance_print_command,
                   "Maintenance command for printing KIV internal state.", maintenanceprintlist, "maintenance print ",
                   false, maintenancelist);
    add_prefix_cmd("set", internals, maintenance_set_cmd,
                   "Set KIV internal variables used by the KIV maintainer.\n"
                   "Configure variables internal to KIV that aid in KIV's maintenance",
                   maintenancesetlist, "maintenance set ", false, maintenancelist);
    add_prefix_cmd("show", internals, maintenance_show_cmd,
                   "Show KIV internal variables used by the KIV maintainer.\n"
                   "Configure variables internal to KIV that aid in KIV's maintenance",
                   maintenanceshowlist, "maintenance show ", false, maintenancelist);
}

bool profiling = false;

// Runs as the after_set step of "profile", and raises the error whichever value was given, so
// turning profiling off is answered in the same way as turning it on.
void maintenance_set_profile_cmd(bool)
{
    throw_formatted_error("Profiling support is not available on this system.");
}

} // namespace

// Makes the commands available: the prefixes first, then each row of the table in its list, then
// the two settings. The fields of a setting are designated initializers, which C++ requires in the
// order of their declaration.
void _initialize_maintenance()
{
    register_maintenance_prefixes();
    for (const maintenance_row& row : maintenance_rows)
        add_cmd(row.name, internals, row.handler, row.doc, *row.list);

    add_setshow_zinteger_cmd(
        watchdog, {.name = "watchdog",
                   .category = internals,
                   .set_doc = "Set watchdog timer.",
                   .show_doc = "Show watchdog timer.",
                   .help_doc = "When non-zero, this timeout is used instead of waiting forever for a target\n"
                               "to finish a low-level step or continue operation.  If the specified amount\n"
                               "of time passes without a response from the target, an error occurs.",
                   .show_format = "Watchdog timer is %s.\n"});
    // This setting names maintenance_settings as its lists, whereas "watchdog" above names none
    // and goes where the default puts it.
    add_setshow_boolean_cmd(profiling, {.name = "profile",
                                        .category = internals,
                                        .lists = maintenance_settings,
                                        .set_doc = "Set internal profiling.",
                                        .show_doc = "Show internal profiling.",
                                        .help_doc = "When enabled KIV is profiled.",
                                        .show_format = "Internal profiling is %s.\n",
                                        .after_set = maintenance_set_profile_cmd});
}

} // namespace kiv
