// Trace runs: starting and stopping them, what the target says of them, and what must happen before the debugger
// leaves a target that traces.
#include "breakpoint/tracepoints.h"
#include "cli/command.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "symread/probe.h"
#include "target/target.h"
#include "trace/module.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_out.h"

#include <algorithm>

namespace kiv {

namespace {

// Starts, stops and describes trace runs. start_tracing checks the tracepoints, sends them to the
// target with the state variables and settings, and only then starts the run; stop_tracing ends it
// and undoes the probe semaphores. Both record the outcome in the single status object of
// current_trace_status, which the status reports and disconnect_tracing have the target refresh
// before reading it. The settings below are passed to the target when they are changed and, except
// for the stop notes, again at each start. A target must be left through disconnect_tracing, which
// asks first and then deselects the trace frame.
struct trace_settings {
    bool disconnected_tracing = false;
    bool circular_trace_buffer = false;
    std::string user;
    // Recorded with a run when tstart is given no notes of its own.
    std::string notes;
    // Recorded when tstop is given no notes of its own.
    std::string stop_notes;
} settings;

// stop_reason_name indexes this by the value of trace_stop_reason, so the order must follow that
// enumeration, and a new reason needs its name at the same position.
constexpr const char* stop_reason_names[] = {"tunknown",      "tnotrun",    "tstop", "tfull",
                                             "tdisconnected", "tpasscount", "terror"};

// Turns an unset setting into no value, so that it is not sent as an empty note. The view refers
// to the caller's string, which must outlive it; the settings do.
std::optional<std::string_view> unless_empty(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

// Fast tracepoints have a permission of their own, and all other types share the general one.
bool may_insert(const tracepoint* t)
{
    return t->type == bp_fast_tracepoint ? may_insert_fast_tracepoints : may_insert_tracepoints;
}

// Applies one member function, set_semaphore or clear_semaphore, to the probe of each location
// that has one. Locations that were not placed on a probe are passed over.
void for_probe_locations(const tracepoint* t, void (probe::*operation)(kivarch*))
{
    for (const bp_location_ref& location : t->locations)
        if (location->probe)
            (location->probe->*operation)(location->arch);
}

// Times are microseconds. A target or a file may say any time, one before the epoch or a stop before the start
// included, so the sign is written once, before the whole seconds.
std::string seconds_text(wide_integer microseconds)
{
    // Dividing a negative number directly would give a negative quotient and a negative remainder,
    // so the sign is taken off first: -1500000 becomes 1 and 500000 and prints as "-1.500000". The
    // six-digit padding matters too, as 2000005 must print as "2.000005".
    const bool negative = microseconds < 0;
    const wide_integer magnitude = negative ? -microseconds : microseconds;
    return string_printf("%s%u.%06u", negative ? "-" : "", static_cast<ulongest>(magnitude / 1000000),
                         static_cast<ulongest>(magnitude % 1000000));
}

// The order of the tests matters: a stop reason says something about the present only once the
// state is known and the run is not going on.
void print_run_state(const trace_status& status)
{
    if (!status.running_known) {
        filtered_printf("Run/stop status is unknown.\n");
        return;
    }
    if (status.running) {
        filtered_printf("Trace is running on the target.\n");
        return;
    }
    switch (status.stop_reason) {
    case trace_stop_reason::never_run: filtered_printf("No trace has been run on the target.\n"); break;
    case trace_stop_reason::stop_command:
        // The description is optional and holds the text given when the run was stopped, so the
        // parentheses are printed only if there is one.
        if (status.stop_description)
            filtered_printf("Trace stopped by a tstop command (%s).\n", *status.stop_description);
        else
            filtered_printf("Trace stopped by a tstop command.\n");
        break;
    case trace_stop_reason::buffer_full: filtered_printf("Trace stopped because the buffer was full.\n"); break;
    case trace_stop_reason::disconnected: filtered_printf("Trace stopped because of disconnection.\n"); break;
    case trace_stop_reason::pass_count:
        filtered_printf("Trace stopped by tracepoint %d.\n", status.stopping_tracepoint);
        break;
    case trace_stop_reason::error:
        if (status.stopping_tracepoint)
            filtered_printf("Trace stopped by an error (%s, tracepoint %d).\n", status.stop_description.value_or(""),
                            status.stopping_tracepoint);
        else
            filtered_printf("Trace stopped by an error (%s).\n", status.stop_description.value_or(""));
        break;
    case trace_stop_reason::unknown: filtered_printf("Trace stopped for an unknown reason.\n"); break;
    // The reason comes from outside the debugger and may have a value without a case here, so its
    // number is shown instead.
    default:
        filtered_printf("Trace stopped for some other reason (%d).\n", static_cast<int>(status.stop_reason));
        break;
    }
}

// Negative counts mean that the target did not give the figure, and the corresponding text is left
// out.
void print_buffer_state(const trace_status& status)
{
    // The two counts differ when frames have been discarded, as in a circular buffer. With 500
    // created and 100 kept, both are shown; when they are equal, or the created count is unknown,
    // the short form is used.
    if (status.frames_created >= 0 && status.frames_created != status.frames)
        filtered_printf("Buffer contains %d trace frames (of %d created total).\n", status.frames,
                        status.frames_created);
    else if (status.frames >= 0)
        filtered_printf("Collected %d trace frames.\n", status.frames);

    if (status.buffer_free >= 0) {
        if (status.buffer_size >= 0) {
            filtered_printf("Trace buffer has %d bytes of %d bytes free", status.buffer_free, status.buffer_size);
            // A buffer of size 0 is reported without a percentage, which would need a division by
            // zero.
            if (status.buffer_size > 0) {
                // Widened before the arithmetic, since used * 100 would leave the range of a
                // 32-bit int at about 21.5 million bytes. With 1000 bytes of which 250 are free,
                // 750 are used and the result is 75%.
                const longest used = longest{status.buffer_size} - status.buffer_free;
                filtered_printf(" (%d%% full)", static_cast<int>(used * 100 / status.buffer_size));
            }
            filtered_printf(".\n");
        } else {
            filtered_printf("Trace buffer has %d bytes free.\n", status.buffer_free);
        }
    }
}

// Has the target refresh the shared status and prints it for a person; trace_status_mi gives the
// same information as fields for a front end.
void trace_status_command(std::string_view, bool)
{
    trace_status& status = current_trace_status();
    // A trace file answers as a target that cannot trace would, but its status was read from the file.
    if (current_target.to_trace_run_status(status) == -1) {
        // Without a file there is no status worth printing, so the command ends here and the
        // tracepoints are not queried either.
        if (!status.from_file) {
            filtered_puts("Trace can not be run on this target.\n");
            return;
        }
        filtered_puts("Using a trace file.\n");
    }
    print_run_state(status);
    print_buffer_state(status);
    filtered_puts(status.disconnected ? "Trace will continue if KIV disconnects.\n"
                                      : "Trace will stop if KIV disconnects.\n");
    if (status.circular)
        filtered_printf("Trace buffer is circular.\n");
    if (!status.user_name.empty())
        filtered_printf("Trace user is %s.\n", status.user_name);
    if (!status.notes.empty())
        filtered_printf("Trace notes: %s.\n", status.notes);
    if (get_traceframe_number() >= 0)
        filtered_printf("Looking at trace frame %d, tracepoint %d.\n", get_traceframe_number(),
                        get_tracepoint_number());
    else
        filtered_printf("Not looking at any trace frame.\n");
    // A time of 0 means that it is not known, which gives the three forms. The stop is printed
    // relative to the start, and the subtraction is done in wide_integer. A start of 2000000 and a
    // stop of 3500000 give "1.500000 secs later"; a stop before the start gives a negative figure.
    if (status.start_time && status.stop_time)
        filtered_printf("Trace started at %s secs, stopped %s secs later.\n", seconds_text(status.start_time),
                        seconds_text(wide_integer{status.stop_time} - status.start_time));
    else if (status.start_time)
        filtered_printf("Trace started at %s secs.\n", seconds_text(status.start_time));
    else if (status.stop_time)
        filtered_printf("Trace stopped at %s secs.\n", seconds_text(status.stop_time));
    // Has the target bring the hit information of each tracepoint up to date. Nothing of it is
    // printed here.
    for (tracepoint* t : list_all_tracepoints())
        current_target.to_tracepoint_hit_status(t, nullptr);
}

// An empty argument is passed on as no notes, not as an empty note, so that start_tracing falls
// back on the trace-notes setting.
void trace_start_command(std::string_view args, bool from_tty)
{
    // Otherwise pressing Enter on an empty line would repeat the command and start another run.
    cancel_command_repeat();
    // Only a typed command is asked about. A script replaces a run that is going on without a
    // question.
    if (current_trace_status().running && from_tty && !query_user("A trace is running already.  Start a new run? "))
        throw_formatted_error("New trace run not started.");
    start_tracing(args.empty() ? std::nullopt : std::optional(args));
}

void trace_stop_command(std::string_view args, bool)
{
    // Goes by the debugger's own record and does not ask the target first. The last status refresh
    // or start decides whether the command is accepted.
    if (!current_trace_status().running)
        throw_formatted_error("Trace is not running.");
    stop_tracing(args.empty() ? std::nullopt : std::optional(args));
}

// Called after the setting has been stored, so it sends the new value, and a change during a run
// reaches the target at once.
void set_disconnected_tracing(bool)
{
    current_target.to_disconnected_tracing(settings.disconnected_tracing);
}

void set_circular_trace_buffer(bool)
{
    current_target.to_circular_trace_buffer(settings.circular_trace_buffer);
}

// The three arguments are user, notes and stop notes, and only the one that changed is given. If
// the target refuses, the setting still keeps its value, and start_tracing offers it again with
// the next run.
void set_trace_user(bool)
{
    if (!current_target.to_trace_notes(settings.user, std::nullopt, std::nullopt))
        report_warning("Target does not support trace notes, user ignored");
}

// Fills the second place of to_trace_notes, the notes of the run.
void set_trace_notes(bool)
{
    if (!current_target.to_trace_notes(std::nullopt, settings.notes, std::nullopt))
        report_warning("Target does not support trace notes, note ignored");
}

// Fills the third place. This is also what stop_tracing sends when no notes are given with the
// command.
void set_trace_stop_notes(bool)
{
    if (!current_target.to_trace_notes(std::nullopt, std::nullopt, settings.stop_notes))
        report_warning("Target does not support trace notes, stop note ignored");
}

} // namespace

// Returns a reference to the one object that is shared by the whole program. Being local to the
// function, it is constructed on the first call, so the order in which files are initialized does
// not matter.
trace_status& current_trace_status()
{
    static trace_status status;
    return status;
}

std::string_view stop_reason_name(trace_stop_reason reason)
{
    // The conversion to an unsigned type turns a negative value into a very large one, so the
    // single comparison below rejects values at both ends.
    const auto index = static_cast<std::size_t>(reason);
    return index < std::size(stop_reason_names) ? stop_reason_names[index] : "tunknown";
}

// Runs in three stages: checks that may refuse without having touched the target, the download of
// everything the run needs, and the start itself. An error in either of the first two leaves the
// debugger's record of whether a run is going on unchanged.
void start_tracing(std::optional<std::string_view> notes)
{
    const std::vector<tracepoint*> tracepoints = list_all_tracepoints();
    if (tracepoints.empty())
        throw_formatted_error("No tracepoints defined, not starting trace");

    // Being enabled and being allowed are counted separately. A disabled tracepoint is still
    // downloaded, and one that may not be inserted is only skipped with a warning.
    bool any_enabled = false, any_downloadable = false;
    for (const tracepoint* t : tracepoints) {
        any_enabled |= t->is_enabled();
        if (may_insert(t))
            any_downloadable = true;
        else
            report_warning("May not insert %stracepoints, skipping tracepoint %d",
                           t->type == bp_fast_tracepoint ? "fast " : "", t->number);
    }
    // Having nothing enabled is acceptable when the target can switch tracepoints on during a run;
    // otherwise the run could collect nothing.
    if (!any_enabled) {
        if (!current_target.to_can_toggle_tracepoints())
            throw_formatted_error("No tracepoints enabled, not starting trace");
        report_warning("No tracepoints enabled");
    }
    if (!any_downloadable)
        throw_formatted_error("No tracepoints that may be downloaded, not starting trace");

    // Comes after all the checks, since from here on the target's state is changed.
    current_target.to_start_trace_setup();
    for (tracepoint* t : tracepoints) {
        // Marks left from an earlier run are cleared for skipped tracepoints as well, which is why
        // this comes before the permission test.
        for (const bp_location_ref& location : t->locations)
            location->inserted = false;
        if (!may_insert(t))
            continue;
        // Stays 0 until all the locations have been sent. If sending one of them throws, the
        // tracepoint does not claim a number on the target.
        t->number_on_target = 0;
        for (const bp_location_ref& location : t->locations) {
            // The marks were cleared just above, so this can only fail if the same location is in
            // the list twice.
            if (location->inserted)
                KIV_INTERNAL_ERROR("%s", "!loc->inserted");
            current_target.to_send_tracepoint(location.get());
            location->inserted = true;
        }
        t->number_on_target = t->number;
        // A probe with a semaphore is active only while the semaphore is raised, so this has to be
        // done before the run starts. stop_tracing lowers it again.
        for_probe_locations(t, &probe::set_semaphore);
    }
    // Tracepoint actions may use the state variables, so these too must be on the target before
    // the run starts.
    for (tsv_s& variable : all_trace_state_variables())
        current_target.to_send_trace_variable(&variable);

    current_target.to_send_readonly_regions();
    // Sent again although the setting hooks already did so, because the target now connected may
    // not be the one that received the change.
    current_target.to_disconnected_tracing(settings.disconnected_tracing);
    current_target.to_circular_trace_buffer(settings.circular_trace_buffer);

    // Notes given with the command take precedence over the setting, which serves only as the
    // default.
    const std::optional<std::string_view> run_notes = notes ? notes : unless_empty(settings.notes);
    const std::optional<std::string_view> user = unless_empty(settings.user);
    // Warns only if there was something to record. A target without notes causes no message for a
    // user who has set none.
    if (!current_target.to_trace_notes(user, run_notes, std::nullopt) && (user || run_notes))
        report_warning("Target does not support trace user/notes, info ignored");

    // The last request to the target. The old frame selection is forgotten only after it has
    // succeeded, and the run is marked as going on last of all.
    current_target.to_start_trace_run();
    forget_trace_frames();
    current_trace_status().running = true;
}

// The target is stopped before the semaphores are cleared, so the probes stay active until
// collection has ended. If the target's stop throws, the status still says running, and the
// command can be tried again.
void stop_tracing(std::optional<std::string_view> notes)
{
    current_target.to_stop_trace_run();
    for (const tracepoint* t : list_all_tracepoints())
        if (may_insert(t))
            for_probe_locations(t, &probe::clear_semaphore);
    // The same precedence as at the start: the notes of the command, then the setting, then none.
    const std::optional<std::string_view> stop_notes = notes ? notes : unless_empty(settings.stop_notes);
    if (!current_target.to_trace_notes(std::nullopt, std::nullopt, stop_notes) && stop_notes)
        report_warning("Target does not support trace notes, note ignored");
    current_trace_status().running = false;
}

// Writes the status as fields for a front end. With on_stop set, the caller is reporting that a
// run ended, so the plain "supported" and "running" fields are left out; "file" is still written
// for a trace file.
void trace_status_mi(bool on_stop)
{
    ui_out& out = *current_uiout;
    trace_status& status = current_trace_status();
    const int known = current_target.to_trace_run_status(status);
    // A trace file also answers -1 but has a status of its own, so only a target without either
    // ends here.
    if (known == -1 && !status.from_file) {
        out.field_string("supported", "0");
        return;
    }
    if (status.from_file)
        out.field_string("supported", "file");
    else if (!on_stop)
        out.field_string("supported", "1");

    // A trace file need not say whether the run was still going when it was saved.
    if (status.running_known) {
        if (status.running) {
            out.field_string("running", "1");
        } else {
            if (!on_stop)
                out.field_string("running", "0");
            // Stays null for reasons without a name in this interface, such as a run that never
            // took place, and the stop fields are then omitted altogether.
            const char* reason = nullptr;
            switch (status.stop_reason) {
            case trace_stop_reason::stop_command: reason = "request"; break;
            case trace_stop_reason::buffer_full: reason = "overflow"; break;
            case trace_stop_reason::disconnected: reason = "disconnection"; break;
            case trace_stop_reason::pass_count: reason = "passcount"; break;
            case trace_stop_reason::error: reason = "error"; break;
            default: break;
            }
            if (reason) {
                out.field_string("stop-reason", reason);
                const bool with_tracepoint = status.stop_reason == trace_stop_reason::pass_count ||
                                             status.stop_reason == trace_stop_reason::error;
                // Only a pass count or an error can be traced to one tracepoint, and -1 means that
                // none was named.
                if (with_tracepoint && status.stopping_tracepoint != -1)
                    out.field_int("stopping-tracepoint", status.stopping_tracepoint);
                if (status.stop_reason == trace_stop_reason::error)
                    out.field_string("error-description", status.stop_description.value_or(""));
            }
        }
    }
    // For these four figures -1 means unknown. The field is omitted, so a front end never sees -1
    // as a count or a size.
    if (status.frames != -1)
        out.field_int("frames", status.frames);
    if (status.frames_created != -1)
        out.field_int("frames-created", status.frames_created);
    if (status.buffer_size != -1)
        out.field_int("buffer-size", status.buffer_size);
    if (status.buffer_free != -1)
        out.field_int("buffer-free", status.buffer_free);
    out.field_int("disconnected", status.disconnected);
    out.field_int("circular", status.circular);
    out.field_string("user-name", status.user_name);
    out.field_string("notes", status.notes);
    // Unlike the figures above, the times are always written, and an unknown one appears as
    // "0.000000".
    out.field_string("start-time", seconds_text(status.start_time));
    out.field_string("stop-time", seconds_text(status.stop_time));
}

// To be called before leaving a target. The questions may throw, and they come before any change
// to the selection, so a refusal leaves the trace frame as it was.
void disconnect_tracing(bool from_tty)
{
    trace_status& status = current_trace_status();
    // A negative answer means that the target cannot trace, so an old record of a running trace
    // must not lead to a question.
    if (current_target.to_trace_run_status(status) < 0)
        status.running = false;
    if (status.running && from_tty) {
        for (const tracepoint* t : list_all_tracepoints()) {
            // Pending means that a tracepoint has no location yet or that one of its locations
            // lies in a shared library that is not loaded. Such locations are resolved by the
            // debugger, which will be gone.
            const bool pending =
                t->locations.empty() || std::ranges::any_of(t->locations, [](const bp_location_ref& location) {
                    return location->shlib_disabled;
                });
            if (pending) {
                report_warning("Pending tracepoints will not be resolved while KIV is disconnected\n");
                // The warning speaks of all of them, so one is enough.
                break;
            }
        }
        // The question follows what the target reports about continuing without the debugger, not
        // the local disconnected-tracing setting, which the target may not have taken up.
        const bool confirmed = status.disconnected
                                   ? query_user("Trace is running and will continue after detach; detach anyway? ")
                                   : query_user("Trace is running but will stop on detach; detach anyway? ");
        if (!confirmed)
            throw_formatted_error("Not confirmed.");
    }
    // Brings the target back from the trace frame to its live state. The switch leaves the source
    // position and its convenience variables alone, so these are cleared by the next call.
    switch_traceframe(-1);
    clear_traceframe_context();
}

// The settings are bound by reference to the fields of the static object above, and each after_set
// hook reads its field from there, not from an argument.
void register_trace_run_commands()
{
    add_top_command("tstart", command_class::tracepoints, trace_start_command,
                    "Start trace data collection.\n"
                    "Usage: tstart [ <notes> ... ]\n"
                    "Any arguments supplied are recorded with the trace as a note and\n"
                    "reported by tstatus (if the target supports trace notes).");
    add_top_command("tstop", command_class::tracepoints, trace_stop_command,
                    "Stop trace data collection.\n"
                    "Usage: tstop [ <notes> ... ]\n"
                    "Any arguments supplied are recorded with the trace as a stop reason and\n"
                    "reported by tstatus (if the target supports trace notes).");
    add_top_command("tstatus", command_class::tracepoints, trace_status_command,
                    "Display the status of the current trace data collection.");

    add_setshow_boolean_cmd(settings.disconnected_tracing,
                            {.name = "disconnected-tracing",
                             .set_doc = "Set whether tracing continues after KIV disconnects.",
                             .show_doc = "Show whether tracing continues after KIV disconnects.",
                             .help_doc = "Use this to continue a tracing run even if KIV disconnects\n"
                                         "or detaches from the target.  You can reconnect later and look at\n"
                                         "trace data collected in the meantime.",
                             .after_set = set_disconnected_tracing});
    add_setshow_boolean_cmd(settings.circular_trace_buffer,
                            {.name = "circular-trace-buffer",
                             .set_doc = "Set target's use of circular trace buffer.",
                             .show_doc = "Show target's use of circular trace buffer.",
                             .help_doc = "Use this to make the trace buffer into a circular buffer,\n"
                                         "which will discard traceframes (oldest first) instead of filling\n"
                                         "up and stopping the trace run.",
                             .after_set = set_circular_trace_buffer});
    add_setshow_string_cmd(settings.user, {.name = "trace-user",
                                           .category = command_class::tracepoints,
                                           .set_doc = "Set the user name to use for current and future trace runs",
                                           .show_doc = "Show the user name to use for current and future trace runs",
                                           .after_set = set_trace_user});
    add_setshow_string_cmd(settings.notes,
                           {.name = "trace-notes",
                            .category = command_class::tracepoints,
                            .set_doc = "Set notes string to use for current and future trace runs",
                            .show_doc = "Show the notes string to use for current and future trace runs",
                            .after_set = set_trace_notes});
    add_setshow_string_cmd(settings.stop_notes, {.name = "trace-stop-notes",
                                                 .category = command_class::tracepoints,
                                                 .set_doc = "Set notes string to use for future tstop commands",
                                                 .show_doc = "Show the notes string to use for future tstop commands",
                                                 .after_set = set_trace_stop_notes});
}

} // namespace kiv
