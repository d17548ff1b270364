// Tracepoints: their records, the static markers that some are set on, and the commands that make and count them.
#include "breakpoint/tracepoints.h"

#include "arch/kivarch.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/mention.h"
#include "breakpoint/module.h"
#include "cli/arguments.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "frame/function_lookup.h"
#include "run/program_space.h"
#include "symread/probe.h"
#include "symtab/source_path.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/convenience.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace kiv {

// Creates tracepoints from commands or from a target's upload, and finds, counts and prints them.
// Both routes go through create_breakpoint and then set_tracepoint_count, which keeps
// tracepoint_count and the tpnum convenience variable equal. Locations of the form "-m ID" use
// marker_ops, which makes one tracepoint for each matching marker and later resolves it again by
// its index. For other static tracepoints identify_static_marker asks the target which marker lies
// at the address, and follow_static_marker adjusts them when markers move. Lookups walk the
// breakpoint chain afresh, so there is no second list to keep in step.
int tracepoint_count = 0;

namespace {

struct tracepoint_texts {
    std::string_view command, name;
};

const tracepoint_texts& texts_of(const breakpoint* t)
{
    static constexpr tracepoint_texts rows[] = {
        {"trace", "Tracepoint"}, {"ftrace", "Fast tracepoint"}, {"strace", "Static tracepoint"}};
    if (!is_tracepoint(t))
        KIV_INTERNAL_ERROR("unhandled tracepoint type %d", t->type);
    // The type's distance from bp_tracepoint is the row index, so the ordinary, fast and static
    // types must have consecutive values in the order of the rows. The check above keeps other
    // types from indexing outside the table.
    return rows[t->type - bp_tracepoint];
}

// Gives the first match in the order of the breakpoint chain, or null. The result points to the
// tracepoint itself, so it stays usable after the temporary list is gone.
tracepoint* find_tracepoint(function_ref<bool(const tracepoint*)> test)
{
    const std::vector<tracepoint*> all = list_all_tracepoints();
    const auto found = std::ranges::find_if(all, test);
    return found == all.end() ? nullptr : *found;
}

// ---- Static markers

bool is_marker_location(std::string_view text)
{
    // The space is part of the test, so a text such as "-main" is not taken for a marker.
    return text.starts_with("-m") && is_space(char_at(text, 2));
}

// Consumes "-m IDENTIFIER".
std::string_view take_marker_id(std::string_view& text)
{
    // Drops "-m" and the one space that is_marker_location has checked, so callers must pass text
    // of that form. From "-m foo if x" it returns "foo" and leaves " if x" in the caller's view.
    take_front(text, 3);
    text = skip_spaces(text);
    return take_while(text, [](char c) { return !is_space(c); });
}

std::vector<static_tracepoint_marker> markers_named(std::string_view id)
{
    std::vector<static_tracepoint_marker> markers;
    current_target.to_static_markers_by_id(id, markers);
    return markers;
}

std::vector<sal_record> decode_markers(std::string_view& text)
{
    const std::string_view id = take_marker_id(text);
    std::vector<sal_record> positions;
    for (const static_tracepoint_marker& marker : markers_named(id)) {
        positions.push_back(find_pc_line(marker.address, false));
        positions.back().pspace = current_program_space;
        // The line lookup supplies the source position, but the tracepoint belongs on the marker's
        // exact address, so that address replaces whatever pc the lookup gave.
        positions.back().pc = marker.address;
    }
    // Throwing here means that callers get at least one position and need no check for an empty
    // list.
    if (positions.empty())
        throw_formatted_error("No known static tracepoint marker named %s", id);
    return positions;
}

// Each marker with the identifier gets a tracepoint of its own, which remembers which one it was.
class marker_ops final : public breakpoint_kind_ops {
    linespec_result create_sals_from_address(std::string_view& text) const override
    {
        const std::string_view start = text;
        std::vector<sal_record> positions = decode_markers(text);
        // Keeps just the text that was consumed, so that decode_linespec can parse it again. For
        // "-m foo if x > 1", 15 characters less the 9 that remain leave "-m foo".
        return {.addr_string = std::string(start.substr(0, start.size() - text.size())),
                .sal_groups = {{.sals = std::move(positions)}}};
    }

