// The breakpoints that the debugger plants for itself, and what run control asks of the breakpoints when a program
// starts, is called into, execs or ends.
#pragma once

#include "breakpoint/kinds.h"
#include "common/basic_types.h"
#include "common/ptid.h"

#include <string_view>

namespace kiv {

struct address_space;
struct breakpoint;
struct frame_id;
struct kivarch;
struct program_space;
struct sal_record;
struct wait_status_record;
struct thread_record;

// Events of the run-time system. These breakpoints have negative numbers and survive changes of the symbols.
breakpoint* make_jit_event_breakpoint(kivarch* arch, core_addr address);
breakpoint* make_solib_event_breakpoint(kivarch* arch, core_addr address);
void delete_jit_event_breakpoints();
void delete_solib_event_breakpoints();
bool stopped_at_library_event(const address_space* aspace, core_addr pc, const wait_status_record& status);

void overlay_events_on();
void overlay_events_off();

// Momentary breakpoints serve one command, in the thread that they are given (any thread, if that one is not in the
// list); a valid frame restricts them to that frame.
breakpoint* set_momentary_breakpoint(kivarch* arch, const sal_record& position, const frame_id& frame, bptype type,
                                     ptid thread);
breakpoint* momentary_breakpoint_at_address(kivarch* arch, core_addr pc, bptype type, ptid thread);
breakpoint* copy_momentary_breakpoint(const breakpoint* original); // null gives null
// A breakpoint that serves one thread moves to the given thread and the current program space, as a fork is followed.
void update_momentary_thread(breakpoint* b, ptid thread);
// The breakpoint waits at another place, in another frame, from now on.
void move_momentary_breakpoint(breakpoint* b, core_addr pc, const frame_id& frame);
// A momentary breakpoint in a signal trampoline can stand for the return of the trampoline's frame, whose place is
// settled only when the handlers inside it have returned: reached, it moves on to where the trampoline resumes.
void wait_for_trampoline_return(breakpoint* b);
bool waits_for_trampoline_return(const breakpoint* b);

// Momentary breakpoints on longjmp, on the exception unwinder and on std::terminate, where the program has them.
void set_longjmp_breakpoints_for_thread(thread_record* thread, const frame_id& frame);
void delete_longjmp_breakpoints(int thread);
void delete_longjmp_at_next_stop(int thread);
breakpoint* set_longjmp_breakpoint_for_call_dummy(); // one of a related ring, or null
void check_call_dummy_longjmp(int thread);
void set_terminate_breakpoint();
void delete_terminate_breakpoint();

// "until LOCATION", and with `anywhere` "advance LOCATION".
void until_location_command(std::string_view args, bool from_tty, bool anywhere);

// Software single-stepping plants up to two bare breakpoints that belong to no `breakpoint`.
void insert_single_step_breakpoint(kivarch* arch, const address_space* aspace, core_addr pc);
void remove_single_step_breakpoints();
void forget_single_step_breakpoints(); // the target has dropped them already
bool single_step_breakpoints_placed();

// Watchpoints sleep while a function of the program is called. After a call that the user made, they take what the
// call left as their old values; a call made while a stop is judged, or within another call, must not hide a change.
void suspend_watchpoints_for_call();
void reenable_watchpoints_after_call(bool take_new_values);

enum class inferior_phase { starting, running, exited, execd };

// Forgets what belonged to the previous process.
void reset_breakpoints_for_new_run(inferior_phase phase);

// Decodes every breakpoint's location again; called whenever the symbols change.
void breakpoint_re_set();
// The same for a process just made: what the symbols alone decide, and they have not changed since, is left as it is.
void breakpoint_re_set_for_new_process();

void update_breakpoints_after_exec();
void forget_program_space_breakpoints(program_space* pspace);

} // namespace kiv
