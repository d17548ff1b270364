// The commands that show program text: "list", "edit" and "disassemble".
#include "arch/kivarch.h"
#include "ui/escapes.h"
#include "cli/completer.h"
#include "cli/shell.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/paths.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/function_lookup.h"
#include "run/program_space.h"
#include "symtab/disassembly.h"
#include "symtab/location.h"
#include "symtab/objfile.h"
#include "symtab/source_listing.h"
#include "symtab/source_path.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"
#include "value/memory.h"
#include "value/scalars.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace kiv {

namespace {

// Locations

auto line_location_key(const sal_record& sal)
{
    return std::tuple(text_or_empty(sal.symtab->dirname), std::string_view(sal.symtab->filename), sal.line);
}

std::vector<sal_record> sort_unique_line_locations(const std::vector<sal_record>& found)
{
    std::vector<sal_record> kept;
    std::ranges::copy_if(found, std::back_inserter(kept),
                         [](const sal_record& sal) { return sal.pspace == current_program_space && sal.symtab; });
    std::ranges::stable_sort(kept, {}, line_location_key);
    kept.erase(std::ranges::unique(kept, {}, line_location_key).begin(), kept.end());
    if (kept.empty() && !found.empty())
        kept.push_back(found.front());
    return kept;
}

// Nothing when the location is ambiguous; its meanings have then been printed.
std::optional<sal_record> decode_one_location(std::string_view& text, const sal_record& relative_to = {})
{
    std::vector<sal_record> locations =
        sort_unique_line_locations(decode_line_1(text, DECODE_LINE_LIST_MODE, relative_to.symtab, relative_to.line));
    if (locations.size() == 1)
        return locations.front();
    for (const sal_record& sal : locations)
        filtered_printf("file: \"%s\", line number: %d\n", with_visible_controls(sal.symtab->filename), sal.line);
    return std::nullopt;
}

void require_end_of_location(std::string_view rest)
{
    if (!rest.empty())
        throw_formatted_error("Junk at end of line specification.");
}

void describe_address(const sal_record& sal)
{
    if (!sal.symtab)
        throw_formatted_error("No source file for address %s.", format_target_address(get_current_arch(), sal.pc));
    std::string address = format_target_address(sal.symtab->objfile->arch, sal.pc);
    if (const symbol* function = find_pc_function(sal.pc))
        filtered_printf("%s is in %s (%s:%d).\n", address, with_visible_controls(function->print_name()), with_visible_controls(sal.symtab->filename),
                        sal.line);
    else
        filtered_printf("%s is at %s:%d.\n", address, with_visible_controls(sal.symtab->filename), sal.line);
}

void check_location_has_source(std::string_view typed, const sal_record& sal)
{
    if (typed.starts_with('*'))
        describe_address(sal);
    else if (!sal.symtab)
        throw_formatted_error("No line number known for %s.", typed);
}

// "list"

// In 64 bits, since an unlimited listing is as long as the largest int.
longest list_size()
{
    return get_lines_to_list();
}

void list_lines(symtab* table, longest first, longest stop)
{
    if (!table)
        throw_formatted_error("No default source file yet.  Do \"help list\".");
    print_source_lines(table, static_cast<int>(first), clamp_line(stop));
}

void list_starting_at(symtab* table, int first)
{
    list_lines(table, first, first + list_size());
}

void list_ending_before(symtab* table, longest stop)
{
    list_lines(table, clamp_line(stop - list_size()), stop);
}

// "FIRST", "FIRST,", ",LAST" or "FIRST,LAST".
struct list_range {
    std::optional<sal_record> first, last;
    bool has_comma = false;
};

std::optional<list_range> decode_list_range(std::string_view text)
{
    list_range range;
    if (!text.starts_with(',') && !(range.first = decode_one_location(text)))
        return std::nullopt;
    text = skip_blanks(text);
    range.has_comma = consume_prefix(text, ",");
    text = skip_blanks(text);
    if (range.has_comma && !text.empty() &&
        !(range.last = decode_one_location(text, range.first.value_or(sal_record{}))))
        return std::nullopt;
    require_end_of_location(text);

    if (!range.first && !range.last)
        throw_formatted_error("Two empty args do not say what lines to list.");
    if (range.first && range.last && range.first->symtab != range.last->symtab)
        throw_formatted_error("Specified start and end are in different files.");
    return range;
}

void list_command(std::string_view args, bool from_tty)
{
    if (args.empty() || args.starts_with('+') || args.starts_with('-'))
        set_default_source_symtab_and_line();
    sal_record current = current_source_sal();
    if (args.empty() || args == "+")
        return list_starting_at(current.symtab, current.line);
    if (args == "-")
        return list_ending_before(current.symtab, listing_first_line());

    require_symbols();
    std::optional<list_range> range = decode_list_range(args);
    if (!range)
        return;
    const auto& [first, last, has_comma] = *range;
    if (first)
        check_location_has_source(args, *first);
    if (from_tty)
        set_repeat_arguments("");

    if (!first)
        list_ending_before(last->symtab, longest{last->line} + 1);
    else if (last)
        list_lines(first->symtab, first->line, longest{last->line} + 1);
    else
        list_starting_at(first->symtab, has_comma ? first->line : clamp_line(first->line - list_size() / 2));
}

// "edit"

std::optional<sal_record> position_to_edit(std::string_view args)
{
    if (args.empty()) {
        set_default_source_symtab_and_line();
        sal_record sal = current_source_sal();
        sal.line = clamp_line(sal.line + list_size() / 2);
        return sal;
    }
    std::string_view rest = args;
    std::optional<sal_record> sal = decode_one_location(rest);
    if (sal) {
        require_end_of_location(rest);
        check_location_has_source(args, *sal);
    }
    return sal;
}

void edit_command(std::string_view args, bool from_tty)
{
    std::optional<sal_record> sal = position_to_edit(args);
    if (!sal)
        return;
    // The editor is the user's own shell text. The file name comes from the program, and is not to be trusted.
    const char* editor = std::getenv("EDITOR");
    const char* fullname = symtab_to_fullname(sal->symtab);
    shell_escape(string_printf("%s +%d %s", editor ? editor : "/bin/ex", sal->line,
                               quote_for_shell(fullname ? fullname : "unknown")),
                 from_tty);
}

// "disassemble"

unsigned parse_disassembly_modifiers(std::string_view& args)
{
    unsigned flags = 0;
    if (!consume_prefix(args, "/"))
        return flags;
    if (args.empty())
        throw_formatted_error("Missing modifier.");
    for (char letter : take_while(args, [](char c) { return !is_space(c); })) {
        if (letter != 'm' && letter != 'r')
            throw_formatted_error("Invalid disassembly modifier.");
        flags |= letter == 'm' ? DISASM_WITH_SOURCE : DISASM_RAW_BYTES;
    }
    args = skip_spaces(args);
    return flags;
}

// `high` is address_space_end for a range that ends with memory.
void print_disassembly(kivarch* arch, const char* function, core_addr low, ulongest high, unsigned flags)
{
    if (function)
        filtered_printf("Dump of assembler code for function %s:\n", function);
    else
        filtered_printf("Dump of assembler code from %s to %s:\n", format_target_address(arch, low),
                        format_target_end(arch, high));
    disassemble_address_range(arch, *current_uiout, flags, -1, low, high);
    filtered_printf("End of assembler dump.\n");
    std_out_stream->flush();
}

void disassemble_function(kivarch* arch, core_addr pc, unsigned flags, std::string_view when_none)
{
    std::optional<function_extent> function = find_pc_partial_function(pc);
    if (!function)
        throw_formatted_error("%s", when_none);
    // The end of what ends with memory wraps round to 0.
    const ulongest end = function->end == 0 && function->start != 0 ? address_space_end : ulongest{function->end};
    print_disassembly(arch, function->name, function->start + kivarch_deprecated_function_start_offset(arch), end,
                      flags | DISASM_NO_FUNC_NAME);
}

void disassemble_command(std::string_view args, bool)
{
    unsigned flags = parse_disassembly_modifiers(args);
    if (args.empty()) {
        frame_record* frame = get_selected_frame("No frame selected.");
        return disassemble_function(get_frame_arch(frame), get_frame_address_in_block(frame), flags,
                                    "No function contains program counter for selected frame.");
    }

    core_addr low = value_as_address(parse_to_comma_and_eval(args));
    consume_prefix(args, ",");
    args = skip_spaces(args);
    if (args.empty())
        return disassemble_function(get_current_arch(), low, flags, "No function contains specified address.");
    if (!consume_prefix(args, "+"))
        return print_disassembly(get_current_arch(), nullptr, low, parse_and_eval_end(args), flags);
    // A length that reaches exactly the end of memory lists up to it; one that would go on at address 0 is refused.
    const core_addr length = parse_and_eval_address(args);
    check_within_address_space(low, length);
    print_disassembly(get_current_arch(), nullptr, low, ulongest{low} + length, flags);
}

} // namespace

