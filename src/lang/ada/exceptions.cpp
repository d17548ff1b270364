// Catchpoints on Ada exceptions and failed assertions: code breakpoints on the routines of the run-time system that
// raise them, which filter by the exception's name and report it.
#include "lang/ada/ada_language.h"

#include "arch/kivarch.h"
#include "breakpoint/catchpoint.h"
#include "breakpoint/code_breakpoint.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/creation.h"
#include "breakpoint/mention.h"
#include "breakpoint/stop_chain.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "run/inferior.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/memory.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "utility/text.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/value.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Stops the program where its Ada run-time system raises an exception, leaves one unhandled or
// fails an assertion, and reports which. The two commands parse their arguments and hand them to
// create_catchpoint, which asks choose_support for the routine to break on and installs an
// ada_exception_catchpoint. At a hit, check_status tests the filter parsed for that location;
// print_it reads the exception's name and selects a frame of the user's code. The set of routines
// chosen for an inferior is cached with it and dropped at its exit, so a later run chooses again.
enum class exception_kind { any, unhandled, assertion };

struct exception_support {
    const char* raise_routine;
    const char* unhandled_routine;
    const char* assertion_routine;
    bool name_from_raise_frame; // else "e.full_name" in the routine's own frame
};

// Tried in order by choose_support; the first record whose raise routine has a full symbol wins.
// The cached pointer leads into this table, so the records must keep static storage.
constexpr exception_support support_records[] = {
    {"__kelda_debug_raise_exception", "__kelda_unhandled_exception", "__kelda_debug_raise_assert_failure", false},
    {"__kelda_raise_nodefer_with_msg", "__kelda_unhandled_exception", "system__assertions__raise_assert_failure",
     true},
};

// Compared exactly, in lower case, with the name given to the command. build_filters puts
// `standard.` before a match, so that an entity of the program with the same name is not taken
// instead.
constexpr std::string_view standard_exceptions[] = {"constraint_error", "program_error", "storage_error",
                                                    "tasking_error"};

constexpr int address_field = 4, what_field = 5;

struct inferior_exception_data {
    // Null until choose_support has found a record, and again after forget_support.
    const exception_support* support = nullptr;
};

const data_key<inferior, inferior_exception_data> exception_data_key;

inferior_exception_data& exception_data_of(inferior* inf)
{
    if (inferior_exception_data* data = exception_data_key.get(inf))
        return *data;
    return exception_data_key.emplace(inf);
}

symbol* c_function(std::string_view name)
{
    return lookup_symbol_in_language(name, nullptr, VAR_DOMAIN, language_number::c).sym;
}

// Returns the record that fits the current inferior, or throws. A failed search is not cached, so
// a later call, perhaps once the program has started, searches again.
const exception_support& choose_support()
{
    inferior_exception_data& data = exception_data_of(current_inferior());
    if (data.support)
        return *data.support;
    for (const exception_support& record : support_records) {
        if (symbol* routine = c_function(record.raise_routine)) {
            if (routine->aclass != LOC_BLOCK)
                throw_formatted_error("Symbol \"%s\" is not a function (class = %d)", routine->name,
                                      static_cast<int>(routine->aclass));
            data.support = &record;
            return record;
        }
        // The routine exists but has no debugging information. Expressions such as `e.full_name`
        // need its parameters, so the search ends with an error instead of trying the next record.
        if (lookup_minimal_symbol(record.raise_routine))
            throw_formatted_error("Your Ada runtime appears to be missing some debugging information.\n"
                                  "Cannot insert Ada exception catchpoint in this configuration.");
    }
    // No record fitted; these checks pick the most helpful message. Without a process, a run-time
    // system in a shared library may simply not be loaded yet.
    if (!lookup_minimal_symbol("adainit"))
        throw_formatted_error("Unable to insert catchpoint.  Is this an Ada main program?");
    if (current_inferior()->pid == 0)
        throw_formatted_error("Unable to insert catchpoint. Try to start the program first.");
    throw_formatted_error("Cannot insert Ada exception catchpoints in this configuration.");
}

const char* routine_for(const exception_support& support, exception_kind kind)
{
    switch (kind) {
    case exception_kind::any: return support.raise_routine;
    case exception_kind::unhandled: return support.unhandled_routine;
    case exception_kind::assertion: return support.assertion_routine;
    }
    KIV_INTERNAL_ERROR("unexpected catchpoint kind (%d)", static_cast<int>(kind));
}

