// How the library's own code reports: messages for the error handler, failures, and checks of its own logic.
#pragma once

#include "ruk/error.h"
#include "utility/format.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// "lib.a(x.o)" for a member of an archive; ".text[group]" for a member of a section group.
std::string ruk_display_name(const ruk_file* file);
std::string ruk_display_name(const ruk_section* section);

void ruk_report_message(std::string_view message);

// Hands a message to the error handler. Files and sections go in as "%s" of their ruk_display_name.
template <typename... Args>
void ruk_error_handler(format_text<Args...> format, const Args&... args)
{
    ruk_report_message(string_printf(format, args...));
}

// The same, behind the name of the file that the message is about.
template <typename... Args>
void ruk_file_error(const ruk_file* file, format_text<Args...> format, const Args&... args)
{
    ruk_report_message(ruk_display_name(file) + ": " + string_printf(format, args...));
}

// Each sets the error code and gives what a failing function returns: false, null or nothing.
[[nodiscard]] inline bool ruk_fail(ruk_error_type code)
{
    ruk_set_error(code);
    return false;
}

[[nodiscard]] inline std::nullptr_t ruk_fail_null(ruk_error_type code)
{
    ruk_set_error(code);
    return nullptr;
}

[[nodiscard]] inline std::nullopt_t ruk_fail_none(ruk_error_type code)
{
    ruk_set_error(code);
    return std::nullopt;
}

// Tells the standard error stream, once for each FUNCTION, that WHAT should no longer be called. SOURCE and LINE say
// where the call is; without a FUNCTION only WHAT is told.
void ruk_warn_deprecated(std::string_view what, std::string_view source, int line, const char* function);

void ruk_assert_fail(std::string_view source, int line);
[[noreturn]] void ruk_abort(std::string_view source, int line, const char* function);

// The first reports and goes on; the second ends the program.
#define RUK_ASSERT(condition) ((condition) ? void() : ::kiv::ruk_assert_fail(__FILE__, __LINE__))
#define RUK_ABORT() ::kiv::ruk_abort(__FILE__, __LINE__, __func__)

} // namespace kiv
