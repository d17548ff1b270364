// The table of breakpoints, for the console and for the machine interface alike.
#include "arch/kivarch.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/commands.h"
#include "breakpoint/module.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/tracepoints.h"
#include "breakpoint/watchpoint.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/input.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "expr/print_commands.h"
#include "frame/function_lookup.h"
#include "lang/demangle_settings.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "symtab/source_path.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "trace/tracepoint.h"
#include "ui/annotate.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "value/print_address.h"
#include "value/print_settings.h"

#include <algorithm>

namespace kiv {

namespace {

// The numbers under which annotations announce the parts of a row.
enum row_field {
    // The values follow from the order, 0 here up to 10 for pass_count_field. Inserting or moving
    // a name would change the numbers that annotate_field sends.
    number_field,
    type_field,
    disposition_field,
    enabled_field,
    address_field,
    what_field,
    frame_field,
    condition_field,
    count_field,
    script_field,
    pass_count_field,
};

// One disabled location gets a row of its own too, since that is the only place to show it.
bool shows_locations_apart(const breakpoint* b)
{
    // A breakpoint with one enabled location fits in its own row. With two, or with a single
    // disabled one, the main row shows a marker and the locations follow as rows. Several methods
    // ask this, so they agree on which form is in use.
    return !b->has_row_printer() && !is_watchpoint(b) && !b->locations.empty() &&
           (b->locations.size() > 1 || !b->first_location()->enabled);
}

// Prints breakpoints one at a time. Each gets a main row, whose address and place depend on its
// kind, then the detail lines, then rows for its locations if they are shown apart. One printer
// serves a whole listing, since last_location carries over from row to row and is read by the
// caller at the end.
class breakpoint_printer {
public:
    // With `internals` set, the inferiors of a location are always listed, even when there is just
    // one.
    breakpoint_printer(ui_out& out, bool internals) : out_(out), internals_(internals) {}

    // From its third version on, the machine interface keeps the rows of the locations in a list inside the
    // breakpoint's tuple: before that they followed it as tuples without names, which is not a valid record.
    void print_one_breakpoint(const breakpoint* b)
    {
        // The tuple closes at the end of the inner block. So from version 3 on the location rows
        // lie within it, and before that they come after it.
        const bool nested = out_.version() >= 3;
        {
            const ui_out_tuple row(out_, "bkpt");
            print_breakpoint_row(b);
            // The test keeps an empty "locations" list from being written. The older form needs no
            // such test, since print_location_rows makes it itself.
            if (nested && shows_locations_apart(b)) {
                const ui_out_list rows(out_, "locations");
                print_location_rows(b);
            }
        }
        if (!nested)
            print_location_rows(b);
    }

    // The first location of the last breakpoint that had one.
    const bp_location* last_location = nullptr;

private:
    void print_breakpoint_row(const breakpoint* b)
    {
        annotate_record();
        annotate_field(number_field);
        out_.field_int("number", b->number);
        annotate_field(type_field);
        out_.field_string("type", bptype_description(b->type));
        annotate_field(disposition_field);
        out_.field_string("disp", disposition_word(b->disposition));
        annotate_field(enabled_field);
        out_.field_fmt("enabled", "%c", b->is_enabled() ? 'y' : 'n');
        out_.spaces(2);

        // The order matters: a breakpoint with its own row printer uses that even if it is a
        // watchpoint. The last case also takes breakpoints without any location, which appear as
        // pending.
        if (b->has_row_printer())
            b->print_one(out_, last_location);
        else if (is_watchpoint(b))
            print_watched_expression(static_cast<const watchpoint*>(b));
        else if (shows_locations_apart(b))
            print_multiple_marker(b);
        else
            print_address_and_place(b, b->first_location());
        // Only a row that stands for its location names the inferiors. If the locations have rows
        // of their own, each of those names them instead.
        if (!b->locations.empty() && !shows_locations_apart(b))
            print_inferiors(b, *b->first_location());

        // A thread of -1 and a task of 0 mean no restriction. If both are set, only the thread is
        // shown.
        if (b->thread != -1)
            print_number(" thread ", "thread", b->thread, "");
        else if (b->task != 0)
            print_number(" task ", "task", b->task, "");
        out_.text("\n");
        print_details(b);
    }

    void print_location_rows(const breakpoint* b)
    {
        // Numbers count from 1 in the order of the list, so the second location of breakpoint 3 is
        // "3.2". The call does nothing for a breakpoint whose locations are not shown apart.
        for (std::size_t i = 0; shows_locations_apart(b) && i < b->locations.size(); ++i) {
            const ui_out_tuple row(out_);
            print_location_row(b, *b->locations[i], i + 1);
        }
    }

