// Making breakpoints: decoding the location, reading the keywords after it, building the locations, and numbering.
#include "breakpoint/creation.h"

#include "arch/kivarch.h"
#include "breakpoint/chain.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/location_list.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/tracepoints.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "frame/function_lookup.h"
#include "lang/ada/tasks.h"
#include "run/program_space.h"
#include "symtab/block.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <climits>

namespace kiv {

namespace {

// ---- Locations

kivarch* arch_of(const sal_record& position, kivarch* fallback)
{
    // The section or symbol table of the position decides the architecture. The fallback matters
    // for a bare address that has neither, where location_arch_of_sal gives null.
    kivarch* arch = location_arch_of_sal(position);
    return arch ? arch : fallback;
}

// Runs before the location exists, so callers can keep the requested address and the adjusted one
// side by side. Watchpoints and catchpoints keep their address as given, as does an architecture
// without the hook. The warning appears just when the hook really moved the address.
core_addr adjust_location_address(kivarch* arch, core_addr address, const breakpoint* b)
{
    if (!kivarch_adjust_breakpoint_address_p(arch) || is_watchpoint(b) || is_catchpoint(b))
        return address;
    const core_addr adjusted = kivarch_adjust_breakpoint_address(arch, address);
    if (adjusted != address)
        report_warning("Breakpoint address adjusted from %s to %s.", hex_string_fixed_32(address),
                       hex_string_fixed_32(adjusted));
    return adjusted;
}

// The user who names an indirect function means the function that it selects. While that is unknown, the breakpoint
// waits at the resolver.
void follow_indirect_function(bp_location& location, const function_extent& resolver)
{
    breakpoint* b = location.owner;
    // The resolver is looked up by name in the current program space, so a location of another
    // space would get the wrong function.
    KIV_ASSERT(location.pspace == current_program_space);
    if (const std::optional<core_addr> selected = current_ifunc_ops->resolve_name(resolver.name)) {
        // Both addresses move to the selected function, so the resolver's own address is no longer
        // kept. Line and file are looked up again because those copied from the position described
        // the resolver.
        location.requested_address = *selected;
        location.address = adjust_location_address(location.arch, *selected, b);
        const sal_record line = find_pc_line(*selected, false);
        location.line_number = line.line;
        location.source_file = line.symtab ? line.symtab->filename : "";
    } else if (b->type == bp_breakpoint && b->locations.size() == 1 && b->related_breakpoint == b) {
        // Changing the type affects the whole breakpoint, so it is done just when this is the sole
        // location and the breakpoint is linked to no other. related_address remembers where the
        // resolver starts.
        b->type = bp_zelk_ifunc_resolver;
        location.related_address = resolver.start;
    }
}

// Needs arch, pspace and address filled in, and may overwrite the address, line and file.
// add_location_to_breakpoint therefore calls it last.
void record_function(bp_location& location, bool is_explicit)
{
    if (!is_breakpoint(location.owner) && !is_tracepoint(location.owner))
        return;
    const std::optional<function_extent> function = find_pc_partial_function(location.address);
    if (!function || !function->name)
        return;
    // A position given as an explicit address or line means that very place, so it is not
    // redirected to the function that the resolver selects.
    if (function->indirect && !is_explicit)
        follow_indirect_function(location, *function);
    location.function_name = function->name;
}

// The debugger's own breakpoints must stay hidden, or a second one at the same place would pass for permanent.
bool bp_loc_is_permanent(const bp_location& location)
{
    // A local copy goes to the architecture hook, so location.address stays as it is whatever the
    // hook does with its argument. The memory read below uses the copy.
    core_addr address = location.address;
    const std::span<const byte> instruction = kivarch_breakpoint_from_pc(location.arch, address);
    // With no trap instruction to compare against, the location counts as not permanent. Without
    // this test an empty comparison would succeed everywhere.
    if (instruction.empty())
        return false;

    // Memory is read in the current program space, which need not be the one the location belongs
    // to.
    program_space_visitor spaces;
    spaces.enter(location.pspace);
    const scoped_restore hide_ours(show_memory_breakpoints, false);
    std::vector<byte> found(instruction.size());
    // Memory that can't be read, for instance before the program runs, counts as not permanent
    // rather than as an error.
    return target_read_memory(address, found) == 0 && std::ranges::equal(found, instruction);
}

// The same text is parsed anew for each location, because names in it are looked up in the block
// at that location's address. Text left after the expression is an error, and an empty condition
// leaves location.cond unset.
void parse_location_condition(bp_location& location)
{
    std::string_view text = location.owner->cond_string;
    if (text.empty())
        return;
    location.cond = parse_expression_at(text, location.address, block_for_pc(location.address), false);
    if (!text.empty())
        throw_formatted_error("Garbage '%s' follows condition", text);
}

// The position must have a symtab and a resolved pc, which resolve_sal_address sees to before
// calling. Gives null when no block covers the pc.
objfile_section* section_of(const sal_record& position)
{
    const blockvector* blocks = blockvector_for_pc_sect(position.pc, nullptr, position.symtab);
    const block* scope = blocks ? find_block_in_blockvector(blocks, position.pc) : nullptr;
    if (!scope)
        return nullptr;
    // An inlined function has no section of its own to offer here, so the search goes outward to
    // the function that really contains the code.
    if (symbol* function = block_containing_noninlined_function(scope))
        return fixup_symbol_section(function, position.symtab->objfile)->obj_section;

    // Assembly source has lines but no functions.
    program_space_visitor spaces;
    spaces.enter(position.pspace);
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(position.pc);
    return label ? label->obj_section : nullptr;
}

// ---- The stages of create_breakpoint

// Nothing when the location names nothing yet and the breakpoint may wait for it.
std::optional<linespec_result> decode_new_location(const breakpoint_request& request, std::string_view& text)
{
    if (request.decoded) {
        // Emptying the text tells create_decoded_breakpoints that nothing follows the location, so
        // no keywords are looked for in it.
        text = {};
        return in_address_order(*request.decoded);
    }
    try {
        // On success the text has moved past the location, and what remains is where the keywords
        // begin.
        return request.ops->create_sals_from_address(text);
    } catch (const error_exception& failure) {
        // Just a location that was not found may become pending. Other errors, such as bad syntax,
        // would not be cured by loading a library, so they go on to the caller.
        if (failure.code != error_code::not_found || request.pending == pending_mode::refuse)
            throw;
        // Printed here because the error ends here: the user sees the reason before
        // create_breakpoint asks about a pending breakpoint.
        exception_print(*std_err_stream, failure);
        return std::nullopt;
    }
}

void check_fast_tracepoint_site(const sal_record& position, kivarch* arch)
{
    const fast_tracepoint_site site = kivarch_fast_tracepoint_valid_at(arch_of(position, arch), position.pc);
    if (!site.valid)
        throw_formatted_error("May not have a fast tracepoint at 0x%s%s", hex_minimal(position.pc, 4), site.message);
}

// The request has no task field, so task keeps its default. The strings are copied because the
// request merely views text owned elsewhere.
breakpoint_keywords given_keywords(const breakpoint_request& request)
{
    return {.condition = std::string(request.condition), .thread = request.thread, .rest = std::string(request.extra)};
}

// The record has no number and no locations yet and belongs to no chain. If a later step throws,
// the unique_ptr discards it and no breakpoint number has been used.
std::unique_ptr<user_breakpoint> make_record(const breakpoint_request& request, const breakpoint_keywords& keywords)
{
    std::unique_ptr<user_breakpoint> b = request.ops->make_record(request.arch, request.type);
    b->cond_string = keywords.condition;
    b->thread = keywords.thread;
    b->task = keywords.task;
    b->extra_string = keywords.rest;
    b->ignore_count = request.ignore_count;
    b->enable_state = request.enabled ? bp_enable_state::enabled : bp_enable_state::disabled;
    b->disposition = request.temporary ? bp_disposition::delete_when_hit : bp_disposition::keep;
    return b;
}

// Breakpoints of the other types are tied to one program space, by init_raw_breakpoint or by
// create_pending_breakpoint.
bool is_valid_in_every_program_space(bptype type)
{
    return type == bp_breakpoint || type == bp_hardware_breakpoint;
}

// An address means nothing in another program, so a breakpoint set on one stays in the space it was set in, whichever
// space is current when it is set again.
bool names_an_address(std::string_view location)
{
    // For example "*0x4010" and "  *main" name addresses, while "main" does not.
    return skip_spaces(location).starts_with('*');
}

// Where the location ends is not known until it can be decoded, so any keywords stay inside the text.
breakpoint* create_pending_breakpoint(const breakpoint_request& request)
{
    // With parse_keywords the record starts without condition or thread, and addr_string holds the
    // whole text, such as "main if v". Otherwise the request's own values are used at once.
    auto b = make_record(request, request.parse_keywords ? breakpoint_keywords{} : given_keywords(request));
    b->addr_string = request.location;
    b->condition_unparsed = true;
    // Even a plain breakpoint is tied to the current space when its text may still hide a thread
    // or condition, when it names a thread, or when it names an address.
    if (!is_valid_in_every_program_space(request.type) || request.parse_keywords || request.thread != -1 ||
        names_an_address(request.location))
        b->pspace = current_program_space;
    // Locations are not updated here, because create_breakpoint does that once for everything it
    // made.
    return add_new_breakpoint(request.internal, std::move(b), false);
}

// A request that brings its own condition and thread can still have keywords after its location, as in "main if v":
// they are taken as a command's would be, never dropped, and saying one thing twice is refused.
breakpoint_keywords add_keywords_after_location(breakpoint_keywords given, std::string_view text, core_addr pc)
{
    // With a given condition "x" and the text "thread 2", the result has both. With the same
    // condition and the text "if v", the first check throws. A task can come from the text alone.
    breakpoint_keywords found = scan_condition_thread_task(text, pc);
    if (!found.condition.empty() && !given.condition.empty())
        throw_formatted_error("The condition is given twice.");
    if (found.thread != -1 && given.thread != -1)
        throw_formatted_error("The thread is given twice.");
    if (found.condition.empty())
        found.condition = std::move(given.condition);
    if (found.thread == -1)
        found.thread = given.thread;
    if (found.rest.empty())
        found.rest = std::move(given.rest);
    return found;
}

std::vector<breakpoint*> create_decoded_breakpoints(const breakpoint_request& request, linespec_result& found,
                                                    std::string_view rest)
{
    // All addresses are resolved and checked before any record is built, so a bad line or fast
    // tracepoint site in the last group leaves no breakpoints behind from the first.
    for (linespec_sals& group : found.sal_groups) {
        for (sal_record& position : group.sals) {
            resolve_sal_address(position);
            if (request.type == bp_fast_tracepoint)
                check_fast_tracepoint_site(position, request.arch);
        }
    }

    // Keywords are scanned in the scope of the first position. Both front() calls rely on
    // create_breakpoint having removed empty groups and returned if none was left.
    const core_addr pc = found.sal_groups.front().sals.front().pc;
    breakpoint_keywords keywords = given_keywords(request);
    if (request.parse_keywords) {
        // In this mode the request's condition and thread are replaced by what the text says. Its
        // extra text is used when the scan leaves nothing over.
        keywords = scan_condition_thread_task(rest, pc);
        if (keywords.rest.empty())
            keywords.rest = request.extra;
    } else if (!skip_spaces(rest).empty()) {
        keywords = add_keywords_after_location(std::move(keywords), rest, pc);
    }

    // Saved before the records are made. If the count goes from 4 to 7, prev_breakpoint_count is
    // set to 4, so the two counters enclose the new numbers 5, 6 and 7.
    const int count_before = breakpoint_count;
    std::vector<breakpoint*> made = request.ops->create_breakpoints_sal(request, keywords, found);
    if (found.sal_groups.size() > 1) {
        report_warning("Multiple breakpoints were set.\nUse the \"delete\" command to delete unwanted breakpoints.");
        prev_breakpoint_count = count_before;
    }
    return made;
}

// A number that no int holds is read as the largest one, but named as it was typed.
int read_restriction(std::string_view& text, std::string_view keyword, bool (*exists)(int))
{
    // Kept because parse_c_integer moves text past the number, and the error message below may
    // have to quote it.
    const std::string_view typed = skip_spaces(text);
    const std::optional<int> number = parse_c_integer(text);
    if (!number)
        throw_formatted_error("Junk after %s keyword.", keyword);
    // These two values may be the result of clamping. "99999999999" is read as 2147483647, so the
    // message quotes the typed word, cut at the first space, instead of the clamped number.
    if (!exists(*number) && (*number == INT_MAX || *number == -INT_MAX))
        throw_formatted_error("Unknown %s %s.", keyword, typed.substr(0, typed.size() - skip_to_space(typed).size()));
    if (!exists(*number))
        throw_formatted_error("Unknown %s %d.", keyword, *number);
    return *number;
}

std::string_view state_remark(const breakpoint* b)
{
    return b->is_enabled() ? "" : b->is_permanent() ? " (permanent)" : " (disabled)";
}

} // namespace

// Moves text past the number on success and leaves it untouched on failure. Base 0 lets the prefix
// choose the base, so "0x10" gives 16.
std::optional<int> parse_c_integer(std::string_view& text)
{
    std::string_view rest = skip_spaces(text);
    const bool negative = consume_prefix(rest, "-");
    if (!negative)
        consume_prefix(rest, "+");
    // A digit must follow the sign directly, so "- 5" and "-+5" are refused.
    if (!is_digit(char_at(rest)))
        return std::nullopt;
    // A magnitude that is too large, or that the parser can't represent, becomes INT_MAX. Negating
    // it can't overflow, and INT_MIN is never returned.
    const auto magnitude =
        static_cast<int>(std::min<ulongest>(parse_unsigned_with_base(rest, 0).value_or(INT_MAX), INT_MAX));
    text = rest;
    return negative ? -magnitude : magnitude;
}

// Reads keywords until the text ends or a word is none of them. The pc supplies the scope for a
// condition. If a thread or task is named twice, the later one stands.
breakpoint_keywords scan_condition_thread_task(std::string_view text, core_addr pc)
{
    breakpoint_keywords keywords;
    while (!(text = skip_spaces(text)).empty()) {
        // Remembered from the start of the word, so that an unknown word is still part of the
        // rest.
        const std::string_view from_word = text;
        const std::string_view word = take_while(text, [](char c) { return !is_space(c); });
        take_front(text, 1);
        // The typed word may be any shortening of the keyword. The order of the tests settles
        // ties: "t" means thread, and task needs at least "ta".
        const auto abbreviates = [&](std::string_view keyword) { return keyword.starts_with(word); };

        if (abbreviates("if")) {
            const std::string_view start = text;
            // The expression is parsed here just to find its end, and the result is dropped. With
            // "x > 1 thread 2", the parser leaves "thread 2", so the first 6 of 14 characters
            // remain and are trimmed to "x > 1". parse_location_condition later parses that text
            // for each location.
            parse_expression_at(text, pc, block_for_pc(pc), false);
            keywords.condition = remove_trailing_whitespace(start.substr(0, start.size() - text.size()));
        } else if (abbreviates("thread")) {
            keywords.thread = read_restriction(text, "thread", valid_thread_id);
        } else if (abbreviates("task")) {
            keywords.task = read_restriction(text, "task", valid_task_id);
        } else {
            // Not an error yet, since only the breakpoint's type tells whether more text is
            // allowed. The format of a dynamic printf travels this way into extra_string, and
            // accept_extra_text rejects leftovers for other types.
            keywords.rest = from_word;
            break;
        }
    }
    return keywords;
}

kivarch* location_arch_of_sal(const sal_record& position)
{
    // The section is asked first because it is the closer match. Without section and symtab the
    // result is null, and arch_of supplies a default.
    if (position.section)
        return objfile_arch(position.section->objfile);
    return position.symtab ? objfile_arch(position.symtab->objfile) : nullptr;
}

void resolve_sal_address(sal_record& position)
{
    if (!position.symtab)
        return;
    // A pc of 0 stands for a position known just by its line. The prologue is skipped when the
    // user named the line explicitly.
    if (position.pc == 0) {
        const std::optional<core_addr> pc = find_line_pc(position.symtab, position.line);
        if (!pc)
            throw_formatted_error("No line %d in file \"%s\".", position.line, position.symtab->filename);
        position.pc = *pc;
        if (position.explicit_line)
            sal_skip_prologue(position);
    }
    // Comes after the pc is settled, because section_of looks up the block at that pc.
    if (!position.section)
        position.section = section_of(position);
}

bp_location* add_location_to_breakpoint(breakpoint* b, const sal_record& position)
{
    KIV_ASSERT(position.pspace != nullptr);
    kivarch* arch = arch_of(position, b->arch);
    // Computed from position.pc, which is stored unchanged as requested_address. The two differ
    // when the architecture moved the breakpoint.
    const core_addr address = adjust_location_address(arch, position.pc, b);

    // allocate_location lets the breakpoint's own class choose the kind of location. The reference
    // is to the location itself, not to the list's entry.
    bp_location& location = *b->locations.emplace_back(b->allocate_location());
    location.arch = arch;
    location.pspace = position.pspace;
    location.requested_address = position.pc;
    location.address = address;
    location.section = position.section;
    location.probe = position.probe;
    location.line_number = position.line;
    if (position.symtab)
        location.source_file = position.symtab->filename;
    record_function(location, position.explicit_pc || position.explicit_line);
    return &location;
}

void init_raw_breakpoint(breakpoint* b, const sal_record& position)
{
    if (!is_valid_in_every_program_space(b->type))
        b->pspace = position.pspace;
    add_location_to_breakpoint(b, position);
    annotate_breakpoints_changed();
}

void update_permanence(breakpoint* b)
{
    const auto is_trap = [](const bp_location_ref& location) { return bp_loc_is_permanent(*location); };
    // An empty list needs its own test, since all_of is true for it. A single location without a
    // trap is enough to make the breakpoint an ordinary one.
    if (!b->locations.empty() && std::ranges::all_of(b->locations, is_trap)) {
        b->enable_state = bp_enable_state::permanent;
        // The program already contains the trap, so the locations count as inserted and none has
        // to be written.
        for (const bp_location_ref& location : b->locations)
            location->inserted = true;
    } else if (b->is_permanent()) {
        // A breakpoint that was permanent and no longer qualifies becomes enabled. A disabled one
        // keeps its state.
        b->enable_state = bp_enable_state::enabled;
    }
}

// Settles what the keyword scan left over: a dynamic printf must have it and builds its command
// list from it, while for other types it is an error.
void accept_extra_text(breakpoint* b)
{
    if (b->type == bp_dprintf) {
        if (b->extra_string.empty())
            throw_formatted_error("Format string required");
        update_dprintf_command_list(b);
    } else if (!b->extra_string.empty()) {
        throw_formatted_error("Garbage '%s' at end of command", b->extra_string);
    }
}

// Counts by location, as one breakpoint may need several resources. Disabled breakpoints use none.
int hardware_breakpoints_in_use()
{
    int count = 0;
    for (const breakpoint* b : breakpoint_chain())
        if (b->type == bp_hardware_breakpoint && b->is_enabled())
            for (const bp_location_ref& location : b->locations)
                count += b->resources_needed(*location);
    return count;
}

void require_hardware_breakpoint()
{
    // The new breakpoint is not in the chain yet, hence the + 1: with 2 in use the target is asked
    // about 3. Zero means no support at all, a negative answer means too many.
    const int answer =
        current_target.to_can_use_hw_breakpoint(bp_hardware_breakpoint, hardware_breakpoints_in_use() + 1, 0);
    if (answer == 0)
        throw_formatted_error("No hardware breakpoint support in the target.");
    if (answer < 0)
        throw_formatted_error("Hardware breakpoints used exceeds limit.");
}

std::unique_ptr<user_breakpoint> init_breakpoint_sal(const breakpoint_request& request,
                                                     const breakpoint_keywords& keywords, const linespec_result& found,
                                                     std::span<const sal_record> positions)
{
    KIV_ASSERT(!positions.empty());
    if (request.type == bp_hardware_breakpoint)
        require_hardware_breakpoint();

    std::unique_ptr<user_breakpoint> b = make_record(request, keywords);
    b->addr_string = found.addr_string;
    b->special_display = found.shows_label;
    for (const sal_record& position : positions) {
        // The note comes before the location is added, and the new record is not in the chain, so
        // a breakpoint never reports itself.
        if (request.from_tty)
            note_other_breakpoints_at(arch_of(position, request.arch), position.pspace, position.pc, position.section,
                                      keywords.thread);
        // The first location also settles the breakpoint's program space, which the later ones
        // must not change.
        if (b->locations.empty())
            init_raw_breakpoint(b.get(), position);
        else
            add_location_to_breakpoint(b.get(), position);
        b->locations.back()->inserted = request.inserted;
        parse_location_condition(*b->locations.back());
    }

    if (b->type == bp_static_tracepoint)
        identify_static_marker(static_cast<tracepoint*>(b.get()), positions.front().pc);
    // Must follow the loop: it judges all locations together and may override the inserted flag
    // that the request set.
    update_permanence(b.get());
    accept_extra_text(b.get());
    // A request without location text gets one made from the first address, so the breakpoint can
    // be set again later. The leading '*' also makes the next test tie it to that address's
    // program space.
    if (b->addr_string.empty())
        b->addr_string = "*" + format_target_address(b->first_location()->arch, b->first_location()->address);
    if (names_an_address(b->addr_string))
        b->pspace = b->first_location()->pspace;
    b->decoded_symbol_state = symbol_state_stamp();
    return b;
}

std::vector<breakpoint*> create_breakpoint(const breakpoint_request& request)
{
    std::string_view text = request.location;
    std::vector<breakpoint*> made;
    if (std::optional<linespec_result> found = decode_new_location(request, text)) {
        // Later code takes the first position of the first group without checking, so empty groups
        // have to go first.
        std::erase_if(found->sal_groups, [](const linespec_sals& group) { return group.sals.empty(); });
        if (found->sal_groups.empty())
            return {};
        made = create_decoded_breakpoints(request, *found, text);
    } else {
        if (request.pending == pending_mode::ask &&
            !query_user_default_no("Make %s pending on future shared library load? ", bptype_description(request.type)))
            return {};
        made.push_back(create_pending_breakpoint(request));
    }
    // Done once, after all the new breakpoints are in the chain and numbered.
    update_locations_of(made, true);
    return made;
}

breakpoint* add_new_breakpoint(bool internal, std::unique_ptr<breakpoint> record, bool update_locations)
{
    // The chain takes ownership here, and from now on b is a plain pointer into it.
    breakpoint* b = append_to_chain(std::move(record));
    if (internal) {
        b->number = take_internal_breakpoint_number();
    } else {
        // The count is raised before the number is taken from it. Numbering must precede the
        // index, the announcement and the observers, which all get the breakpoint as finished.
        set_breakpoint_count(breakpoint_count + 1);
        b->number = breakpoint_count;
        index_user_breakpoint(b);
        announce_breakpoint(b);
    }
    observer_notify_breakpoint_created(b);
    if (update_locations)
        update_locations_of(b, true);
    return b;
}

void announce_breakpoint(const breakpoint* b)
{
    b->print_mention();
    if (!current_uiout->is_mi_like_p())
        filtered_puts("\n");
}

void note_other_breakpoints_at(kivarch* arch, const program_space* pspace, core_addr pc, const objfile_section* section,
                               int thread)
{
    // The section is compared just when overlay debugging is on, since then different overlays can
    // share one address.
    const auto is_here = [&](const bp_location_ref& location) {
        return location->address == pc && location->pspace == pspace &&
               (overlay_debugging == overlay_off || location->section == section);
    };
    const auto counts = [](const breakpoint* b) {
        return b->is_user_breakpoint() && !is_watchpoint(b) && !is_catchpoint(b);
    };
    std::vector<const breakpoint*> others;
    for (const bp_location_ref& location : locations_of_breakpoints_at(pc))
        if (is_here(location) && counts(location->owner))
            others.push_back(location->owner);
    // A breakpoint with several matching locations appears several times. Sorting puts these
    // entries side by side, which unique needs to drop them, and gives the order in which they are
    // printed.
    std::ranges::sort(others, comes_earlier_in_chain);
    others.erase(std::ranges::unique(others).begin(), others.end());
    if (others.empty())
        return;

    filtered_puts(others.size() == 1 ? "Note: breakpoint " : "Note: breakpoints ");
    std::size_t remaining = others.size();
    // For breakpoints 2, 5 and 7, remaining is 2, 1 and 0 in turn, which prints "2, 5 and 7 also
    // set at pc". "(all threads)" appears just when the new breakpoint is limited to a thread and
    // the old one is not.
    for (const breakpoint* b : others) {
        --remaining;
        filtered_printf("%d", b->number);
        if (b->thread != -1)
            filtered_printf(" (thread %d)", b->thread);
        else if (thread != -1)
            filtered_puts(" (all threads)");
        filtered_printf("%s%s ", state_remark(b), remaining > 1 ? "," : remaining == 1 ? " and" : "");
    }
    filtered_printf("also set at pc %s.\n", format_target_address(arch, pc));
}

} // namespace kiv
