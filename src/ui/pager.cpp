#include "ui/pager.h"

#include "common/errors.h"
#include "common/options.h"
#include "ui/console.h"
#include "ui/output.h"
#include "utility/text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <readline/readline.h>
#include <termcap.h>

namespace kiv {

unsigned page_height = UINT_MAX;
unsigned chars_per_line = UINT_MAX;
bool debug_timestamp = false;
bool pagination_on = true;

namespace {

constexpr unsigned unlimited = UINT_MAX;

unsigned page_line_count = 0; // since the last pause
unsigned page_column = 0;

// From a wrap point on, text is held back until it is known whether it fits on the line.
unsigned wrap_start_column = 0; // 0: there is no wrap point
std::string wrap_indent_text;
std::string wrap_text_buffer;

bool is_paged(const ui_file& stream)
{
    return &stream == std_out_stream && pagination_on && !batch_mode &&
           (page_height != unlimited || chars_per_line != unlimited) && console.pages_output && console.pages_output();
}

void pager_continue_prompt()
{
    const bool annotated = annotation_level > 1;
    std::string prompt = "---Type <return> to continue, or q <return> to quit---";
    if (annotated) {
        unfiltered_puts("\n\032\032pre-prompt-for-continue\n");
        prompt += "\n\032\032prompt-for-continue\n";
    }
    reset_page_counters();
    const std::optional<std::string> answer = console.read_line(prompt);
    if (annotated)
        unfiltered_puts("\n\032\032post-prompt-for-continue\n");
    if (answer && skip_blanks(*answer).starts_with('q'))
        raise_quit();
    reset_page_counters();
    // Whoever holds the return key down to page through must not run the command again.
    console.cancel_command_repeat();
}

void pause_if_page_is_full()
{
    if (page_line_count >= page_height - 1)
        pager_continue_prompt();
}

void release_wrap_point()
{
    std_out_stream->write(std::exchange(wrap_text_buffer, {}));
    wrap_start_column = 0;
}

// The right margin has been reached. Without a wrap point it is the terminal that breaks the line.
void continue_on_next_line()
{
    const unsigned held_width = page_column - wrap_start_column;
    const bool wraps = std::exchange(wrap_start_column, 0) != 0;
    // Taken out first: waiting at the pause prints too, and a quit there is to drop the text.
    const std::string continuation = wrap_indent_text + std::exchange(wrap_text_buffer, {});
    const auto indent_width = static_cast<unsigned>(wrap_indent_text.size());

    page_column = 0;
    ++page_line_count;
    if (wraps)
        std_out_stream->write("\n");
    pause_if_page_is_full();
    if (wraps) {
        std_out_stream->write(continuation);
        page_column = indent_width + held_width;
    }
}

void put_paged(char c)
{
    if (wrap_start_column != 0)
        wrap_text_buffer += c;
    else
        std_out_stream->write({&c, 1});
    page_column = c == '\t' ? (page_column / 8 + 1) * 8 : page_column + 1;
    if (page_column >= chars_per_line)
        continue_on_next_line();
}

void end_paged_line()
{
    release_wrap_point();
    page_column = 0;
    ++page_line_count;
    std_out_stream->write("\n");
}


} // namespace

void filtered_fputs(std::string_view text, ui_file& stream)
{
    if (!is_paged(stream)) {
        stream.write(text);
        return;
    }
    while (!text.empty()) {
        pause_if_page_is_full();
        for (char c : take_front(text, text.find('\n')))
            put_paged(c);
        if (consume_prefix(text, "\n"))
            end_paged_line();
    }
}

void set_wrap_point(std::string_view indent)
{
    if (wrap_start_column != 0)
        release_wrap_point();
    if (chars_per_line == unlimited)
        return;
    if (page_column >= chars_per_line) {
        filtered_puts("\n");
        filtered_puts(indent);
    } else {
        wrap_start_column = page_column;
        wrap_indent_text = indent;
    }
}

void filtered_begin_line()
{
    if (page_column != 0)
        filtered_puts("\n");
}

void puts_filtered_tabular(std::string_view text, int width, bool right_aligned)
{
    if (chars_per_line == unlimited) {
        filtered_printf("%s\n", text);
        return;
    }
    std::int64_t cell = std::max(width, 1);
    if (page_column != 0 && ((page_column - 1) / cell + 2) * cell >= chars_per_line)
        filtered_puts("\n");
    cell = std::clamp<std::int64_t>(chars_per_line - 1, 1, cell);
    std::int64_t padding = page_column == 0 ? 0 : cell - (page_column - 1) % cell - 1;
    if (right_aligned)
        padding += cell - std::ssize(text);
    filtered_print_spaces(static_cast<int>(padding), *std_out_stream);
    filtered_puts(text);
}

void apply_screen_size()
{
    // The line editor multiplies the two.
    const auto bounded = [](unsigned size) { return static_cast<int>(std::min(size, 32767u)); };
    rl_set_screen_size(bounded(page_height), bounded(chars_per_line));
}

void reset_page_counters()
{
    page_line_count = 0;
    page_column = 0;
}

void setup_page_size()
{
    page_height = chars_per_line = unlimited;
    if (batch_mode)
        return;
    int rows = 0, columns = 0;
    rl_reset_terminal(nullptr);
    rl_get_screen_size(&rows, &columns);
    if (columns > 0)
        chars_per_line = static_cast<unsigned>(columns);
    if (rows > 0 && tgetnum("li") >= 0 && !std::getenv("ORVEL") && std_out_stream->isatty())
        page_height = static_cast<unsigned>(rows);
    apply_screen_size();
}

scoped_batch_page_size::scoped_batch_page_size() : height_(page_height), width_(chars_per_line), batch_mode_(batch_mode)
{
    release_wrap_point();
    batch_mode = true;
    setup_page_size();
}

scoped_batch_page_size::~scoped_batch_page_size()
{
    batch_mode = batch_mode_;
    page_height = height_;
    chars_per_line = width_;
    apply_screen_size();
}

} // namespace kiv
