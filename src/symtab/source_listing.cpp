// The current source position, and what moves it: printing lines, searching them and asking for their addresses.
#include "symtab/source_listing.h"

#include "ui/escapes.h"
#include "arch/kivarch.h"
#include "cli/setting.h"
#include "common/options.h"
#include "common/pattern_match.h"
#include "expr/print_commands.h"
#include "lang/language.h"
#include "run/program_space.h"
#include "symtab/location.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/source_reader.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/regex/regex.h"
#include "value/convenience.h"
#include "value/print_address.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace kiv {

namespace {

struct source_state {
    sal_record current; // its line is the next to list
    int first_line_listed = 0;
    int last_line_listed = 0;
    // The file that the last listing could not open; stepping through it is not to repeat the reason at every line.
    const symtab* unreadable = nullptr;
    int list_size = 10;
};

source_state state;

void set_current_source(symtab* table, int line)
{
    state.current = {.pspace = table->objfile->pspace, .symtab = table, .line = line};
}

// So that the first listing ends at the start of the main function.
bool select_main_function_source()
{
    std::string name = main_name();
    if (!lookup_symbol(name, nullptr, VAR_DOMAIN))
        return false;
    std::vector<sal_record> found = decode_line_with_current_source(name, DECODE_LINE_FIRST_LINE);
    if (found.empty() || !found[0].symtab)
        return false;
    set_current_source(found[0].symtab, clamp_line(longest{found[0].line} - (longest{state.list_size} - 1)));
    return true;
}

symtab* last_source_symtab()
{
    symtab* last = nullptr;
    for (objfile* file : current_objfiles())
        for (symtab* table : file->all_symtabs())
            if (is_default_source_candidate(table->filename))
                last = table;
    if (last)
        return last;
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            if (symtab* table = lazy->last_source_symtab(file))
                last = table;
    return last;
}

void print_line_record(const symtab* table, int line)
{
    current_uiout->field_int("line", line);
    current_uiout->text("\tin ");
    current_uiout->field_string("file", table->filename);
    current_uiout->text("\n");
}

// Control characters would upset the terminal, and are shown as "^L" and so on. A carriage return before the line
// end is not shown.
std::string printable_piece(std::string_view piece)
{
    std::string shown;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (!is_control(piece[i]) || piece[i] == '\t' || piece[i] == '\n')
            shown += piece[i];
        else if (piece.substr(i, 2) != "\r\n")
            string_appendf(shown, "^%c", piece[i] ^ 0x40);
    }
    return shown;
}

// Searching

// A line is matched without its line end, a carriage return before the newline included: "^" and "$" are to see the
// line alone, and "^$" an empty one, which they could not where the newline has a place after it.
bool line_matches(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    return remembered_pattern_matches(line);
}

void search_source(std::string_view pattern, int step)
{
    // An empty pattern repeats the last.
    if (const char* problem = re_comp(pattern.empty() ? std::nullopt : std::optional(pattern)))
        throw_formatted_error("%s", problem);
    select_default_source(nullptr);
    symtab* table = state.current.symtab;
    found_file file = open_symtab_source(table);
    if (!file)
        raise_error_with_errno(table->filename);
    source_reader source(table, std::move(file));

    auto in_file = [&](longest line) { return line >= 1 && line <= source.line_count(); };
    if (!in_file(longest{state.last_line_listed} + step))
        throw_formatted_error("Expression not found");
    for (int line = state.last_line_listed + step; in_file(line); line += step) {
        check_quit();
        if (!line_matches(source.line(line)))
            continue;
        print_source_lines(table, line, line + 1);
        set_internalvar_integer(lookup_internalvar("_"), line);
        state.current.line = clamp_line(line - state.list_size / 2);
        return;
    }
    filtered_printf("Expression not found\n");
}

void forward_search_command(std::string_view args, bool)
{
    search_source(args, 1);
}

void reverse_search_command(std::string_view args, bool)
{
    search_source(args, -1);
}

// Describing