    std::vector<breakpoint*> create_breakpoints_sal(const breakpoint_request& request,
                                                    const breakpoint_keywords& keywords,
                                                    const linespec_result& found) const override
    {
        // The first group is enough, because create_sals_from_address puts all the markers into a
        // single one.
        const std::span<const sal_record> positions = found.sal_groups.front().sals;
        std::vector<breakpoint*> made;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            auto t = init_breakpoint_sal(request, keywords, found, positions.subspan(i, 1));
            // Set before the tracepoint is handed over by the move below. Three markers with one
            // identifier give tracepoints with the indexes 0, 1 and 2, all with the same address
            // string; the index alone tells them apart when they are resolved again.
            static_cast<tracepoint&>(*t).static_marker_index = static_cast<int>(i);
            made.push_back(add_new_breakpoint(request.internal, std::move(t), false));
        }
        return made;
    }

    std::vector<sal_record> decode_linespec(const user_breakpoint& b, std::string_view& text) const override
    {
        const auto& t = static_cast<const tracepoint&>(b);
        const std::vector<sal_record> positions = decode_markers(text);
        // The index counts in the target's current list, so it finds the same marker only while
        // the order is kept. If three markers have become two, the tracepoint with index 2 ends in
        // this error, while 0 and 1 still resolve.
        if (t.static_marker_index >= std::ssize(positions))
            throw_formatted_error("marker %s not found", t.static_marker_id);
        return {positions[t.static_marker_index]};
    }
};

const marker_ops marker_family;

// Called when the old line has no marker but the identifier still exists elsewhere. It reports the
// new place and rewrites the tracepoint's recorded source position to match.
void move_to_marker(tracepoint* t, const static_tracepoint_marker& marker)
{
    t->static_marker_id = marker.marker_id;
    report_warning("marker for static tracepoint %d (%s) not found at previous line number", t->number,
                   t->static_marker_id);
    const sal_record place = find_pc_line(marker.address, false);
    // Without a symbol table there is no file or line to record, so the old location text stays as
    // it was.
    if (!place.symtab)
        return;

    ui_out& out = *current_uiout;
    const symbol* function = find_pc_sect_function(marker.address, nullptr);
    out.text("Now in ");
    if (function) {
        out.field_string("func", function->print_name());
        out.text(" at ");
    }
    out.field_string("file", place.symtab->filename);
    out.text(":");
    if (const char* fullname = out.is_mi_like_p() ? symtab_to_fullname(place.symtab) : nullptr)
        out.field_string("fullname", fullname);
    out.field_int("line", place.line);
    out.text("\n");

    if (bp_location* location = t->first_location()) {
        location->line_number = place.line;
        location->source_file = function ? place.symtab->filename : "";
    }
    t->addr_string = string_printf("%s:%d", place.symtab->filename, place.line);
}

// ---- Commands

void create_tracepoint(std::string_view args, bptype type, const breakpoint_kind_ops& ops, bool from_tty)
{
    const std::vector<breakpoint*> made = create_breakpoint({.arch = get_current_arch(),
                                                             .location = args,
                                                             .parse_keywords = true,
                                                             .type = type,
                                                             .pending = pending_break_mode(),
                                                             .ops = &ops,
                                                             .from_tty = from_tty});
    // One command can make several tracepoints, and the last one becomes the default for later
    // commands. If nothing was made, the previous default stays.
    if (!made.empty())
        set_tracepoint_count(made.back()->number);
}

void trace_command(std::string_view args, bool from_tty)
{
    create_tracepoint(args, bp_tracepoint,
                      probe_location_p(args) ? tracepoint_probe_breakpoint_ops : tracepoint_breakpoint_ops, from_tty);
}

