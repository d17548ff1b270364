// Every way to complain: errors and interrupts, which travel as one exception type; warnings; internal problems.
#pragma once

#include "utility/format.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace kiv {

enum class exception_reason { error, quit };

enum class error_code {
    none,
    generic,
    not_found,
    tls_no_library_support,
    tls_load_module_not_found,
    tls_not_allocated_yet,
    tls_generic,
    xml_parse,
    memory,
    unsupported,
    not_available,
    no_entry_value,
};

// `catch (const exception&)` takes errors and interrupts alike.
struct exception {
    exception_reason reason = exception_reason::error;
    error_code code = error_code::generic;
    std::string message;
    bool has_message = true; // without one nothing is printed: the problem has been reported already
};

// An exception is thrown as the one of these that matches its reason, so that a handler can select by reason:
// `catch (const error_exception&)` lets an interrupt pass, as nearly every handler should.
struct error_exception : exception {};
struct quit_exception : exception {};

// Raising clears the quit flag, so one interrupt makes one quit.
[[noreturn]] void throw_exception(const exception& thrown);
[[noreturn]] void throw_reason(exception_reason reason);
[[noreturn]] void throw_error_arguments(error_code code, std::string_view format,
                                        std::initializer_list<format_argument> arguments);

template <class... Args>
[[noreturn]] void throw_error(error_code code, format_text<Args...> format, const Args&... args)
{
    throw_error_arguments(code, format.text, {format_argument(args)...});
}

// The ordinary error: it abandons the command.
template <class... Args>
[[noreturn]] void throw_formatted_error(format_text<Args...> format, const Args&... args)
{
    throw_error_arguments(error_code::generic, format.text, {format_argument(args)...});
}

// "TEXT: the system's words for errno."
[[noreturn]] void raise_error_with_errno(std::string_view text);

// "Argument required (WHAT)."
[[noreturn]] void error_missing_argument(std::string_view what);

// A quit with a message of the caller's choice.
[[noreturn]] void raise_fatal(std::string_view message);
[[noreturn]] void raise_quit();

// Ends the session if a signal has told it to end or its terminal has hung up. Such a signal interrupts whatever is
// under way, a wait for the program included, and whoever ends such a wait calls this before anything else.
void obey_termination_request();

// Set by the interrupt catcher. Long loops call `check_quit`.
inline volatile std::sig_atomic_t quit_flag = 0;

inline void check_quit()
{
    if (quit_flag) [[unlikely]]
        raise_quit();
}

inline std::string_view warning_prefix = "\nwarning: ";

// A front end's replacement for the printing of warnings.
inline void (*warning_hook)(std::string_view message) = nullptr;

void report_warning_text(std::string_view message);

template <class... Args>
void report_warning(format_text<Args...> format, const Args&... args)
{
    report_warning_text(string_printf(format, args...));
}

// Prints "TEXT: the system's words for the number." on the error stream.
void report_errno_message(std::string_view text, int error_number);

std::string system_error_text(int error_number);

// Both offer to end the session. If it goes on, an internal error throws and an internal warning returns.
[[noreturn]] void report_internal_error(const char* file, int line, std::string_view message);
void report_internal_warning(const char* file, int line, std::string_view message);
[[noreturn]] void report_failed_assertion(const char* file, int line, const char* function, const char* condition);
[[noreturn]] void report_out_of_memory(std::int64_t requested_size);

// What the global allocator throws when the heap has no room for a request: it knows the size that was asked for.
class allocation_failure : public std::bad_alloc {
public:
    explicit allocation_failure(std::size_t size) : size_(size) {}
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
};

} // namespace kiv

// These guard the debugger's own logic. Nothing that a user types or a file holds may reach one.
#define KIV_ASSERT(...)                                                                                                \
    ((__VA_ARGS__) ? void() : ::kiv::report_failed_assertion(__FILE_NAME__, __LINE__, __func__, #__VA_ARGS__))
#define KIV_INTERNAL_ERROR(...) ::kiv::report_internal_error(__FILE_NAME__, __LINE__, ::kiv::string_printf(__VA_ARGS__))
#define KIV_INTERNAL_WARNING(...)                                                                                      \
    ::kiv::report_internal_warning(__FILE_NAME__, __LINE__, ::kiv::string_printf(__VA_ARGS__))