void info_source_command(std::string_view, bool)
{
    const symtab* table = state.current.symtab;
    if (!table)
        return filtered_printf("No current source file.\n");

    filtered_printf("Current source file is %s\n", with_visible_controls(table->filename));
    if (table->dirname)
        filtered_printf("Compilation directory is %s\n", table->dirname);
    if (!table->fullname.empty())
        filtered_printf("Located in %s\n", with_visible_controls(table->fullname));
    if (const int count = table->lines.count; count > 0)
        filtered_printf("Contains %d line%s.\n", count, count == 1 ? "" : "s");
    filtered_printf("Source language is %s.\n", language_name_of(table->language));
    filtered_printf("Compiled with %s debugging format.\n", table->debugformat);
    filtered_printf("%s preprocessor macro info.\n", table->macro_table ? "Includes" : "Does not include");
}

void print_labelled_address(std::string_view label, kivarch* arch, core_addr address)
{
    set_wrap_point("  ");
    filtered_puts(label);
    print_address(arch, address, *std_out_stream);
}

void describe_position_without_line(const sal_record& sal)
{
    filtered_puts("No line number information available");
    if (sal.pc != 0)
        print_labelled_address(" for address ", get_current_arch(), sal.pc);
    filtered_puts(sal.pc != 0 ? "\n" : ".\n");
}

void describe_line(const sal_record& sal, bool annotate)
{
    std::optional<pc_range> code = sal.line > 0 ? find_line_pc_range(sal) : std::nullopt;
    if (!code)
        return filtered_printf("Line number %d is out of range for \"%s\".\n", sal.line, with_visible_controls(sal.symtab->filename));

    kivarch* arch = sal.symtab->objfile->arch;
    filtered_printf("Line %d of \"%s\"", sal.line, with_visible_controls(sal.symtab->filename));
    if (code->start == code->end) {
        print_labelled_address(" is at address ", arch, code->start);
        set_wrap_point("  ");
        filtered_puts(" but contains no code.\n");
    } else {
        print_labelled_address(" starts at address ", arch, code->start);
        print_labelled_address(" and ends at ", arch, code->end);
        filtered_puts(".\n");
    }
    set_next_address(arch, code->start);
    // Repeating the command goes on to the next line.
    state.last_line_listed = clamp_line(longest{sal.line} + 1);
    if (annotate)
        annotate_source_position(sal.symtab, sal.line, false, code->start);
}

void info_line_command(std::string_view args, bool)
{
    std::vector<sal_record> positions{
        {.pspace = current_program_space, .symtab = state.current.symtab, .line = state.last_line_listed}};
    if (!args.empty()) {
        positions = decode_line_at_last_displayed(args, DECODE_LINE_LIST_MODE);
        cancel_command_repeat();
    }
    for (const sal_record& sal : positions) {
        if (sal.pspace != current_program_space)
            continue;
        if (sal.symtab)
            describe_line(sal, annotation_level > 0 && positions.size() == 1);
        else
            describe_position_without_line(sal);
    }
}

} // namespace

sal_record current_source_sal()
{
    return state.current;
}

sal_record swap_current_source(const sal_record& position)
{
    return std::exchange(state.current, {.pspace = position.pspace, .symtab = position.symtab, .line = position.line});
}

void clear_current_source()
{
    state.current = {};
}

void forget_last_source_visited()
{
    state.unreadable = nullptr;
}

void forget_listed_objfile(const objfile* file)
{
    if (state.current.symtab && state.current.symtab->objfile == file)
        clear_current_source();
    if (state.unreadable && state.unreadable->objfile == file)
        forget_last_source_visited();
}

void set_default_source_symtab_and_line()
{
    require_symbols();
    select_default_source(nullptr);
}

void select_default_source(symtab* table)
{
    if (!table && (state.current.symtab || select_main_function_source()))
        return;
    if (!table && !(table = last_source_symtab()))
        throw_formatted_error("Can't find a default source file");
    set_current_source(table, 1);
}

int get_lines_to_list()
{
    return state.list_size;
}

