// What does not depend on the pager's state; the rest is in pager.cpp.
#include "ui/output.h"

#include "ui/pager.h"

#include <algorithm>
#include <chrono>

namespace kiv {
namespace {

std::string with_timestamp(std::string_view text)
{
    using namespace std::chrono;
    const auto now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const char* line_end = text.empty() || text.ends_with('\n') ? "" : "\n";
    return string_printf("%d:%d %s%s", now / 1'000'000, now % 1'000'000, text, line_end);
}

} // namespace

void filtered_puts(std::string_view text)
{
    filtered_fputs(text, *std_out_stream);
}

void filtered_fputc(char c, ui_file& stream)
{
    filtered_fputs({&c, 1}, stream);
}

void filtered_putchar(char c)
{
    filtered_fputc(c, *std_out_stream);
}

void filtered_print_spaces(int count, ui_file& stream)
{
    filtered_fputs(spaces_string(count), stream);
}

void filtered_vfprintf(ui_file& stream, std::string_view format, std::initializer_list<format_argument> arguments)
{
    filtered_fputs(format_arguments(format, arguments), stream);
}

void unfiltered_fputs(std::string_view text, ui_file& stream)
{
    stream.write(text);
}

void unfiltered_puts(std::string_view text)
{
    std_out_stream->write(text);
}

void unfiltered_vfprintf(ui_file& stream, std::string_view format, std::initializer_list<format_argument> arguments)
{
    const std::string text = format_arguments(format, arguments);
    stream.write(debug_timestamp && &stream == std_log_stream ? with_timestamp(text) : text);
}

std::string spaces_string(int count)
{
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

} // namespace kiv