void _initialize_source_commands()
{
    set_cmd_completer(add_top_command("edit", command_class::files, edit_command,
                                      "Edit a source file at a given location.\n"
                                      "Usage: edit [LOCATION]\n"
                                      "LOCATION is written as for \"list\"; the default is the current listing.\n"
                                      "The editor is the one that the environment variable EDITOR names."),
                      location_completer);

    set_cmd_completer(add_top_command("list", command_class::files, list_command,
                                      "List source lines.\n"
                                      "  list              goes on from the last listing\n"
                                      "  list -            lists the lines before the last listing\n"
                                      "  list LOCATION     lists the lines around a location\n"
                                      "  list FIRST,LAST   lists a range; either end may be left out\n"
                                      "A location is one of LINE, FILE:LINE, FUNCTION, FILE:FUNCTION, *ADDRESS,\n"
                                      "+OFFSET and -OFFSET.  \"set listsize\" says how many lines are listed."),
                      location_completer);
    add_top_alias(xdb_compat ? "v" : "l", "list", command_class::files, true);
    if (dbx_compat)
        add_top_alias("file", "list", command_class::files, true);

    set_cmd_completer(
        add_top_command("disassemble", command_class::data, disassemble_command,
                        "Disassemble a function or a range of memory.\n"
                        "Usage: disassemble [/mr] [ADDRESS | START,END | START,+LENGTH]\n"
                        "One address stands for the function around it; the default is the function\n"
                        "of the selected frame.  /m adds the source lines, /r the raw instruction bytes."),
        location_completer);
    if (xdb_compat)
        add_top_alias("va", "disassemble", command_class::xdb, false);
}

} // namespace kiv
