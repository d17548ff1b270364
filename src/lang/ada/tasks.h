// The tasks of an Ada program.
#pragma once

#include "common/ptid.h"

namespace kiv {

// 0 for a thread that runs no task.
int ada_get_task_number(ptid thread);
bool valid_task_id(int number);

} // namespace kiv
