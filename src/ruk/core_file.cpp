// The questions that can be put to a core file of any format.
#include "ruk/core_file.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/target.h"
#include "utility/file_name.h"

namespace kiv {

// Forwards questions about a core file to the function table of its target, after checking the
// file's format. A file that is no core sets invalid_operation and gets null or 0, while the match
// against an executable checks both formats and sets wrong_format. The generic match asks the same
// table for the command and compares base names.
static bool is_core(const ruk_file* file)
{
    return file->format == ruk_format::core || ruk_fail(ruk_error_type::invalid_operation);
}

const char* ruk_core_file_failing_command(ruk_file* core)
{
    return is_core(core) ? core->target->core.core_file_failing_command(core) : nullptr;
}

int ruk_core_file_failing_signal(ruk_file* core)
{
    return is_core(core) ? core->target->core.core_file_failing_signal(core) : 0;
}

int ruk_core_file_pid(ruk_file* core)
{
    return is_core(core) ? core->target->core.core_file_pid(core) : 0;
}

bool ruk_core_file_matches_executable_p(ruk_file* core, ruk_file* executable)
{
    if (core->format != ruk_format::core || executable->format != ruk_format::object)
        return ruk_fail(ruk_error_type::wrong_format);
    return core->target->core.core_file_matches_executable_p(core, executable);
}

static std::string_view after_last_slash(std::string_view path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    return path.substr(path.rfind('/') + 1);
}

bool ruk_generic_core_file_matches_executable_p(ruk_file* core, ruk_file* executable)
{
    if (!core || !executable)
        return true;
    const char* command = core->target->core.core_file_failing_command(core);
    if (!command || executable->filename.empty())
        return true;
    return file_name_compare(after_last_slash(command), after_last_slash(executable->filename)) == 0;
}

} // namespace kiv
