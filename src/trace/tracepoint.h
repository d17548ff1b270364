// Trace experiments: the run, its frames and its state variables. The tracepoints themselves are breakpoints.
#pragma once

#include "common/basic_types.h"
#include "target/trace_frame.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct kivarch;
struct tracepoint;
struct ui_file;

enum class trace_stop_reason { unknown, never_run, stop_command, buffer_full, disconnected, pass_count, error };

// Counts and sizes are -1, and times 0, when the target does not say.
struct trace_status {
    bool from_file = false;
    bool running_known = false;
    bool running = false;
    trace_stop_reason stop_reason = trace_stop_reason::unknown;
    int stopping_tracepoint = 0;
    std::optional<std::string> stop_description; // none when the target gave none
    int frames = -1;
    int frames_created = -1;
    int buffer_size = -1;
    int buffer_free = -1;
    bool disconnected = false;
    bool circular = false;
    std::string user_name;
    std::string notes;
    longest start_time = 0;
    longest stop_time = 0;
};

trace_status& current_trace_status();

// The word of a status line: "tstop" and the like.
std::string_view stop_reason_name(trace_stop_reason reason);

// Both raise an error when the run cannot be started; the notes are recorded with the run.
void start_tracing(std::optional<std::string_view> notes);
void stop_tracing(std::optional<std::string_view> notes);

// The status as fields of the machine interface; `on_stop` for the result of a stop.
void trace_status_mi(bool on_stop);

// Settles a running experiment before the target goes away; it may ask the user, and raise an error on a no.
void disconnect_tracing(bool from_tty);

// Selects a trace frame, or the live program with -1: tells the target and drops the cached registers.
void switch_traceframe(int number);

// The debugger's number of the tracepoint of the selected trace frame, or -1; the target's, for a tracepoint that
// the debugger does not know.
int get_tracepoint_number();
// The debugger's tracepoint of the selected trace frame; null when there is none, or the debugger knows none.
tracepoint* selected_trace_frame_tracepoint();

// Selects the present trace frame again at the end of a scope.
class scoped_restore_traceframe {
public:
    scoped_restore_traceframe() : number_(get_traceframe_number()) {}
    scoped_restore_traceframe(const scoped_restore_traceframe&) = delete;
    scoped_restore_traceframe& operator=(const scoped_restore_traceframe&) = delete;
    ~scoped_restore_traceframe() { switch_traceframe(number_); }

private:
    int number_;
};

enum class trace_find_type { number, pc, tracepoint, range, outside };

// Asks the target for a trace frame and makes it the selected one; reports what was found. A search from a terminal
// that finds nothing is an error, and the selection stays.
void select_trace_frame(trace_find_type type, int number, core_addr first, core_addr second, bool from_tty);
// The search for the trace frame of a number, -1 leaving the trace frames.
void select_trace_frame_numbered(longest number, bool from_tty);
// The search for the next frame of a tracepoint, given by the debugger's number for it.
void select_trace_frame_of_tracepoint(longest number, bool from_tty);

// After a new run, or when the target goes: no frame is selected, and nothing is remembered of one.
void forget_trace_frames();
void clear_traceframe_context();

// Reads the document in which a remote target describes what a trace frame holds; none when it does not parse.
std::optional<traceframe_info> parse_traceframe_info_xml(std::string_view document);

// A trace state variable.
struct tsv_s {
    std::string name; // without the "$"
    int number = 0;
    longest initial_value = 0;
    bool value_known = false;
    longest value = 0;
    bool builtin = false;
};

tsv_s* find_trace_state_variable(std::string_view name);
// The record stays valid until the next is made.
tsv_s& create_trace_state_variable(std::string_view name);
std::vector<tsv_s>& all_trace_state_variables();
// The "info tvariables" table.
void list_trace_state_variables();
void save_tsv_commands(ui_file& stream);

// The "default-collect" setting.
extern std::string default_collect;

// Raises an error for a line that is no action of that tracepoint.
void validate_action_line(std::string_view line, tracepoint* t);

struct command_line;
// The step count of the "while-stepping" action of a list, 0 when it has none.
int tracepoint_step_count(const std::vector<command_line>* actions);

// Writes the trace data of the current target to a file, or has the target write it on its own file system.
void save_trace_file(std::string_view file_name, bool target_saves);

struct static_tracepoint_marker {
    kivarch* arch = nullptr;
    core_addr address = 0;
    std::string marker_id;
    std::string extra_data;
};

// A tracepoint as a target that is already tracing describes it. Texts are empty when it gave none.
struct uploaded_tp {
    int number = 0;
    int type = 0; // a bptype
    ulongest address = 0;
    bool enabled = false;
    int step = 0;
    int pass = 0;
    int orig_size = 0;
    std::string cond;
    std::vector<std::string> actions;
    std::vector<std::string> step_actions;
    std::string at_string;
    std::string cond_string;
    std::vector<std::string> cmd_strings;
    int hit_count = 0;
    ulongest traceframe_usage = 0;
};

struct uploaded_tsv {
    std::string name;
    int number = 0;
    longest initial_value = 0;
    bool builtin = false;
};

} // namespace kiv
