// The records that a front end gets without asking: what became of the program, its threads and the breakpoints.
#pragma once

namespace kiv {

class mi_out;
struct thread_record;

// Begins with the inferiors that exist already. A stop is described in `output`, where run control has begun to.
void mi_start_notifications(mi_out& output);

// Has "load" report its progress while a machine interface is current.
void mi_install_load_progress();

void mi_report_selected_thread(const thread_record& thread);

} // namespace kiv