int clamp_line(longest line)
{
    return static_cast<int>(std::clamp<longest>(line, 1, std::numeric_limits<int>::max()));
}

int listing_first_line()
{
    return state.first_line_listed;
}

void print_source_lines(symtab* table, int first, int stop, unsigned flags)
{
    set_current_source(table, first);
    state.first_line_listed = first;
    if (!current_uiout->lists_source || table == state.unreadable)
        return print_line_record(table, first);

    found_file file = open_symtab_source(table);
    state.unreadable = file ? nullptr : table;
    if (!file && flags & SOURCE_LINES_NO_ERROR)
        return print_line_record(table, first);
    if (int error_number = errno; !file)
        return report_errno_message(string_printf("%d\t%s", first, with_visible_controls(table->filename)),
                                    error_number);

    source_reader source(table, std::move(file));
    if (first < 1 || first > source.line_count())
        throw_formatted_error("Line number %d out of range; %s has %d lines.", first, table->filename,
                              source.line_count());
    for (int line = first; line < stop; ++line) {
        check_quit();
        bool started = false, ended = false;
        const auto show = [&](std::string_view piece) {
            if (!std::exchange(started, true)) {
                state.last_line_listed = line;
                state.current.line = line + 1;
                current_uiout->text(string_printf("%d\t", line));
            }
            current_uiout->text(printable_piece(piece));
            ended = piece.ends_with('\n');
        };
        if (!source.read_line(line, show))
            break;
        // The last line of a file may lack its end, and the prompt is not to follow on it.
        if (!ended)
            current_uiout->text("\n");
    }
}

bool annotate_source_position(symtab* table, int line, bool mid_statement, core_addr pc)
{
    found_file file = open_symtab_source(table);
    if (!file)
        return false;
    source_reader source(table, std::move(file));
    if (table->fullname.empty() || line < 1 || line > source.line_count())
        return false;

    const auto start = std::min<std::uint64_t>(source.line_start(line), std::numeric_limits<int>::max());
    annotate_source(table->fullname, line, static_cast<int>(start), mid_statement, table->objfile->arch, pc);
    set_current_source(table, line);
    state.first_line_listed = state.last_line_listed = line;
    return true;
}

void _initialize_source_listing()
{
    regex_set_syntax(regex_syntax_grep);

    add_info_command("source", info_source_command, "Information about the current source file.");
    add_info_command("line", info_line_command,
                     "Core addresses of the code for a source line.\n"
                     "Line can be specified as\n"
                     "  LINENUM, to list around that line in current file,\n"
                     "  FILE:LINENUM, to list around that line in that file,\n"
                     "  FUNCTION, to list around beginning of that function,\n"
                     "  FILE:FUNCTION, to distinguish among like-named static functions.\n"
                     "Default is to describe the last source line that was listed.\n\n"
                     "This sets the default address for \"x\" to the line's first instruction\n"
                     "so that \"x/i\" suffices to start examining the machine code.\n"
                     "The address is also stored as the value of \"$_\".");

    add_top_command("forward-search", command_class::files, forward_search_command,
                    "Search for regular expression (see regex(3)) from last line listed.\n"
                    "The matching line number is also stored as the value of \"$_\".");
    add_top_alias("search", "forward-search", command_class::files, false);
    add_top_command("reverse-search", command_class::files, reverse_search_command,
                    "Search backward for regular expression (see regex(3)) from last line listed.\n"
                    "The matching line number is also stored as the value of \"$_\".");
    add_top_alias("rev", "reverse-search", command_class::files, true);
    if (xdb_compat) {
        add_top_alias("/", "forward-search", command_class::files, false);
        add_top_alias("?", "reverse-search", command_class::files, false);
    }

    add_setshow_integer_cmd(state.list_size,
                            {.name = "listsize",
                             .category = command_class::support,
                             .set_doc = "Set number of source lines kiv will list by default.",
                             .show_doc = "Show number of source lines kiv will list by default.",
                             .show_format = "Number of source lines kiv will list by default is %s.\n"});
}

} // namespace kiv
