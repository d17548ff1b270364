// What the files of the remote target share: the requests of one part used by another, and the target's slots.
#pragma once

#include "remote/packet_config.h"
#include "remote/protocol.h"
#include "target/target_vector.h"

#include <string>
#include <string_view>

namespace kiv {

struct inferior;
struct kivarch;
struct target_desc;
struct regcache;

extern target_vector remote_ops, extended_remote_ops;

// Sends and receives: the reply's length, or -1 when none came. The reply is in `remote_state.buf`.
int remote_exchange(std::string_view body);
// As above, for a request that changes the target: no reply at all is the error `failure`.
void remote_exchange_or_fail(std::string_view body, std::string_view failure);
// A request built from the user's text, or from what the stub sent, that would not fit one packet.
void check_packet_fits(std::string_view body);

void select_remote_thread(ptid thread, bool general);
void select_general_process();
ptid remote_current_thread(ptid old);
inferior* remote_add_inferior(bool fake_pid, int pid, int attached);
void add_current_inferior_and_thread();
void remote_get_offsets();
// A thread that the stub names; IN_STOP_REPLY when it names it in the stop that the debugger is taking.
void remote_notice_new_inferior(ptid thread, bool running, bool in_stop_reply);
void remote_update_thread_list();

// Registers.
void remote_fetch_registers(target_vector*, regcache* cache, int regno);
void remote_store_registers(target_vector*, regcache* cache, int regno);
void remote_prepare_to_store(regcache* cache);
int send_g_packet();
// An architecture may tell descriptions apart by the size of the "g" reply; none here does.
void register_remote_g_packet_guess(kivarch* arch, int bytes, const target_desc* description);
bool have_g_packet_guesses(const kivarch* arch);
const target_desc* remote_read_description(target_vector*);

// Memory and objects.
longest remote_xfer_partial(target_vector* target, const transfer_request& request);
int remote_xfer_memory(core_addr address, std::span<byte> buffer, bool write, target_vector*);
void remote_rcmd(std::string_view command, ui_file& output);
int remote_verify_memory(target_vector*, std::span<const byte> data, core_addr address);
void send_permissions();
void serve_symbol_lookups();
void register_memory_commands();
void fill_object_slots(target_vector& ops);
// Markers, thread blocks, thread-local storage, the agent and the permissions.
void fill_query_slots(target_vector& ops);

// Run control.
void remote_resume(target_vector*, ptid thread, bool step, kiv_signal signal);
ptid remote_wait(target_vector*, ptid thread, wait_status_record& status, int options);
void remote_stop(ptid thread);
void remote_pass_signals(std::span<const bool> by_signal);
void remote_program_signals(std::span<const bool> by_signal);
void forget_signal_packets();
bool remote_thread_alive(target_vector*, ptid thread);
void remote_find_new_threads(target_vector*);
std::string remote_pid_to_str(target_vector*, ptid thread);
std::string remote_extra_thread_info(thread_record* thread);
int remote_core_of_thread(target_vector*, ptid thread);
bool remote_stopped_by_watchpoint();
std::optional<core_addr> remote_stopped_data_address(target_vector*);

// Trace experiments.
void select_remote_traceframe();
// Sends and reads the reply as the trace requests do: the stub's output and relocation requests are served, and an
// "E" reply is an error.
const std::string& trace_exchange(std::string_view body);
void fill_trace_slots(target_vector& ops);
// At connection: a trace run that the stub already has, with its variables and tracepoints.
void adopt_target_trace_state();

// Breakpoints and watchpoints.
void fill_breakpoint_slots(target_vector& ops);

// Host file I/O, asked for by the stub.
void fileio_reset();
void fileio_handle_request(std::string_view request, bool interrupted);
void fileio_register_settings();

int remote_hardware_watchpoint_limit();
int remote_hardware_watchpoint_length_limit();
int remote_hardware_breakpoint_limit();

} // namespace kiv
