// A private target, never pushed, that serves memory from one object file at its link-time addresses.
#pragma once

namespace kiv {

struct ruk_file;
struct target_vector;

// The target takes the file over; target_close releases both.
target_vector* target_ruk_reopen(ruk_file* file);

} // namespace kiv
