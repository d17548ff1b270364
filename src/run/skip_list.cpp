// The list of functions and files that "step" passes over, and the "skip" commands.
#include "run/skip_list.h"

#include "ui/escapes.h"
#include "arch/kivarch.h"
#include "cli/arguments.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame_printing.h"
#include "frame/function_lookup.h"
#include "symtab/block.h"
#include "symtab/location.h"
#include "symtab/lookup.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_out.h"
#include "value/print_settings.h"

#include <algorithm>

namespace kiv {

namespace {

enum class skip_kind { function, file };

// An entry takes effect only while it is enabled and not pending. The two flags are independent:
// looking an entry up again changes pending but not enabled, so a disabled entry stays disabled
// when its library is loaded.
struct skip_entry {
    int number = 0;
    skip_kind kind = skip_kind::function;
    std::string name;     // as typed while the entry is pending
    core_addr pc = 0;     // where the function starts
    bool pending = false; // nothing of that name is loaded
    bool enabled = true;
};

// In the order of creation.
std::vector<skip_entry> skip_entries;
// Never goes down, so a number is not used again. After entries 1 to 3, deleting 3 makes the next
// one 4.
int highest_skip_number = 0;

// Gives the entry its number, whatever the caller left there. Adding to the vector may move its
// elements, so pointers from entries_numbered must not be kept across this call.
void add_entry(skip_entry entry)
{
    entry.number = ++highest_skip_number;
    skip_entries.push_back(std::move(entry));
}

// Any address within the function will do. What is stored is the start, because
// function_is_skipped compares starts: for a function at 0x1000, a pc of 0x1010 gives an entry
// with 0x1000.
void skip_function_at(core_addr pc, std::string_view description_of_point)
{
    const std::string address = format_target_address(get_current_arch(), pc);
    const std::optional<function_extent> function = find_pc_partial_function(pc);
    if (!function)
        throw_formatted_error("No function found containing %s %s.", description_of_point, address);
    add_entry({.name = function->name, .pc = function->start});
    filtered_printf("Function %s at %s will be skipped when stepping.\n", with_visible_controls(function->name),
                    format_target_address(get_current_arch(), function->start));
}

// The default answer is no, and then nothing is added. A pending entry keeps the name as typed and
// a pc of 0 until resolve_function finds the function.
void offer_pending_function(std::string_view name)
{
    filtered_fprintf(*std_err_stream, "No function found named %s.\n", name);
    if (!query_user_default_no("Ignore function pending future shared library load? "))
        return;
    add_entry({.name = std::string(name), .pending = true});
    filtered_printf("Function %s will be skipped when stepping, pending shared library load.\n", name);
}

// A location in inlined code names no function of its own: the function around it is another one, which the user
// did not ask to skip. The first line of that function is its own even when an inlined call begins there.
bool in_inlined_code(core_addr pc)
{
    const block* scope = block_for_pc(pc);
    // Climbs out of the nested scopes to the innermost block that belongs to a function, which may
    // be an inlined one.
    while (scope && !scope->function)
        scope = scope->superblock;
    if (!scope || !block_is_inlined(scope))
        return false;
    symbol* host = block_containing_noninlined_function(scope);
    // With no function around it, the location counts as inlined. Otherwise only one address is
    // let through: if the first line of the host is at 0x1008, then 0x1008 is its own code and
    // 0x1010 is not.
    return !host || function_start_sal(host, true).pc != pc;
}

core_addr decode_function(std::string_view text)
{
    // Moves text past the location it has read. What remains is tested for junk below.
    const std::vector<sal_record> positions =
        decode_line_1(text, DECODE_LINE_FIRST_LINE | DECODE_LINE_OUT_OF_LINE, nullptr, 0);
    // A function that was only ever inlined, in several places, is one function all the same: it is refused as
    // inlined code, not as several.
    const auto is_inlined = [](const sal_record& at) { return in_inlined_code(at.pc); };
    // all_of is true for an empty range, hence the first test. With it, an empty result ends in
    // the error below and front() has an element to return. One inlined and one ordinary position
    // also end there, while two inlined ones go on to the error about inlined code.
    const bool all_inlined = !positions.empty() && std::ranges::all_of(positions, is_inlined);
    if (positions.size() != 1 && !all_inlined)
        throw_formatted_error("Specify just one function at a time.");
    if (!text.empty())
        throw_formatted_error("Junk at end of arguments.");
    const core_addr pc = positions.front().pc;
    if (all_inlined)
        throw_formatted_error("Program point %s is in inlined code, which cannot be skipped.",
                              format_target_address(get_current_arch(), pc));
    return pc;
}

void skip_command(std::string_view args, bool)
{
    if (args.empty()) {
        if (!last_displayed_sal_is_valid())
            throw_formatted_error("No default function now.");
        skip_function_at(get_last_displayed_addr(), "current program point");
        return;
    }
    try {
        skip_function_at(decode_function(args), "program point");
    } catch (const error_exception& failure) {
        // Only a name that was not found leads to the offer of a pending entry. Other errors reach
        // the user as they are.
        if (failure.code != error_code::not_found)
            throw;
        offer_pending_function(args);
    }
}

void skip_file_command(std::string_view args, bool)
{
    // Without an argument the file last displayed is meant, and having none is an error. A name
    // that is not found can still become a pending entry, if the user agrees.
    const symtab* file = args.empty() ? get_last_displayed_symtab() : lookup_symtab(args);
    if (!file && args.empty())
        throw_formatted_error("No default file now.");
    if (!file) {
        filtered_fprintf(*std_err_stream, "No source file named %s.\n", args);
        if (!query_user_default_no("Ignore file pending future shared library load? "))
            return;
    }
    // For a loaded file the name in the symtab replaces the one typed, because function_is_skipped
    // compares the two names exactly.
    const std::string_view name = file ? file->filename : args;
    add_entry({.kind = skip_kind::file, .name = std::string(name), .pending = !file});
    filtered_printf("File %s will be skipped when stepping.\n", name);
}

// The pointers lead into skip_entries and hold only until an entry is added or removed. An empty
// list of numbers stands for all entries.
std::vector<skip_entry*> entries_numbered(std::string_view numbers)
{
    std::vector<skip_entry*> selected;
    for (skip_entry& entry : skip_entries)
        if (number_in_list(numbers, entry.number))
            selected.push_back(&entry);
    return selected;
}

// For the commands that change entries, where an empty selection is an error. Listing calls
// entries_numbered directly, since "none" is a proper answer there.
std::vector<skip_entry*> required_entries(std::string_view numbers)
{
    std::vector<skip_entry*> selected = entries_numbered(numbers);
    if (selected.empty() && numbers.empty())
        throw_formatted_error("Not skipping any files or functions.");
    if (selected.empty())
        throw_formatted_error("No skiplist entries found with number %s.", numbers);
    return selected;
}

void skip_enable_command(std::string_view args, bool)
{
    for (skip_entry* entry : required_entries(args))
        entry->enabled = true;
}

void skip_disable_command(std::string_view args, bool)
{
    for (skip_entry* entry : required_entries(args))
        entry->enabled = false;
}

void skip_delete_command(std::string_view args, bool)
{
    // Called only for its error when nothing matches. Its pointers are of no use for the deletion,
    // because erasing moves the entries, so the numbers are tested again.
    required_entries(args);
    std::erase_if(skip_entries, [&](const skip_entry& entry) { return number_in_list(args, entry.number); });
}

std::string description_of(const skip_entry& entry)
{
    if (entry.pending)
        return string_printf("%s (PENDING)", entry.name);
    if (entry.kind == skip_kind::file)
        return entry.name;
    // Looked up each time it is shown, so the text follows the symbols loaded now. Where no symbol
    // covers the address, "?" is shown.
    const symbol* function = find_pc_function(entry.pc);
    return function ? string_printf("%s at %s:%d", function->name, function->symtab->filename, function->line) : "?";
}

void print_skip_row(ui_out& out, const skip_entry& entry, bool with_address)
{
    const ui_out_tuple row(out, "blklst-entry");
    out.field_int("number", entry.number);
    out.field_string("type", entry.kind == skip_kind::file ? "file" : "function");
    out.field_string("enabled", entry.enabled ? "y" : "n");
    // Files, and functions that were never found, have a pc of 0. They still get an empty field,
    // so that each row has as many fields as the table has columns.
    if (with_address && entry.pc != 0)
        out.field_address(get_current_arch(), "addr", entry.pc);
    else if (with_address)
        out.field_string("addr", "");
    out.field_string("what", description_of(entry));
    out.text("\n");
}

void skip_info(std::string_view args, bool)
{
    ui_out& out = *current_uiout;
    const std::vector<skip_entry*> selected = entries_numbered(args);
    if (selected.empty()) {
        if (args.empty())
            out.message("Not skipping any files or functions.\n");
        else
            out.message("No skiplist entries found with number %s.\n", args);
        return;
    }
    // Read once for the whole table: the number of columns, the headers and the rows must agree on
    // whether there are addresses.
    const bool with_address = user_print_settings.addresses;
    const ui_out_table table(out, with_address ? 5 : 4, selected.size(), "SkiplistTable");
    out.table_header(7, ui_align::left, "number", "Num");
    out.table_header(14, ui_align::left, "type", "Type");
    out.table_header(3, ui_align::left, "enabled", "Enb");
    if (with_address)
        out.table_header(10, ui_align::left, "addr", "Address");
    out.table_header(40, ui_align::none, "what", "What");
    out.table_body();
    for (const skip_entry* entry : selected) {
        check_quit();
        print_skip_row(out, *entry, with_address);
    }
}

// Once found, the file goes by the name in its symtab. If it is not found, the name is kept for
// the next attempt, and an entry that was in effect becomes pending.
void resolve_file(skip_entry& entry)
{
    const symtab* file = lookup_symtab(entry.name);
    entry.pending = !file;
    if (file)
        entry.name = file->filename;
}

// Goes by the name and not by the old address, so the entry follows a function that is now
// elsewhere. A name that is unknown, ambiguous or only inlined makes the entry pending, and the
// error stops here so that the remaining entries are still looked up. The old pc stays, but
// function_is_skipped does not look at it while the entry is pending.
void resolve_function(skip_entry& entry)
try {
    if (const std::optional<function_extent> function = find_pc_partial_function(decode_function(entry.name))) {
        entry.name = function->name;
        entry.pc = function->start;
        entry.pending = false;
    }
} catch (const error_exception&) {
    entry.pending = true;
}

std::string numbers_help(std::string_view verb)
{
    return string_printf("You can specify numbers (e.g. \"skip %s 1 3\"), ranges (e.g. \"skip %s 4-8\"), "
                         "or both (e.g. \"skip %s 1 3 4-8\").\n\n"
                         "If you don't specify any numbers or ranges, we'll %s.\n\n"
                         "Usage: skip %s [NUMBERS AND/OR RANGES]",
                         verb, verb, verb, verb == "info" ? "show all skips" : std::string(verb) + " all skip entries",
                         verb);
}

} // namespace

bool function_is_skipped(core_addr pc)
{
    return std::ranges::any_of(skip_entries, [pc](const skip_entry& entry) {
        // Must come before the comparisons, since a pending entry may hold a pc of 0 or one from
        // an earlier load.
        if (!entry.enabled || entry.pending)
            return false;
        // Only the exact start matches: an entry for 0x1000 does not cover 0x1004, so callers must
        // pass the start of the function.
        if (entry.kind == skip_kind::function)
            return entry.pc == pc;
        // A file entry goes by the source file of the line at the address. Code without line
        // information has no file and is not covered.
        const symtab* file = find_pc_line(pc, false).symtab;
        return file && entry.name == file->filename;
    });
}

void skip_list_resolve_pending()
{
    // Takes entries that are not pending as well, because their function may have moved or their
    // file may be gone.
    for (skip_entry& entry : skip_entries)
        (entry.kind == skip_kind::file ? resolve_file : resolve_function)(entry);
}

void _initialize_step_skip()
{
    constexpr command_class category = command_class::breakpoints;
    add_prefix_cmd("skip", category, skip_command,
                   "Ignore a function while stepping.\n"
                   "Usage: skip [FUNCTION NAME]\n"
                   "If no function name is given, ignore the current function.",
                   skiplist, "skip ", true, cmdlist);
    // Has the same handler as plain "skip", so "skip main" and "skip function main" do the same.
    set_cmd_completer(add_cmd("function", category, skip_command,
                              "Ignore a function while stepping.\n"
                              "Usage: skip function [FUNCTION NAME]\n"
                              "If no function name is given, skip the current function.",
                              skiplist),
                      location_completer);
    set_cmd_completer(add_cmd("file", category, skip_file_command,
                              "Ignore a file while stepping.\n"
                              "Usage: skip file [FILENAME]\n"
                              "If no filename is given, ignore the current file.",
                              skiplist),
                      filename_completer);
    add_cmd("enable", category, skip_enable_command, "Enable skip entries.  " + numbers_help("enable"), skiplist);
    add_cmd("disable", category, skip_disable_command, "Disable skip entries.  " + numbers_help("disable"), skiplist);
    add_cmd("delete", category, skip_delete_command, "Delete skip entries.  " + numbers_help("delete"), skiplist);
    add_info_command("skip", skip_info,
                     "Display the status of skips.  " + numbers_help("info") +
                         "\nThe \"Type\" column indicates one of:\n"
                         "\tfile        - ignored file\n"
                         "\tfunction    - ignored function");
}

} // namespace kiv
