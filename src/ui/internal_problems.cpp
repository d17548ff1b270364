// What happens when the debugger finds a fault in itself.
#include "ui/internal_problems.h"

#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/file_replacement.h"
#include "utility/process.h"

#include <cstdlib>
#include <unistd.h>

namespace kiv {

// Separate objects, so that errors and warnings can have different policies on quitting and on
// core files. The policies are read anew at each report.
internal_problem_kind internal_error_kind{"internal-error"};
internal_problem_kind internal_warning_kind{"internal-warning"};

namespace {

using policy = internal_problem_policy;

// One during an ordinary report, and more only when reporting has itself run into a problem.
int reports_in_progress = 0;

// Each level relies on less of the debugger than the one before. Giving up the files being written relies on
// nothing but the system, and every way out does it: neither an abort nor a quick exit runs anything else.
[[noreturn]] void give_up_on_recursion()
{
    constexpr std::string_view message = "Recursive internal problem.\n";
    // Two means that the first report failed, and the error stream is still tried. From three on
    // that stream is suspect as well, so the message goes straight to the descriptor.
    if (reports_in_progress == 2) {
        std_err_stream->write(message);
        abandon_writes_in_progress();
        std::abort();
    }
    const bool written = write(STDERR_FILENO, message.data(), message.size()) == std::ssize(message);
    abandon_writes_in_progress();
    if (!written)
        std::abort();
    std::_Exit(1);
}

void report_internal_problem(const internal_problem_kind& kind, std::string_view file, int line,
                             std::string_view message)
{
    // Restored on every way out, an exception included, so that a later problem is not mistaken
    // for a recursive one.
    scoped_restore count_report(reports_in_progress, reports_in_progress + 1);
    if (reports_in_progress > 1)
        give_up_on_recursion();

    reclaim_terminal();
    filtered_begin_line();
    // The file name loses its extension: "ui/query.cpp" is shown as "ui/query". Without a dot, the
    // whole name stays.
    const std::string report = string_printf("%s:%d: %s: %s\nA problem internal to KIV has been detected,\n"
                                             "further debugging may prove unreliable.",
                                             file.substr(0, file.rfind('.')), line, kind.name, message);

    // A policy of asking counts as yes until the question is answered. With confirmation turned
    // off it is never put, and the session ends after the report.
    bool quits = kind.quit != policy::no;
    if (kind.quit == policy::ask && confirm_operations)
        quits = query_user("%s\nQuit this debugging session? ", report);
    else
        std_err_stream->write(report + "\n");

    const bool dumps_core = kind.core_file == policy::ask ? query_user("%s\nCreate a core file of KIV? ", report)
                                                          : kind.core_file == policy::yes;
    if (!quits)
        return;
    // Abort need not flush the C streams, so what they hold is written out first.
    std::fflush(nullptr);
    if (dumps_core) {
        abandon_writes_in_progress();
        std::abort();
    }
    exit_with_hook(1);
}

} // namespace

void report_internal_error(const char* file, int line, std::string_view message)
{
    report_internal_problem(internal_error_kind, file, line, message);
    // Reached when the session goes on: the operation that failed cannot, so control leaves by an
    // exception and never returns to the caller.
    throw_reason(exception_reason::error);
}

void report_internal_warning(const char* file, int line, std::string_view message)
{
    // Unlike an error, a warning returns to the code that raised it, unless the session ends.
    report_internal_problem(internal_warning_kind, file, line, message);
}

void report_failed_assertion(const char* file, int line, const char* function, const char* condition)
{
    report_internal_error(file, line, string_printf("%s: Assertion `%s' failed.", function, condition));
}

void report_out_of_memory(std::int64_t requested_size)
{
    // The size is named only if it is positive; zero or less gets the general message.
    if (requested_size > 0)
        KIV_INTERNAL_ERROR("virtual memory exhausted: can't allocate %ld bytes.", requested_size);
    KIV_INTERNAL_ERROR("virtual memory exhausted.");
}

} // namespace kiv