    void print_location_row(const breakpoint* b, const bp_location& location, std::size_t number)
    {
        annotate_record();
        annotate_field(number_field);
        out_.field_string("number", string_printf("%d.%d", b->number, number));
        annotate_field(type_field);
        // Kind and disposition belong to the whole breakpoint. The fields are skipped, not left
        // out, so that the later ones stay in their columns.
        out_.field_skip("type");
        annotate_field(disposition_field);
        out_.field_skip("disp");
        annotate_field(enabled_field);
        out_.field_string("enabled", location.enabled ? "y" : "n");
        out_.spaces(2);

        print_address_and_place(b, &location);
        print_inferiors(b, location);
        out_.text("\n");
        // The frame is a property of the breakpoint, so the same line appears under each of its
        // location rows.
        if (frame_id_p(b->frame_id)) {
            annotate_field(frame_field);
            out_.text("\tstop only in stack frame at ");
            out_.field_address(b->arch, "frame", b->frame_id.stack_addr);
            out_.text("\n");
        }
    }

    // ---- The Address and What columns

    void print_watched_expression(const watchpoint* w)
    {
        // The address column exists only while addresses are shown. It must then be filled or
        // skipped in every row, or the expression would land in the wrong column.
        if (user_print_settings.addresses)
            out_.field_skip("addr");
        annotate_field(what_field);
        out_.field_string("what", w->exp_string);
    }

    void print_multiple_marker(const breakpoint* b)
    {
        if (user_print_settings.addresses) {
            annotate_field(address_field);
            out_.field_string("addr", "<MULTIPLE>");
        }
        // The What column is announced but gets no field, since the rows below give the places.
        annotate_field(what_field);
        last_location = b->first_location();
    }

    void print_address_and_place(const breakpoint* b, const bp_location* location)
    {
        // A location whose library is not loaded is treated as missing: the row says "<PENDING>"
        // and gives the location text in place of a source position.
        if (location && location->shlib_disabled)
            location = nullptr;
        if (user_print_settings.addresses) {
            annotate_field(address_field);
            if (!b->range_end_string.empty())
                out_.field_skip("addr"); // a range gets a line of its own
            else if (location)
                out_.field_address(location->arch, "addr", location->address);
            else
                out_.field_string("addr", "<PENDING>");
        }
        annotate_field(what_field);
        print_breakpoint_location(b, location);
        // This is the first location even when a later one is being printed. After rows 3.1 at
        // 0x400 and 3.2 at 0x500, the default address is 0x400.
        if (!b->locations.empty())
            last_location = b->first_location();
    }

    void print_breakpoint_location(const breakpoint* b, const bp_location* location)
    {
        // Symbols are looked up below in the current program space, which therefore has to be the
        // location's. The caller's is restored on return.
        const scoped_restore_current_program_space keep_program_space;
        if (location)
            set_current_program_space(location->pspace);

        // The first case that fits wins. The field's name changes with the case: "what" for a
        // special display, "pending" without a location, source fields where the file is known,
        // and "at" for a bare symbolic address.
        if (b->special_display) {
            out_.field_string("what", b->addr_string);
        } else if (!location) {
            out_.field_string("pending", b->addr_string);
        } else if (!location->source_file.empty()) {
            print_source_position(*location);
        } else {
            mem_file text;
            print_symbolic_address(location->arch, location->address, text, demangle, "");
            out_.field_stream("at", text);
        }

        // Each location names its evaluator only when they differ within the breakpoint. If they
        // agree, print_condition says it once for all.
        if (location && is_breakpoint(b) && bp_condition_evaluator(b) == "host or target") {
            out_.text(" (");
            out_.field_string("evaluated-by", bp_location_condition_evaluator(*location));
            out_.text(")");
        }
    }

    void print_source_position(const bp_location& location)
    {
        // Inside a known function the text reads "in main at a.c:12"; otherwise only "a.c:12" is
        // given.
        if (const symbol* function = find_pc_sect_function(location.address, location.section)) {
            out_.text("in ");
            out_.field_string("func", function->print_name());
            out_.text(" ");
            out_.wrap_hint(indent_of_what_column());
            out_.text("at ");
        }
        out_.field_string("file", location.source_file);
        out_.text(":");
        // Only the machine interface gets the full path, and the field is left out if no symbol
        // table or no path is found.
        if (symtab* table = out_.is_mi_like_p() ? find_pc_line(location.address, false).symtab : nullptr)
            if (const char* fullname = symtab_to_fullname(table))
                out_.field_string("fullname", fullname);
        out_.field_int("line", location.line_number);
    }

