// Annotations: lines beginning with two control-Z characters that tell a front end what the console's output means.
#pragma once

#include "common/basic_types.h"

#include <string_view>

namespace kiv {

// Only pointers to it pass through this header, so the declaration is enough.
struct kivarch;

// Events are marked at every level above 1, the structure of the output at level 2 only.
enum class annotation_kind { event, structure };

// Whether the level asks for records of this kind.
bool is_annotated(annotation_kind kind);

// Prints the record if the level asks for records of this kind.
void print_annotation(annotation_kind kind, std::string_view record);

// A record without arguments; calling it prints it if the level asks for that.
struct annotation {
    // Compared with the level at each call, so a change of level takes effect from the next record
    // on.
    annotation_kind kind;
    // Printed as the whole record. Only the pointer is kept, so the characters must outlive the
    // object, as those of a literal do.
    const char* keyword;

    // Const because the objects below are constexpr and are called like functions: annotate_quit()
    // prints "quit".
    void operator()() const;
};

// Each keyword from here on is the name of its constant without "annotate_" and with hyphens for
// underscores. The keyword is what reaches the front end, so renaming a constant must leave it
// alone.
inline constexpr annotation annotate_starting{annotation_kind::event, "starting"};
inline constexpr annotation annotate_signalled{annotation_kind::event, "signalled"};
inline constexpr annotation annotate_signal{annotation_kind::event, "signal"};
inline constexpr annotation annotate_quit{annotation_kind::event, "quit"};
// Not the same record as "error-begin", which annotate_error_begin sends to the error stream; this
// one takes the ordinary filtered route.
inline constexpr annotation annotate_error{annotation_kind::event, "error"};

// From here on the constants are of the structure kind: at level 3 they print nothing, while the
// events above still do.
inline constexpr annotation annotate_signal_name{annotation_kind::structure, "signal-name"};
inline constexpr annotation annotate_signal_name_end{annotation_kind::structure, "signal-name-end"};
inline constexpr annotation annotate_signal_string{annotation_kind::structure, "signal-string"};
inline constexpr annotation annotate_signal_string_end{annotation_kind::structure, "signal-string-end"};
inline constexpr annotation annotate_breakpoints_headers{annotation_kind::structure, "breakpoints-headers"};
inline constexpr annotation annotate_breakpoints_table{annotation_kind::structure, "breakpoints-table"};
inline constexpr annotation annotate_record{annotation_kind::structure, "record"};
inline constexpr annotation annotate_breakpoints_table_end{annotation_kind::structure, "breakpoints-table-end"};
// The record with the field's number comes from annotate_field, a function because an annotation
// object has no room for arguments.
inline constexpr annotation annotate_field_name_end{annotation_kind::structure, "field-name-end"};
inline constexpr annotation annotate_field_value{annotation_kind::structure, "field-value"};
inline constexpr annotation annotate_field_end{annotation_kind::structure, "field-end"};
inline constexpr annotation annotate_value_history_value{annotation_kind::structure, "value-history-value"};
inline constexpr annotation annotate_value_history_end{annotation_kind::structure, "value-history-end"};
inline constexpr annotation annotate_value_end{annotation_kind::structure, "value-end"};
// Begin and end marks are separate calls with nothing to tie them together. Code that leaves
// between the two, by an exception for instance, prints no end mark.
inline constexpr annotation annotate_display_begin{annotation_kind::structure, "display-begin"};
inline constexpr annotation annotate_display_number_end{annotation_kind::structure, "display-number-end"};
inline constexpr annotation annotate_display_format{annotation_kind::structure, "display-format"};
inline constexpr annotation annotate_display_expression{annotation_kind::structure, "display-expression"};
inline constexpr annotation annotate_display_expression_end{annotation_kind::structure, "display-expression-end"};
inline constexpr annotation annotate_display_value{annotation_kind::structure, "display-value"};
inline constexpr annotation annotate_display_end{annotation_kind::structure, "display-end"};
inline constexpr annotation annotate_arg_begin{annotation_kind::structure, "arg-begin"};
inline constexpr annotation annotate_arg_name_end{annotation_kind::structure, "arg-name-end"};
inline constexpr annotation annotate_arg_end{annotation_kind::structure, "arg-end"};
inline constexpr annotation annotate_function_call{annotation_kind::structure, "function-call"};
inline constexpr annotation annotate_signal_handler_caller{annotation_kind::structure, "signal-handler-caller"};
inline constexpr annotation annotate_frame_address{annotation_kind::structure, "frame-address"};
inline constexpr annotation annotate_frame_address_end{annotation_kind::structure, "frame-address-end"};
inline constexpr annotation annotate_frame_function_name{annotation_kind::structure, "frame-function-name"};
inline constexpr annotation annotate_frame_args{annotation_kind::structure, "frame-args"};
// These carry no file name or line number themselves; they only mark places in the text that the
// caller prints.
inline constexpr annotation annotate_frame_source_begin{annotation_kind::structure, "frame-source-begin"};
inline constexpr annotation annotate_frame_source_file{annotation_kind::structure, "frame-source-file"};
inline constexpr annotation annotate_frame_source_file_end{annotation_kind::structure, "frame-source-file-end"};
inline constexpr annotation annotate_frame_source_line{annotation_kind::structure, "frame-source-line"};
inline constexpr annotation annotate_frame_source_end{annotation_kind::structure, "frame-source-end"};
inline constexpr annotation annotate_frame_where{annotation_kind::structure, "frame-where"};
// Of the structure kind, although "frame-begin" is an event: at level 3 a front end gets the
// beginning of a frame without this end.
inline constexpr annotation annotate_frame_end{annotation_kind::structure, "frame-end"};
// The counterpart of annotate_elt_rep, whose record holds the count, as in "elt-rep 5".
inline constexpr annotation annotate_elt_rep_end{annotation_kind::structure, "elt-rep-end"};
inline constexpr annotation annotate_elt{annotation_kind::structure, "elt"};
inline constexpr annotation annotate_array_section_end{annotation_kind::structure, "array-section-end"};

// The number becomes part of the record: 3 gives "breakpoint 3".
void annotate_breakpoint(int number);
void annotate_catchpoint(int number);
void annotate_watchpoint(int number);
// Also the moment at which changed ignore counts are announced, after the "stopped" record itself.
void annotate_stopped();
void annotate_exited(int status);
// This and the next are written unfiltered, so the pager cannot hold them up.
void annotate_new_thread();
void annotate_thread_changed();
void annotate_error_begin();
void annotate_frame_begin(int level, kivarch* arch, core_addr pc);

// Takes the terminal back before it writes, so it may be called while the program has it. At level
// 2 only, and otherwise the terminal is left alone.
void annotate_frames_invalid();
// Also drops a pending announcement of changed ignore counts, since this record says the same.
void annotate_breakpoints_changed();
void annotate_field(int number);
void annotate_elt_rep(unsigned repeat_count);

// Announced once, at the next stop, however many changes there were.
void annotate_ignore_count_change();

// Printed at any level; the caller decides.
void annotate_source(std::string_view file, int line, int character, bool mid_statement, kivarch* arch, core_addr pc);

} // namespace kiv
