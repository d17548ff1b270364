// What the debugger does when it finds a fault in itself: for each kind of problem, whether it offers to end the
// session and to dump its own core.
#pragma once

namespace kiv {

enum class internal_problem_policy { ask, yes, no };

struct internal_problem_kind {
    const char* name;
    internal_problem_policy quit = internal_problem_policy::ask;
    internal_problem_policy core_file = internal_problem_policy::ask;
};

extern internal_problem_kind internal_error_kind;
extern internal_problem_kind internal_warning_kind;

} // namespace kiv