    // Gives the blanks that bring a wrapped line under the What column. Each column before it
    // counts its width plus one separating space: widths 7, 14, 4, 3 and 10 give 43, or 32 when
    // the address column is absent.
    std::string indent_of_what_column() const
    {
        std::size_t width = 0;
        for (int i = 1; const ui_out_column* column = out_.query_field(i); ++i) {
            if (column->name == "what")
                break;
            width += column->width + 1;
        }
        return std::string(width, ' ');
    }

    void print_inferiors(const breakpoint* b, const bp_location& location)
    {
        // Inferiors are worth naming only if there is more than one inferior or program space.
        // Catchpoints are exempt, and so are targets where a breakpoint holds for all inferiors.
        const bool matters = (number_of_program_spaces() > 1 || number_of_inferiors() > 1) && !is_catchpoint(b) &&
                             !kivarch_has_global_breakpoints(target_kivarch);
        if (!internals_ && !matters)
            return;
        // The exchange returns the old separator and leaves a comma for the next round, so two
        // matches print " inf 1, 2" and no match prints nothing.
        std::string_view separator = " inf ";
        for (const inferior& each : inferior_list)
            if (each.pspace == location.pspace)
                out_.text(string_printf("%s%d", std::exchange(separator, ", "), each.number));
    }

    // ---- The lines under a row

    void print_number(std::string_view before, std::string_view name, int number, std::string_view after)
    {
        // The number goes out as a field of its own, apart from the words around it, so that the
        // output object can treat data and wording differently.
        out_.text(before);
        out_.field_int(name, number);
        out_.text(after);
    }

    void print_details(const breakpoint* b)
    {
        // The cast is valid only after is_tracepoint has answered; null marks every other kind,
        // and the two trace lines test for it.
        const auto* trace = is_tracepoint(b) ? static_cast<const tracepoint*>(b) : nullptr;
        b->print_one_detail(out_);
        print_condition(b);
        if (b->thread != -1 && !out_.is_mi_like_p()) // the row has given the field already
            print_number("\tstop only in thread ", "thread", b->thread, "\n");
        print_counts(b);
        if (trace && trace->traceframe_usage != 0)
            print_number("\ttrace buffer usage ", "traceframe-usage", static_cast<int>(trace->traceframe_usage),
                         " bytes\n");
        print_commands(b);
        if (trace && trace->pass_count != 0) {
            annotate_field(pass_count_field);
            print_number("\tpass count ", "pass", trace->pass_count, " \n");
        }

        // A watchpoint's origin is its expression, not a location text. The console never gets
        // this field, since its row has shown the place already.
        const std::string& origin = is_watchpoint(b) ? static_cast<const watchpoint*>(b)->exp_string : b->addr_string;
        if (out_.is_mi_like_p() && !origin.empty())
            out_.field_string("original-location", origin);
    }

    void print_condition(const breakpoint* b)
    {
        if (b->cond_string.empty())
            return;
        annotate_field(condition_field);
        out_.text(is_tracepoint(b) ? "\ttrace only if " : "\tstop only if ");
        out_.field_string("cond", b->cond_string);
        // This evaluator covers the breakpoint as a whole and appears only while conditions are
        // set to be evaluated by the target, for example as " (target evals)".
        if (is_breakpoint(b) && condition_evaluation_is_target()) {
            out_.text(" (");
            out_.field_string("evaluated-by", bp_condition_evaluator(b));
            out_.text(" evals)");
        }
        out_.text("\n");
    }

    void print_counts(const breakpoint* b)
    {
        // The console says nothing about a breakpoint that was never hit, but the machine
        // interface always gets "times", even when it is 0.
        if (b->hit_count != 0 || out_.is_mi_like_p()) {
            out_.text(is_catchpoint(b) ? "\tcatchpoint" : is_tracepoint(b) ? "\ttracepoint" : "\tbreakpoint");
            print_number(" already hit ", "times", b->hit_count, b->hit_count == 1 ? " time\n" : " times\n");
        }
        if (b->ignore_count != 0) {
            annotate_field(count_field);
            print_number("\tignore next ", "ignore", b->ignore_count, " hits\n");
        }
        // A count of 1 prints no line. With an ignore count of 2 and an enable count of 3, the
        // lines read "ignore next 2 hits" and "disable after additional 3 hits"; without the
        // ignore count, the second says "next 3".
        if (b->enable_count > 1) {
            annotate_field(count_field);
            out_.text("\tdisable after ");
            print_number(b->ignore_count != 0 ? "additional " : "next ", "enable", b->enable_count, " hits\n");
        }
    }

