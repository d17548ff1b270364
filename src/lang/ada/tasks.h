// The tasks of an Ada program.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"
#include "utility/function_ref.h"

#include <string>
#include <string_view>

namespace kiv {

struct inferior;
struct ui_out;

// One task of the runtime's registry.
struct ada_task_info {
    ptid thread = null_ptid;    // null when the program has no execution or the task has ended
    core_addr task_id = 0;      // the address of its control block, which identifies it
    std::string name;           // empty when it has none
    int state = 0;
    int priority = 0;
    core_addr parent = 0;
    core_addr called_task = 0;  // the task whose entry it waits on
    core_addr caller_task = 0;  // the task whose rendezvous it accepts
};

// The number of tasks of the current inferior, its list read again when the program may have changed it.
int ada_build_task_list();
bool valid_task_id(int number);
void iterate_over_live_ada_tasks(function_ref<void(ada_task_info&)> visit);
// 0 for a thread that runs no task; the list is not read again.
int ada_get_task_number(ptid thread);
// 0 for an address that no listed task has.
int get_task_number_from_id(core_addr task_id, inferior* inf);
void ada_task_list_changed(inferior* inf);
// The table that "info tasks" and the machine interface show.
void print_ada_task_info(ui_out& uiout, std::string_view argument, inferior* inf);

} // namespace kiv
