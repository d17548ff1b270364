// A private target, never pushed, that serves memory from one object file at its link-time addresses.
#pragma once

#include "ruk/types.h"

namespace kiv {

struct target_vector;

// target_close releases the target and the file.
target_vector* target_ruk_reopen(ruk_file_ptr file);

} // namespace kiv