    void print_commands(const breakpoint* b)
    {
        if (const command_lines* lines = breakpoint_commands(b)) {
            annotate_field(script_field);
            // A list, since its lines have no names, and a tuple holds only named fields.
            const ui_out_list script(out_, "script");
            // A dynamic printf shows its format only when it has no command list, so the two are
            // never printed together.
            print_command_lines(out_, *lines, 4);
        } else if (b->type == bp_dprintf && !b->extra_string.empty()) {
            annotate_field(condition_field);
            out_.text("\t(agent printf) ");
            out_.field_string("printf", b->extra_string);
            out_.text("\n");
        }
    }

    ui_out& out_;
    bool internals_;
};

// Declares the columns in the order in which the rows fill them; the two must change together,
// along with the column count in list_breakpoints. All rows are measured first, because the widths
// have to be fixed before the first one is printed.
void print_table_headers(ui_out& out, std::span<const breakpoint* const> rows)
{
    // 14 is the least width; a longer kind description among the rows widens the column.
    std::size_t type_width = 14;
    int address_bits = 0;
    for (const breakpoint* b : rows) {
        type_width = std::max(type_width, bptype_description(b->type).size());
        // The widest architecture decides for the whole table. Rows without locations add nothing,
        // so a table of pending breakpoints stays at 0 bits and gets the narrow column.
        for (const bp_location_ref& location : b->locations)
            address_bits = std::max(address_bits, kivarch_addr_bit(location->arch));
    }

    const auto column = [&](row_field field, int width, std::string_view name, std::string_view header) {
        // An empty table still declares its columns, but sends no annotations for them.
        if (!rows.empty())
            annotate_field(field);
        out.table_header(width, field == what_field ? ui_align::none : ui_align::left, name, header);
    };
    if (!rows.empty())
        annotate_breakpoints_headers();
    column(number_field, 7, "number", "Num");
    column(type_field, static_cast<int>(type_width), "type", "Type");
    column(disposition_field, 4, "disp", "Disp");
    column(enabled_field, 3, "enabled", "Enb");
    // The widths hold "0x" and the digits: 2 + 8 = 10 for up to 32 bits, 2 + 16 = 18 beyond that.
    if (user_print_settings.addresses)
        column(address_field, address_bits <= 32 ? 10 : 18, "addr", "Address");
    column(what_field, 40, "what", "What");
    out.table_body();
    if (!rows.empty())
        annotate_breakpoints_table();
}

// A family of listings: the breakpoints that it shows, and its words for having none.
struct listing_kind {
    bool (*includes)(const breakpoint*);
    // The plural is used when nothing was asked for by number, the singular when the numbers given
    // match nothing.
    std::string_view plural;
    std::string_view singular;
    // Switches select_rows to the negative numbers as well; `includes` is then not consulted.
    bool internals = false;
};

// Accepting everything does not let internal breakpoints in, since select_rows has tested
// is_user_breakpoint before.
constexpr listing_kind user_listing{[](const breakpoint*) { return true; }, "breakpoints or watchpoints",
                                    "breakpoint or watchpoint"};
constexpr listing_kind maintenance_listing{user_listing.includes, user_listing.plural, user_listing.singular, true};
constexpr listing_kind watchpoint_listing{is_watchpoint, "watchpoints", "watchpoint"};
constexpr listing_kind tracepoint_listing{is_tracepoint, "tracepoints", "tracepoint"};

// Internal numbers are negative, which no list of numbers can express; so that listing takes an expression.
std::vector<const breakpoint*> select_rows(std::string_view args, const listing_kind& kind)
{
    // For example, "-3" selects the internal breakpoint with that number. Without an argument the
    // 0 is never compared, because every breakpoint is taken.
    const longest wanted = kind.internals && !args.empty() ? parse_and_eval_long(args) : 0;
    std::vector<const breakpoint*> rows;
    for (const breakpoint* b : breakpoint_chain())
        if (kind.internals ? args.empty() || b->number == wanted
                           : b->is_user_breakpoint() && kind.includes(b) && number_in_list(args, b->number))
            rows.push_back(b);
    return rows;
}

void list_breakpoints(std::string_view args, const listing_kind& kind)
{
    ui_out& out = *current_uiout;
    // The rows are gathered before the table opens: it needs their count, and an error in the
    // argument is then raised before any output.
    const std::vector<const breakpoint*> rows = select_rows(args, kind);
    breakpoint_printer printer(out, kind.internals);
    {
        // Six columns with addresses, five without, as print_table_headers declares them. The
        // block closes the table before any message is printed.
        const ui_out_table table(out, user_print_settings.addresses ? 6 : 5, static_cast<int>(rows.size()),
                                 "BreakpointTable");
        print_table_headers(out, rows);
        for (const breakpoint* b : rows) {
            // Lets the user interrupt a long listing between two breakpoints.
            check_quit();
            printer.print_one_breakpoint(b);
        }
    }

    // Only a listing that printed a location moves the default address. A command prefixed with
    // "server " leaves it as it was.
    if (rows.empty() && args.empty())
        out.message("No %s.\n", kind.plural);
    else if (rows.empty())
        out.message("No %s matching '%s'.\n", kind.singular, args);
    else if (printer.last_location && !server_command)
        set_next_address(printer.last_location->arch, printer.last_location->address);
    annotate_breakpoints_table_end();
}

// The listing kind is a template argument, so each instance is a plain function with the signature
// that command registration expects.
template <const listing_kind& Kind>
void listing_command(std::string_view args, bool)
{
    list_breakpoints(args, Kind);
    // Kinds are told apart by address, not by content. Every listing but that of watchpoints ends
    // with the default collection, if there is one.
    if (&Kind != &watchpoint_listing && !default_collect.empty()) {
        current_uiout->text("default collect ");
        current_uiout->field_string("default-collect", default_collect);
        current_uiout->text(" \n");
    }
}

std::string listing_help(std::string_view summary)
{
    return string_printf("%s\n"
                         "The \"Type\" column tells the kind of breakpoint, and the \"Disp\" column what\n"
                         "becomes of it once it is hit: \"keep\", \"del\" (deleted) or \"dis\" (disabled).\n"
                         "The \"Address\" and \"What\" columns give its place in the program and the source.\n"
                         "\n"
                         "The convenience variable \"$_\" and the default address for \"x\" are set to\n"
                         "the address of the last breakpoint listed, unless the command is prefixed\n"
                         "with \"server \".\n"
                         "\n"
                         "The convenience variable \"$bpnum\" holds the number of the last breakpoint set.",
                         summary);
}

} // namespace

bool query_breakpoint(ui_out& out, int number)
{
    const breakpoint* b = get_breakpoint(number);
    // The printer is temporary and its last_location is dropped, so a query does not move the
    // default address. An unknown number prints nothing and gives false.
    if (b)
        breakpoint_printer(out, false).print_one_breakpoint(b);
    return b != nullptr;
}

void breakpoints_info(std::string_view args, bool from_tty)
{
    listing_command<user_listing>(args, from_tty);
}

void register_listing_commands()
{
    const std::string help =
        listing_help("Status of specified breakpoints (all user-settable breakpoints if no argument).");
    add_info_command("breakpoints", breakpoints_info, help);
    add_info_alias("b", "breakpoints", true);
    // The compatibility options are read once, here, so they must be set before the commands are
    // registered.
    if (dbx_compat)
        add_top_command("status", command_class::status, breakpoints_info,
                        listing_help("Status of user-settable breakpoints, or breakpoint number NUMBER."));
    if (xdb_compat)
        add_top_command("lb", command_class::breakpoints, breakpoints_info, help);

    // This is the one listing that includes internal breakpoints; it goes in the maintenance list,
    // under the same name as the user's command.
    add_cmd("breakpoints", command_class::internals, listing_command<maintenance_listing>,
            listing_help("Status of all breakpoints, or breakpoint number NUMBER.\n"
                         "The breakpoints that KIV sets for its own purposes are included."),
            maintenanceinfolist);
    add_info_command("watchpoints", listing_command<watchpoint_listing>,
                     "Status of specified watchpoints (all watchpoints if no argument).");
    add_info_command("tracepoints", listing_command<tracepoint_listing>,
                     "Status of specified tracepoints (all tracepoints if no argument).\n"
                     "The convenience variable \"$tpnum\" contains the number of the last tracepoint set.");
    add_info_alias("tp", "tracepoints", true);
}

} // namespace kiv
