// Raising. What prints is in ui/reports.cpp and ui/internal_problems.cpp.
#include "common/errors.h"

#include "ruk/error.h"
#include "utility/process.h"

#include <cerrno>

namespace kiv {

// A quit answers the interrupt. An error leaves it pending: one that is caught on the way must not swallow it.
void throw_exception(const exception& thrown)
{
    if (thrown.reason == exception_reason::quit) {
        quit_flag = 0;
        throw quit_exception{thrown};
    }
    throw error_exception{thrown};
}

void throw_reason(exception_reason reason)
{
    const error_code code = reason == exception_reason::error ? error_code::generic : error_code::none;
    throw_exception({.reason = reason, .code = code, .has_message = false});
}

void throw_error_arguments(error_code code, std::string_view format, std::initializer_list<format_argument> arguments)
{
    throw_exception({.code = code, .message = format_arguments(format, arguments)});
}

void raise_error_with_errno(std::string_view text)
{
    // A call that the user interrupted (a write that waits for a FIFO's reader) ends the command as an interrupt does.
    if (errno == EINTR)
        check_quit();
    const std::string reason = system_error_text(errno);
    ruk_set_error({});
    errno = 0;
    throw_formatted_error("%s: %s.", text, reason);
}

void error_missing_argument(std::string_view what)
{
    throw_formatted_error("Argument required (%s).", what);
}

void raise_fatal(std::string_view message)
{
    throw_exception({.reason = exception_reason::quit, .code = error_code::none, .message = std::string(message)});
}

std::string system_error_text(int error_number)
{
    const char* text = known_error_text(error_number);
    return text ? text : string_printf("(undocumented errno %d)", error_number);
}

} // namespace kiv
