// Printing warnings and exceptions, and the catchers that print what they catch.
#include "common/catchers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"

#include <algorithm>
#include <cstdint>
#include <new>



namespace kiv {
namespace {

// What the command has printed so far goes before the complaint.
void settle_output()
{
    reclaim_terminal();
    set_wrap_point("");
    std_out_stream->flush();
}

bool covers(catch_mask mask, exception_reason reason)
{
    return mask == catch_mask::all || (mask == catch_mask::quit) == (reason == exception_reason::quit);
}

} // namespace

void report_warning_text(std::string_view message)
{
    if (warning_hook) {
        warning_hook(message);
        return;
    }
    settle_output();
    std_err_stream->write(string_printf("%s%s\n", warning_prefix, message));
}

void report_errno_message(std::string_view text, int error_number)
{
    std_out_stream->flush();
    std_err_stream->write(string_printf("%s: %s.\n", text, system_error_text(error_number)));
}

void exception_print(ui_file& stream, const exception& caught)
{
    exception_print_with_prefix(stream, caught, "");
}

// Nothing here is paged, even where logging has made the error stream the standard output stream: a quit at the pause
// would be an exception from the handler of an exception.
void exception_print_with_prefix(ui_file& stream, const exception& caught, std::string_view prefix)
{
    if (!caught.has_message)
        return;
    settle_output();
    scoped_restore unpaged(batch_mode, true);
    annotate_error_begin();
    stream.write(string_printf("%s%s\n", prefix, caught.message));
    if (caught.reason == exception_reason::quit)
        annotate_quit();
    else
        annotate_error();
}

// What the standard library throws becomes an internal error here.
std::optional<exception> capture_exception(function_ref<void()> work, catch_mask mask)
{
    try {
        try {
            work();
        } catch (const allocation_failure& failure) {
            report_out_of_memory(static_cast<std::int64_t>(std::min<std::size_t>(failure.size(), INT64_MAX)));
        } catch (const std::bad_alloc&) {
            report_out_of_memory(0);
        } catch (const std::exception& misuse) {
            KIV_INTERNAL_ERROR("%s", misuse.what());
        }
        return std::nullopt;
    } catch (const exception& caught) {
        if (!covers(mask, caught.reason))
            throw;
        return caught;
    }
}

bool catch_errors(function_ref<void()> work, std::string_view prefix, catch_mask mask)
{
    const std::optional<exception> caught = capture_exception(work, mask);
    if (caught)
        exception_print_with_prefix(*std_err_stream, *caught, prefix);
    return !caught;
}

std::optional<exception> catch_exceptions(ui_out& uiout, function_ref<void()> work, catch_mask mask)
{
    scoped_restore use_uiout(current_uiout, &uiout);
    std::optional<exception> caught = capture_exception(work, mask);
    if (caught)
        exception_print(*std_err_stream, *caught);
    return caught;
}

bool catch_command_errors(void (*command)(std::string_view args, bool from_tty), std::string_view args, bool from_tty,
                          catch_mask mask)
{
    return catch_errors([&] { command(args, from_tty); }, "", mask);
}

} // namespace kiv