void ftrace_command(std::string_view args, bool from_tty)
{
    create_tracepoint(args, bp_fast_tracepoint, tracepoint_breakpoint_ops, from_tty);
}

void strace_command(std::string_view args, bool from_tty)
{
    create_tracepoint(args, bp_static_tracepoint,
                      is_marker_location(args) ? strace_marker_breakpoint_ops : tracepoint_breakpoint_ops, from_tty);
}

// `text` is where the number came from.
tracepoint* tracepoint_or_complaint(longest number, std::string_view text)
{
    tracepoint* t = find_tracepoint_by_number(number);
    if (number <= 0 && text.empty())
        filtered_puts("Tracepoint argument missing and no previous tracepoint\n");
    else if (number <= 0)
        filtered_printf("bad tracepoint number at or near '%s'\n", text);
    else if (!t)
        unfiltered_printf("No tracepoint number %d.\n", number);
    // The lookup runs before the number is judged, so a tracepoint numbered zero or below could
    // have been found; it is not handed out. Null means that a message has already been printed.
    return number > 0 ? t : nullptr;
}

void set_pass_count(tracepoint* t, int count, bool from_tty)
{
    // Null is accepted so that the lookups can be passed straight in; they have already told the
    // user what was wrong.
    if (!t)
        return;
    t->pass_count = count;
    observer_notify_tracepoint_modified(t->number);
    if (from_tty)
        filtered_printf("Setting tracepoint %d's passcount to %d\n", t->number, count);
}

void passcount_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        throw_formatted_error("passcount command requires an argument (count + optional TP num)");
    const std::int64_t given = leading_int64(take_while(args, is_digit));
    // The count is read as 64 bits and checked before it is narrowed. With a 32-bit int,
    // 3000000000 is refused here instead of turning into a negative count.
    if (!std::in_range<int>(given))
        throw_formatted_error("Value out of range.");
    const int count = static_cast<int>(given);
    args = skip_spaces(args);

    if (equal_ignoring_case(args.substr(0, 3), "all")) {
        if (args.size() > 3)
            throw_formatted_error("Junk at end of arguments.");
        for (tracepoint* t : list_all_tracepoints())
            set_pass_count(t, count, from_tty);
    } else if (args.empty()) {
        // The empty text makes the lookup fall back to tracepoint_count, and also selects the
        // message about a missing argument if that is still zero.
        set_pass_count(get_tracepoint_by_number(args, true), count, from_tty);
    } else {
        // A word that is no number is reported and passed over.
        for (number_range numbers(args, breakpoint_count); !numbers.finished();) {
            check_quit();
            // Taken before next() moves on, so that a complaint can quote the text that the number
            // came from.
            const std::string_view from_word = numbers.rest();
            const longest number = numbers.next();
            // A run end that differs from the number stands for a whole run without tracepoints.
            // It is reported in one message and sets nothing; otherwise the number is looked up by
            // itself.
            if (numbers.run_end() != number)
                unfiltered_printf("No tracepoint numbers %d-%d.\n", number, numbers.run_end());
            else
                set_pass_count(tracepoint_or_complaint(number, from_word), count, from_tty);
        }
    }
}

void adopt_uploaded_actions(tracepoint* t, const uploaded_tp& uploaded)
{
    // Only source lines can become the tracepoint's commands. Actions that came without them are
    // dropped with a warning, and a tracepoint with no actions passes silently.
    if (uploaded.cmd_strings.empty()) {
        if (!uploaded.actions.empty() || !uploaded.step_actions.empty())
            report_warning("Uploaded tracepoint %d actions have no source form, ignoring them", uploaded.number);
        return;
    }
    auto next = uploaded.cmd_strings.begin();
    // Hands out one stored line per call and then an empty optional for the end of input, so the
    // ordinary command reader can parse the upload as if it were typed.
    const auto next_line = [&] { return next == uploaded.cmd_strings.end() ? std::nullopt : std::optional(*next++); };
    if (std::optional<command_lines> lines = read_command_lines_from(next_line, true))
        breakpoint_set_commands(t, std::move(*lines));
}

} // namespace

