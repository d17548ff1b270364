// Printing an exception, and running a piece of work so that its failure is printed instead of passed on.
#pragma once

#include "common/errors.h"
#include "utility/function_ref.h"

#include <optional>

namespace kiv {

struct ui_file;
struct ui_out;

enum class catch_mask { error, quit, all };

// Both take the terminal back and flush pending output first.
void exception_print(ui_file& stream, const exception& caught);
void exception_print_with_prefix(ui_file& stream, const exception& caught, std::string_view prefix);

template <class... Args>
void exception_fprintf(ui_file& stream, const exception& caught, format_text<Args...> prefix, const Args&... args)
{
    exception_print_with_prefix(stream, caught, string_printf(prefix, args...));
}

// Runs `work` and returns, without printing it, an exception that the mask covers.
std::optional<exception> capture_exception(function_ref<void()> work, catch_mask mask);

// Runs `work` and prints, after `prefix`, an exception that the mask covers. Tells whether the work completed.
bool catch_errors(function_ref<void()> work, std::string_view prefix, catch_mask mask);

// The same with `uiout` as the current structured output meanwhile. Returns the exception that it printed.
std::optional<exception> catch_exceptions(ui_out& uiout, function_ref<void()> work, catch_mask mask);

bool catch_command_errors(void (*command)(std::string_view args, bool from_tty), std::string_view args, bool from_tty,
                          catch_mask mask);

} // namespace kiv
