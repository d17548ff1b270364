// Printing. Filtered output, the normal way for a command to print, is paged and wrapped when it goes to the standard
// output stream. Unfiltered output goes straight to its stream: errors, traces and protocol text.
#pragma once

#include "ui/ui_file.h"
#include "utility/format.h"

namespace kiv {

void filtered_fputs(std::string_view text, ui_file& stream);
void filtered_puts(std::string_view text);
void filtered_fputc(char c, ui_file& stream);
void filtered_putchar(char c);
void filtered_print_spaces(int count, ui_file& stream);

// Ends the current line, unless nothing stands on it.
void filtered_begin_line();

// Prints `text` in the next of a row of columns `width` wide.
void puts_filtered_tabular(std::string_view text, int width, bool right_aligned);

// Marks the place as a good one to break a line that turns out too long; the rest then follows `indent`. It also
// writes out what was held back since the last mark.
void set_wrap_point(std::string_view indent);

void unfiltered_fputs(std::string_view text, ui_file& stream);
void unfiltered_puts(std::string_view text);

// None for a count below 1.
std::string spaces_string(int count);

void filtered_vfprintf(ui_file& stream, std::string_view format, std::initializer_list<format_argument> arguments);
void unfiltered_vfprintf(ui_file& stream, std::string_view format, std::initializer_list<format_argument> arguments);

template <class... Args>
void filtered_fprintf(ui_file& stream, format_text<Args...> format, const Args&... args)
{
    filtered_vfprintf(stream, format.text, {format_argument(args)...});
}

template <class... Args>
void filtered_printf(format_text<Args...> format, const Args&... args)
{
    filtered_vfprintf(*std_out_stream, format.text, {format_argument(args)...});
}

template <class... Args>
void filtered_fprintf_indented(int indent, ui_file& stream, format_text<Args...> format, const Args&... args)
{
    filtered_print_spaces(indent, stream);
    filtered_fprintf(stream, format, args...);
}

template <class... Args>
void filtered_printf_indented(int indent, format_text<Args...> format, const Args&... args)
{
    filtered_fprintf_indented(indent, *std_out_stream, format, args...);
}

template <class... Args>
void unfiltered_fprintf(ui_file& stream, format_text<Args...> format, const Args&... args)
{
    unfiltered_vfprintf(stream, format.text, {format_argument(args)...});
}

template <class... Args>
void unfiltered_printf(format_text<Args...> format, const Args&... args)
{
    unfiltered_vfprintf(*std_out_stream, format.text, {format_argument(args)...});
}

// Takes the terminal back from the program, before the debugger prints something that cannot wait for the program to
// stop. The target stack fills in the hook; until it does, there is no program to take it from.
inline void (*reclaim_terminal_hook)() = nullptr;

inline void reclaim_terminal()
{
    if (reclaim_terminal_hook)
        reclaim_terminal_hook();
}

// A line of a "set debug" trace.
template <class... Args>
void log_printf(format_text<Args...> format, const Args&... args)
{
    unfiltered_vfprintf(*std_log_stream, format.text, {format_argument(args)...});
}

} // namespace kiv