// Marker tracepoints are recognised by the address of this one object, as in
// identify_static_marker, so a second instance of the class would not be taken for the same kind.
const breakpoint_kind_ops& strace_marker_breakpoint_ops = marker_family;

bool tracepoint::breakpoint_hit(const bp_location&, const address_space*, core_addr, const wait_status_record&)
{
    // A tracepoint does not claim a stop, whatever the location or the event.
    return false;
}

void tracepoint::print_one_detail(ui_out& out) const
{
    if (static_marker_id.empty())
        return;
    out.text("\tmarker id is ");
    out.field_string("static-tracepoint-marker-string-id", static_marker_id);
    out.text("\n");
}

void tracepoint::print_mention() const
{
    if (current_uiout->is_mi_like_p())
        return;
    filtered_printf("%s %d", texts_of(this).name, number);
    mention_position(this);
}

void tracepoint::print_recreate(ui_file& stream) const
{
    unfiltered_fprintf(stream, "%s %s", texts_of(this).command, addr_string);
    // Zero counts as no pass count, so nothing is written for it.
    print_recreate_thread_task(this, stream);
    if (pass_count != 0)
        unfiltered_fprintf(stream, "  passcount %d\n", pass_count);
}

void identify_static_marker(tracepoint* t, core_addr pc)
{
    static_tracepoint_marker marker;
    // The "-m" form already names its marker, so the target is not asked. Parsing works on a view,
    // which leaves addr_string whole for later resolution.
    if (std::string_view text = t->addr_string; &t->ops == &strace_marker_breakpoint_ops) {
        t->static_marker_id = take_marker_id(text);
    } else if (current_target.to_static_marker_at(pc, marker)) {
        t->static_marker_id = marker.marker_id;
    } else {
        report_warning("Couldn't determine the static tracepoint marker to probe");
        return;
    }
    filtered_printf("Probed static tracepoint marker \"%s\"\n", t->static_marker_id);
}

// An edit of the source may have put another marker on the tracepoint's line, or moved its own elsewhere.
void follow_static_marker(tracepoint* t, const sal_record& position)
{
    const bool has_line = position.line != 0 && position.symtab;
    // The line is looked up again because its code may have moved; the given pc serves if there is
    // no line or the line has no address.
    const core_addr pc = has_line ? find_line_pc(position.symtab, position.line).value_or(position.pc) : position.pc;

    if (static_tracepoint_marker marker; current_target.to_static_marker_at(pc, marker)) {
        if (marker.marker_id != t->static_marker_id)
            report_warning("static tracepoint %d changed probed marker from %s to %s", t->number, t->static_marker_id,
                           marker.marker_id);
        // A marker at the address wins over the remembered identifier, even if the two differ; the
        // user is only warned.
        t->static_marker_id = marker.marker_id;
    } else if (has_line && !position.explicit_pc && !t->static_marker_id.empty()) {
        if (const auto markers = markers_named(t->static_marker_id); !markers.empty())
            move_to_marker(t, markers.front());
    }
}

void set_tracepoint_count(int number)
{
    // Both values must change together, so the count should be set through this function and not
    // directly.
    tracepoint_count = number;
    set_internalvar_integer(lookup_internalvar("tpnum"), number);
}

// The result is a snapshot of borrowed pointers: tracepoints made later are not in it, and an
// entry is valid only as long as its tracepoint exists.
std::vector<tracepoint*> list_all_tracepoints()
{
    std::vector<tracepoint*> all;
    for (breakpoint* b : breakpoint_chain())
        if (is_tracepoint(b))
            all.push_back(static_cast<tracepoint*>(b));
    return all;
}

