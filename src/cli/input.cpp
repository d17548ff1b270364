#include "cli/input.h"

#include "cli/execute.h"
#include "cli/history.h"
#include "cli/statistics.h"
#include "cli/user_command.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "top/console_input.h"
#include "top/terminal.h"
#include "ui/event_loop.h"
#include "ui/output.h"
#include "ui/pager.h"
#include "ui/terminal_reader.h"
#include "utility/text.h"

#include <cerrno>
#include <unistd.h>

namespace kiv {

std::FILE* current_input_stream = stdin;

namespace {

bool reading_typed_input()
{
    return current_input_stream == stdin && isatty(STDIN_FILENO);
}

std::optional<std::string> read_annotated_piece(std::string_view prompt, std::string_view suffix)
{
    set_wrap_point("");
    std_out_stream->flush();
    std_err_stream->flush();
    if (current_input_stream && current_input_stream != stdin)
        ++source_line_number;

    annotate_input("pre-", suffix);
    std::optional<std::string> piece = input_from_terminal() ? kiv_readline_wrapper(prompt) : read_line_plain(prompt);
    annotate_input("post-", suffix);
    return piece;
}

std::optional<std::string> read_joined_line(std::string prompt, std::string_view suffix)
{
    prompt += input_annotation("", suffix);
    std::string line;
    while (true) {
        const std::optional<std::string> piece = read_annotated_piece(std::exchange(prompt, {}), suffix);
        if (!piece)
            return std::nullopt;
        line += *piece;
        if (!line.ends_with('\\'))
            return line;
        line.pop_back();
    }
}

} // namespace

bool input_from_terminal()
{
    if (batch_mode)
        return false;
    return current_input_stream ? current_input_stream == stdin && debugger_has_terminal() : !in_user_command();
}

std::string input_annotation(std::string_view stage, std::string_view suffix)
{
    if (annotation_level <= 1 || current_input_stream != stdin)
        return {};
    return string_printf("\n\032\032%s%s\n", stage, suffix);
}

void annotate_input(std::string_view stage, std::string_view suffix)
{
    unfiltered_puts(input_annotation(stage, suffix));
}

namespace {

// The terminal is read a byte at a time and only once it has one, so that an interrupt typed just before the read
// is not slept through and nothing typed waits in a buffer that the wait cannot see. An interrupt that empties the
// input between the wait and the read sends the read back to the wait, which passes the interrupt on.
int read_terminal_character(int descriptor)
{
    while (true) {
        wait_until_readable(descriptor);
        if (const std::optional<int> c = take_terminal_character(descriptor))
            return *c;
    }
}

int read_buffered_character(std::FILE* stream)
{
    while (true) {
        const int c = std::getc(stream);
        if (c != EOF || !std::ferror(stream) || (errno != EINTR && errno != EAGAIN))
            return c;
        // Whoever else has the pipe may have left it non-blocking.
        if (errno == EAGAIN)
            usleep(10'000);
        std::clearerr(stream);
        run_async_signal_handlers();
    }
}

bool is_terminal(std::FILE* stream)
{
    return isatty(fileno(stream));
}

int read_character(std::FILE* stream, bool terminal)
{
    return terminal ? read_terminal_character(fileno(stream)) : read_buffered_character(stream);
}

} // namespace

std::optional<int> take_terminal_character(int descriptor)
{
    char c;
    const ssize_t got = read_terminal_now(descriptor, std::span(&c, 1));
    if (got == 1)
        return static_cast<unsigned char>(c);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return std::nullopt;
    return EOF;
}

int read_input_character(std::FILE* stream)
{
    return read_character(stream, is_terminal(stream));
}

std::optional<std::string> read_line_plain(std::string_view prompt)
{
    if (!prompt.empty()) {
        unfiltered_puts(prompt);
        std_out_stream->flush();
    }
    return read_stream_line(current_input_stream ? current_input_stream : stdin);
}

std::optional<std::string> read_stream_line(std::FILE* stream)
{
    const bool terminal = is_terminal(stream);
    std::string line;
    int c;
    while ((c = read_character(stream, terminal)) != EOF && c != '\n')
        line += static_cast<char>(c);

    if (c == EOF && stream == stdin)
        std::clearerr(stream); // at a terminal more may follow
    if (c == EOF && line.empty())
        return std::nullopt;
    if (c == '\n' && line.ends_with('\r'))
        line.pop_back();
    // No command can make use of a zero byte, and it would end a file name early.
    line.erase(std::min(line.find('\0'), line.size()));
    return line;
}

std::optional<std::string> accept_input_line(std::string line, bool repeat)
{
    constexpr std::string_view server_prefix = "server ";
    server_command = line.size() > server_prefix.size() && line.starts_with(server_prefix);
    if (server_command)
        return line.substr(server_prefix.size());

    const bool typed = reading_typed_input();
    if (typed && !expand_history(line))
        return std::nullopt;
    if (repeat && skip_blanks(line).empty())
        return saved_command_line;
    if (typed && !line.empty())
        record_in_history(line);
    if (repeat)
        saved_command_line = line;
    return line;
}

std::optional<std::string> read_command_line(std::string_view prompt, bool repeat, std::string_view annotation_suffix)
{
    while (std::optional<std::string> typed = read_joined_line(std::string(prompt), annotation_suffix))
        if (std::optional<std::string> line = accept_input_line(std::move(*typed), repeat))
            return line;
    return std::nullopt;
}

void execute_input_line(std::string_view line)
{
    if (reading_typed_input())
        reset_page_counters();
    scoped_command_stats statistics(scoped_command_stats::subject::command);
    execute_command_line(skip_blanks(line).starts_with('#') ? "" : line, current_input_stream == stdin);
    if (command_execution_hooks.input_line_finished)
        command_execution_hooks.input_line_finished();
}

void execute_command_file(std::FILE* stream)
{
    scoped_restore read_from_file(current_input_stream, stream);
    while (const std::optional<std::string> line = read_command_line("", false, "prompt")) {
        check_quit();
        execute_input_line(*line);
    }
}

} // namespace kiv
