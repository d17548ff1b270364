// Catchpoints: breakpoints on events that the target reports, rather than on addresses.
#pragma once

#include "breakpoint/breakpoint.h"
#include "cli/command.h"

#include <memory>
#include <string_view>

namespace kiv {

struct sal_record;

// Its one location has no address. It is there to be inserted, and to hold the condition.
struct catchpoint : breakpoint {
    explicit catchpoint(bool temporary);

    void re_set() override;
    bool has_row_printer() const override { return true; }

protected:
    // "Catchpoint N", with the fields that the machine interface adds.
    void print_heading(std::string_view reason) const;

    // Passes over the Address column.
    static void start_what_column(ui_out& out);

    // The command that makes one again, kept or temporary as this one is.
    std::string_view catch_command() const { return is_temporary() ? "tcatch" : "catch"; }
};

using catch_handler = void (*)(std::string_view args, bool from_tty, bool temporary);

// Adds a sub-command to both "catch" and "tcatch".
void register_catch_subcommand(std::string_view name, std::string_view doc, catch_handler handler,
                               completer_function completer = nullptr);

// Sets a breakpoint up as an Ada exception catchpoint, which stands at a hook of the run-time system.
void init_ada_exception_catchpoint(breakpoint* b, const sal_record& position, std::string_view location_text,
                                   bool temporary, bool from_tty);

// Whether the current inferior has any system-call catchpoint inserted, and whether one is for this call.
bool any_syscall_catchpoints();
bool syscall_is_caught(int number);

} // namespace kiv