// Frames of the run-time system and of finalization code are passed over when a catchpoint reports.
bool is_printable_frame(frame_record* frame)
{
    const sal_record position = find_frame_sal(frame);
    if (!position.symtab || !position.symtab->filename)
        return false;
    std::string_view file = position.symtab->filename;
    if (const std::size_t slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    // The file names of run-time units: one of four letters, a hyphen and an Ada extension.
    // `a-except.adb` is passed over, while `main.adb` and `x-tools.adb` go on to the next test.
    if (file.size() > 2 && std::string_view("agis").find(file[0]) != std::string_view::npos && file[1] == '-'
        && (file.ends_with(".adb") || file.ends_with(".ads")))
        return false;
    symbol* function = get_frame_function(frame);
    if (!function || !function->name)
        return false;
    const std::string_view name = function->name;
    for (std::string_view marker : {"___clean", "___finalizer"}) {
        const std::size_t at = name.rfind(marker);
        if (at == std::string_view::npos)
            continue;
        // What follows the marker must look like part of a name. `pack__run___finalizer.12` leaves
        // `.12` and is hidden; a name that ends with the marker leaves nothing to object to and is
        // hidden too.
        const std::string_view rest = name.substr(at + marker.size());
        bool only_name_characters = true;
        for (char c : rest)
            if (!(c == '.' || c == '$' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                  || (c >= '0' && c <= '9')))
                only_name_characters = false;
        if (only_name_characters)
            return false;
    }
    return true;
}

// Walks outwards from the innermost frame and takes the first printable one. If none qualifies,
// the selection stays as it was.
void select_user_frame()
{
    for (frame_record* frame = get_current_frame(); frame; frame = get_prev_frame(frame))
        if (is_printable_frame(frame)) {
            select_frame(frame);
            return;
        }
}

// Parses the text as Ada, whatever the language of the code around it.
expression_ptr parse_as_ada(std::string_view text, core_addr pc, const block* scope)
{
    // Both restorers act on leaving the scope, also when the parser throws, so a bad expression
    // does not change the user's language or mode.
    const scoped_restore_current_language restore;
    const scoped_restore manual(language_mode, selection_mode::manual);
    language_select(language_number::ada);
    std::string_view rest = text;
    return parse_expression_at(rest, pc, scope, false);
}

// The text, evaluated as Ada in the selected frame.
core_addr evaluate_address(std::string_view text)
{
    // The text may name parameters of the frame's function, so the right frame must be selected
    // before the call. Errors pass to the caller.
    frame_record* frame = get_selected_frame();
    const core_addr pc = get_frame_pc(frame);
    expression_ptr parsed = parse_as_ada(text, pc, block_for_pc(pc));
    return value_as_address(evaluate_expression(*parsed));
}

// Carries a filter on the exception's identity, kept apart from a condition that the user adds.
// There is one parsed filter for each location, because names are resolved in the scope of its
// address.
struct ada_exception_catchpoint final : user_breakpoint {
    ada_exception_catchpoint(kivarch* arch, exception_kind kind, std::string name)
        : user_breakpoint(arch, bp_breakpoint, bkpt_breakpoint_ops), kind(kind), exception_name(std::move(name))
    {
    }

    void re_set() override
    {
        // The base class goes first, as it may replace the locations to which the filters point.
        user_breakpoint::re_set();
        build_filters();
    }

    void build_filters()
    {
        filters.clear();
        if (exception_name.empty())
            return;
        bool standard = false;
        for (std::string_view name : standard_exceptions)
            standard = standard || name == exception_name;
        // Exceptions are told apart by address: the raise routine's parameter `e` is compared, as
        // an integer, with the address of the named exception. For `constraint_error` the text is
        // `long_integer (e) = long_integer (&standard.constraint_error)`.
        const std::string condition =
            standard ? string_printf("long_integer (e) = long_integer (&standard.%s)", exception_name)
                     : string_printf("long_integer (e) = long_integer (&%s)", exception_name);
        for (const bp_location_ref& location : locations) {
            if (location->shlib_disabled)
                continue;
            // The try covers one location, so a failure there warns and leaves the others their
            // filters. The location that failed has none, and should_stop then stops there for
            // every exception.
            try {
                filters.emplace_back(location.get(),
                                     parse_as_ada(condition, location->address, block_for_pc(location->address)));
            } catch (const error_exception& failure) {
                report_warning("failed to reevaluate internal exception condition for catchpoint %d: %s", number,
                               failure.message);
            }
        }
    }

    void check_status(bpstat& stop) override
    {
        stop.stop = should_stop(stop.bp_location_at.get());
    }

    // Answers by the filter of the location that was hit. When there is no name, no filter for the
    // location or an error in evaluation, it stops, since passing over an exception unseen would
    // be worse.
    bool should_stop(const bp_location* location) const
    {
        if (exception_name.empty())
            return true;
        for (const auto& [filtered, filter] : filters) {
            if (filtered != location)
                continue;
            // Evaluation adds temporary values to the chain at each hit; they are freed on every
            // way out, returns included.
            const value_mark mark = value_chain_mark();
            const scope_exit release([&] { value_free_to_mark(mark); });
            try {
                return value_as_long(evaluate_expression(*filter)) != 0;
            } catch (const error_exception& failure) {
                filtered_fputs("Error in testing exception condition:\n", *std_err_stream);
                filtered_fprintf(*std_err_stream, "%s\n", failure.message);
                return true;
            }
        }
        return true;
    }

    // Gives the address of the name's characters, or 0 for a failed assertion, when the raising
    // frame is not found, or after an error, which becomes a warning. It may change the selected
    // frame.
    core_addr exception_name_address() const
    {
        try {
            if (kind == exception_kind::any)
                return evaluate_address("e.full_name");
            if (kind == exception_kind::unhandled) {
                const exception_support& support = choose_support();
                if (!support.name_from_raise_frame)
                    return evaluate_address("e.full_name");
                // The name is read from the raise routine's frame, further out on the stack. The
                // walk starts three frames out from the innermost one and goes on until a function
                // bears that routine's name.
                frame_record* frame = get_current_frame();
                for (int i = 0; i < 3 && frame; ++i)
                    frame = get_prev_frame(frame);
                for (; frame; frame = get_prev_frame(frame)) {
                    symbol* function = get_frame_function(frame);
                    if (function && function->name && std::string_view(function->name) == support.raise_routine) {
                        select_frame(frame);
                        return evaluate_address("id.full_name");
                    }
                }
            }
        } catch (const error_exception& failure) {
            report_warning("failed to get exception name: %s", failure.message);
        }
        return 0;
    }

    print_stop_action print_it(const bpstat&) const override
    {
        ui_out& out = *current_uiout;
        annotate_catchpoint(number);
        if (out.is_mi_like_p())
            print_stop_reason_fields(this, "breakpoint-hit");
        out.text(is_temporary() ? "\nTemporary catchpoint " : "\nCatchpoint ");
        out.field_int("bkptno", number);
        out.text(", ");
        if (kind == exception_kind::assertion) {
            out.text("failed assertion");
        } else {
            // Shown when no name can be read, as in `unhandled exception`.
            std::string name = "exception";
            if (const core_addr address = exception_name_address()) {
                // Zero-filled and one byte longer than the read, so the text is terminated even if
                // the 255 bytes hold no zero. A longer name is cut.
                std::array<byte, 256> buffer{};
                read_memory(address, std::span(buffer).first(255));
                name = reinterpret_cast<const char*>(buffer.data());
            }
            if (kind == exception_kind::unhandled)
                out.text("unhandled ");
            out.field_string("exception-name", name);
        }
        out.text(" at ");
        // Must follow the reading of the name: `e.full_name` is evaluated in the run-time system's
        // frame, and this leaves that frame. The source position shown next is then the user's
        // own.
        select_user_frame();
        return print_src_and_loc;
    }

    std::string what() const
    {
        switch (kind) {
        case exception_kind::any:
            return exception_name.empty() ? "all Ada exceptions"
                                          : string_printf("`%s' Ada exception", exception_name);
        case exception_kind::unhandled: return "unhandled Ada exceptions";
        case exception_kind::assertion: return "failed Ada assertions";
        }
        KIV_INTERNAL_ERROR("unexpected catchpoint type");
    }

    bool has_row_printer() const override { return true; }

    void print_one(ui_out& out, const bp_location*& last_location) const override
    {
        // Null while there is no location; the address column then shows a placeholder and
        // last_location is left alone.
        const bp_location* first = first_location();
        if (user_print_settings.addresses) {
            annotate_field(address_field);
            if (first)
                out.field_address(first->arch, "addr", first->address);
            else
                out.field_string("addr", "<PENDING>");
        }
        annotate_field(what_field);
        if (first)
            last_location = first;
        out.field_string("what", what());
    }

    void print_mention() const override
    {
        ui_out& out = *current_uiout;
        out.text(is_temporary() ? "Temporary catchpoint " : "Catchpoint ");
        out.field_int("bkptno", number);
        out.text(": ");
        out.text(what());
    }

    // Writes a command that the catch functions below can parse, such as `catch exception
    // constraint_error`, so the words here and there must stay in step.
    void print_recreate(ui_file& stream) const override
    {
        // A temporary catchpoint is recreated as one.
        unfiltered_fputs(is_temporary() ? "tcatch" : "catch", stream);
        switch (kind) {
        case exception_kind::any:
            unfiltered_fputs(" exception", stream);
            if (!exception_name.empty())
                unfiltered_fprintf(stream, " %s", exception_name);
            break;
        case exception_kind::unhandled: unfiltered_fputs(" exception unhandled", stream); break;
        case exception_kind::assertion: unfiltered_fputs(" assert", stream); break;
        }
        print_recreate_thread_task(this, stream);
    }

    exception_kind kind;
    std::string exception_name; // empty for every exception
    // Raw pointers to entries of `locations`, so the list must be rebuilt whenever those change.
    std::vector<std::pair<const bp_location*, expression_ptr>> filters;
};

// The keyword must end the text or be followed by a blank: `if x > 0` opens a condition, while
// `iffy_error` can name an exception.
bool starts_with_if(std::string_view text)
{
    return text.starts_with("if") && (text.size() == 2 || text[2] == ' ' || text[2] == '\t');
}

// A throw before add_new_breakpoint leaves nothing behind, since the unique_ptr still owns the
// catchpoint and destroys it.
void create_catchpoint(exception_kind kind, std::string name, std::string_view condition, bool from_tty,
                       bool temporary)
{
    const exception_support& support = choose_support();
    const char* routine = routine_for(support, kind);
    symbol* function = c_function(routine);
    KIV_ASSERT(function != nullptr);
    KIV_ASSERT(function->aclass == LOC_BLOCK);
    const sal_record position = function_start_sal(function, true);

    auto catchpoint = std::make_unique<ada_exception_catchpoint>(get_current_arch(), kind, std::move(name));
    init_ada_exception_catchpoint(catchpoint.get(), position, routine, temporary, from_tty);
    if (!condition.empty())
        set_breakpoint_condition(catchpoint.get(), condition, false);
    // Numbered first, so that a filter that cannot be parsed is reported with the catchpoint's number.
    ada_exception_catchpoint* added = catchpoint.get();
    // Ownership passes on here, so from now on the object is reached through `added`.
    add_new_breakpoint(false, std::move(catchpoint), true);
    added->build_filters();
}

// For `constraint_error if i = 3` the name is `constraint_error`, the text left is `if i = 3` and
// the condition is `i = 3`. Without arguments, every exception is caught.
void catch_exception_command(std::string_view args, bool from_tty, bool temporary)
{
    std::string_view text = skip_spaces(args);
    std::string name;
    if (!text.empty() && !(text.starts_with("if") && (text.size() == 2 || text[2] == ' ' || text[2] == '\t'))) {
        std::size_t end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        name = text.substr(0, end);
        text = skip_spaces(text.substr(end));
    }
    std::string_view condition;
    if (starts_with_if(text)) {
        condition = skip_spaces(text.substr(2));
        if (condition.empty())
            throw_formatted_error("Condition missing after `if' keyword");
    } else if (!text.empty()) {
        throw_formatted_error("Junk at end of expression");
    }
    // This word selects a kind, so it cannot serve as the name of an exception to filter by.
    if (name == "unhandled")
        return create_catchpoint(exception_kind::unhandled, {}, condition, from_tty, temporary);
    create_catchpoint(exception_kind::any, std::move(name), condition, from_tty, temporary);
}

// Takes no name: text other than an `if` clause is refused.
void catch_assert_command(std::string_view args, bool from_tty, bool temporary)
{
    const std::string_view text = skip_spaces(args);
    std::string_view condition;
    if (starts_with_if(text)) {
        condition = skip_spaces(text.substr(2));
        if (condition.empty())
            throw_formatted_error("condition missing after `if' keyword");
    } else if (!text.empty()) {
        throw_formatted_error("Junk at end of arguments.");
    }
    create_catchpoint(exception_kind::assertion, {}, condition, from_tty, temporary);
}

// Called at an inferior's exit, as its next run may use another run-time system. The record is
// static, so nothing is freed.
void forget_support(inferior* inf)
{
    if (inferior_exception_data* data = exception_data_key.get(inf))
        data->support = nullptr;
}

} // namespace

void register_ada_catchpoints()
{
    register_catch_subcommand("exception",
                              "Catch Ada exceptions, when raised.\n"
                              "With an argument, catch only exceptions with the given name.",
                              catch_exception_command);
    register_catch_subcommand("assert",
                              "Catch failed Ada assertions, when raised.\n"
                              "With an argument, catch only exceptions with the given name.",
                              catch_assert_command);
    observer_attach_inferior_exit(forget_support);
}

} // namespace kiv
