/*
 * Prints the records by which a front end follows the debugger, each a keyword and its arguments
 * behind two control-Z characters. For all but the source position, is_marked decides by the level
 * whether a record appears. News that can come at any moment is written unfiltered, past the
 * pager. A changed ignore count only sets a flag, which the next stop turns into a record.
 */
#include "ui/annotate.h"

#include "common/number_format.h"
#include "common/observers.h"
#include "common/options.h"
#include "ui/output.h"

namespace kiv {
namespace {

using enum annotation_kind;

bool ignore_count_changed = false;

bool is_marked(annotation_kind kind)
{
    return kind == event ? annotation_level > 1 : annotation_level == 2;
}

// The leading newline ends whatever the current line holds, so that the control-Z characters come
// first on theirs.
std::string record_line(std::string_view record)
{
    return string_printf("\n\032\032%s\n", record);
}

template <class... Args>
void mark(annotation_kind kind, format_text<Args...> format, const Args&... args)
{
    if (is_marked(kind))
        filtered_puts(record_line(string_printf(format, args...)));
}

// For changes that can happen at any time, even while the program has the terminal.
void mark_invalid(std::string_view record)
{
    reclaim_terminal();
    unfiltered_puts(record_line(record));
}

} // namespace

bool is_annotated(annotation_kind kind)
{
    return is_marked(kind);
}

void print_annotation(annotation_kind kind, std::string_view record)
{
    // Passed as an argument, so that a percent sign in the record is not taken for a conversion.
    mark(kind, "%s", record);
}

void annotation::operator()() const
{
    mark(kind, "%s", keyword);
}

void annotate_breakpoint(int number)
{
    mark(event, "breakpoint %d", number);
}

void annotate_catchpoint(int number)
{
    mark(event, "catchpoint %d", number);
}

void annotate_watchpoint(int number)
{
    mark(event, "watchpoint %d", number);
}

void annotate_stopped()
{
    mark(event, "stopped");
    // The flag is cleared even at level 3, where annotate_breakpoints_changed prints nothing.
    if (std::exchange(ignore_count_changed, false))
        annotate_breakpoints_changed();
}

void annotate_exited(int status)
{
    mark(event, "exited %d", status);
}

void annotate_new_thread()
{
    if (is_marked(event))
        unfiltered_puts(record_line("new-thread"));
}

void annotate_thread_changed()
{
    if (is_marked(event))
        unfiltered_puts(record_line("thread-changed"));
}

void annotate_error_begin()
{
    if (is_marked(event))
        filtered_fputs(record_line("error-begin"), *std_err_stream);
}

void annotate_frame_begin(int level, kivarch* arch, core_addr pc)
{
    // The address is formatted before mark can test the level, hence the test here as well.
    if (is_marked(event))
        mark(event, "frame-begin %d %s", level, format_target_address(arch, pc));
}

void annotate_frames_invalid()
{
    if (is_marked(structure))
        mark_invalid("frames-invalid");
}

void annotate_breakpoints_changed()
{
    if (!is_marked(structure))
        return;
    mark_invalid("breakpoints-invalid");
    // The record just written covers changed ignore counts too, so the next stop need not repeat
    // it.
    ignore_count_changed = false;
}

void annotate_ignore_count_change()
{
    ignore_count_changed |= is_marked(event);
}

void annotate_field(int number)
{
    mark(structure, "field %d", number);
}

void annotate_elt_rep(unsigned repeat_count)
{
    mark(structure, "elt-rep %u", repeat_count);
}

void annotate_source(std::string_view file, int line, int character, bool mid_statement, kivarch* arch, core_addr pc)
{
    filtered_printf("%s%s:%d:%d:%s:%s\n", is_marked(event) ? "\n\032\032source " : "\032\032", file, line, character,
                    mid_statement ? "middle" : "beg", format_target_address(arch, pc));
}

void _initialize_annotate()
{
    // The level must be set before this runs, or the observers are not attached.
    if (!is_marked(structure))
        return;
    const auto breakpoint_changed = [](breakpoint*) { annotate_breakpoints_changed(); };
    observer_attach_breakpoint_deleted(breakpoint_changed);
    observer_attach_breakpoint_modified(breakpoint_changed);
}

} // namespace kiv