// The wide parameter keeps a large typed number from being cut down before the comparison;
// 4294967297 narrowed to 32 bits would match tracepoint 1.
tracepoint* find_tracepoint_by_number(longest number)
{
    return find_tracepoint([&](const tracepoint* t) { return t->number == number; });
}

tracepoint* find_tracepoint_by_target_number(int number)
{
    return find_tracepoint([&](const tracepoint* t) { return t->number_on_target == number; });
}

int tracepoint_number_on_target(int number)
{
    const tracepoint* t = find_tracepoint_by_number(number);
    // A number that matches no tracepoint here is passed on unchanged.
    return t ? t->number_on_target : number;
}

tracepoint* get_tracepoint_by_number(std::string_view& text, bool optional)
{
    if (text.empty() && !optional)
        error_missing_argument("tracepoint number");
    // Parsing consumes the caller's text, so its start is kept for the message about a bad number.
    const std::string_view start = text;
    return tracepoint_or_complaint(text.empty() ? tracepoint_count : parse_plain_number(text), start);
}

tracepoint* create_tracepoint_from_upload(const uploaded_tp& uploaded)
{
    std::string location = uploaded.at_string;
    if (location.empty()) {
        report_warning("Uploaded tracepoint %d has no source location, using raw address", uploaded.number);
        location = "*" + hex_string_64(uploaded.address);
    }
    if (!uploaded.cond.empty() && uploaded.cond_string.empty())
        report_warning("Uploaded tracepoint %d condition has no source form, ignoring it", uploaded.number);

    // The tracepoint is created as already inserted, since the target that reported it holds it.
    // The plain kind is used for static ones too, because the location is source text or an
    // address here.
    const std::vector<breakpoint*> made = create_breakpoint({.arch = get_current_arch(),
                                                             .location = location,
                                                             .condition = uploaded.cond_string,
                                                             .type = static_cast<bptype>(uploaded.type),
                                                             .pending = pending_break_mode(),
                                                             .ops = &tracepoint_breakpoint_ops,
                                                             .enabled = uploaded.enabled,
                                                             .inserted = true});
    if (made.empty())
        return nullptr;
    // The type came from the upload by a plain cast, so it is checked before the downcast relies
    // on it.
    KIV_ASSERT(is_tracepoint(made.back()));
    auto* t = static_cast<tracepoint*>(made.back());
    set_tracepoint_count(t->number);

    if (uploaded.pass > 0)
        set_pass_count(t, uploaded.pass, false);
    adopt_uploaded_actions(t, uploaded);
    t->hit_count = uploaded.hit_count;
    t->traceframe_usage = uploaded.traceframe_usage;
    return t;
}

void register_tracepoint_commands()
{
    add_location_command("trace", trace_command, "Set a tracepoint at specified line or function.");
    add_top_alias("tp", "trace", command_class::aliases, false);
    for (const std::string_view alias : {"tr", "tra", "trac"})
        add_top_alias(alias, "trace", command_class::aliases, true);
    add_location_command("ftrace", ftrace_command, "Set a fast tracepoint at specified line or function.");
    // Besides ordinary locations this command takes the "-m" form, so it has its own help text and
    // its completer is attached here.
    set_cmd_completer(add_top_command("strace", command_class::breakpoints, strace_command,
                                      "Set a static tracepoint at specified line, function or marker.\n"
                                      "strace [LOCATION] [if CONDITION]\n"
                                      "LOCATION is given as for \"break\", and the marker at that place is probed;\n"
                                      "or it is \"-m MARKER_ID\", for every marker with that identifier.\n"
                                      "CONDITION is a boolean expression."),
                      location_completer);
    add_top_command("passcount", command_class::tracepoints, passcount_command,
                    "Set the passcount for a tracepoint.\n"
                    "The trace will end when the tracepoint has been passed COUNT times.\n"
                    "Usage: passcount COUNT TPNUM, where TPNUM may also be \"all\";\n"
                    "without TPNUM, the last tracepoint set is meant.");
}

} // namespace kiv
