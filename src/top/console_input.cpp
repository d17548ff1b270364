#include "top/console_input.h"

#include "cli/command.h"
#include "cli/input.h"
#include "cli/setting.h"
#include "cli/trace.h"
#include "common/continuation.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "target/target.h"
#include "top/interpreter.h"
#include "top/line_editor.h"
#include "top/quit.h"
#include "top/signal_catchers.h"
#include "top/terminal.h"
#include "ui/console.h"
#include "ui/event_loop.h"
#include "ui/output.h"
#include "ui/ui_out.h"

#include <unistd.h>

namespace kiv {
namespace {

bool editing_on = false;       // the setting
bool editing_possible = false; // the current interpreter takes edited input
line_handler current_line_handler = nullptr;

// The pieces so far of a line that is continued with a backslash.
std::string partial_line;

// A prompt written without editing whose line has not begun to come. A stop of the debugger leaves the shell's lines
// after it, so it is written again when the debugger goes on.
struct written_prompt {
    std::string text;
    int written_after; // the debugger's continuations before it was last written
};
std::optional<written_prompt> awaited_prompt;

void write_prompt(std::string_view prompt)
{
    unfiltered_puts(prompt);
    std_out_stream->prompt_shown();
    std_out_stream->flush();
}

void display_prompt(std::string_view prompt)
{
    set_wrap_point("");
    std_out_stream->flush();
    awaited_prompt.reset();
    if (editing_on && editing_possible) {
        std_out_stream->prompt_shown();
        begin_edited_line(prompt);
    } else {
        // Counted first: a stop that comes while the prompt goes out writes it again.
        awaited_prompt = written_prompt{std::string(prompt), times_continued()};
        write_prompt(prompt);
    }
}

std::string build_prompt_text()
{
    observer_notify_before_prompt(current_prompt());
    return input_annotation("pre-", "prompt") + current_prompt() + input_annotation("", "prompt");
}

void run_command_line(std::string_view line)
{
    quit_flag = 0;
    execute_input_line(line);
}

void line_input_handler(std::optional<std::string> piece)
{
    annotate_input("post-", "prompt");
    std::string line = std::exchange(partial_line, {}) + piece.value_or("");
    if (!piece) {
        unfiltered_puts("quit\n");
        run_command_line("quit");
        // The user may have redefined "quit", but there is nothing more to read.
        quit_command({}, true);
    } else if (line.ends_with('\\')) {
        line.pop_back();
        partial_line = std::move(line);
        display_prompt("");
    } else {
        if (const std::optional<std::string> command = accept_input_line(std::move(line), true))
            run_command_line(*command);
        display_top_level_prompt();
    }
}

void stdin_ready_handler(bool error)
{
    awaited_prompt.reset();
    if (error) {
        unfiltered_puts("error detected on stdin\n");
        disable_console_input();
        discard_all_continuations();
        discard_all_intermediate_continuations();
        quit_command({}, true);
    } else if (!is_editing_line()) {
        current_line_handler(read_stream_line(stdin));
    } else if (std::optional<edited_line> line = feed_line_editor()) {
        current_line_handler(std::move(line->text));
    }
}

// Where the nested prompt's line is left. It is watched for by the one who asked.
std::optional<edited_line> nested_answer;

void kiv_readline_wrapper_line(std::optional<std::string> line)
{
    nested_answer = edited_line{std::move(line)};
}

} // namespace

void setup_console_input()
{
    // Only the first time, so that a switch of interpreter does not undo "set editing".
    static bool editing_chosen = false;
    if (!std::exchange(editing_chosen, true))
        editing_on = isatty(STDIN_FILENO);
    setup_plain_input(line_input_handler);
    editing_possible = true;
}

void setup_plain_input(line_handler handler)
{
    editing_possible = false;
    current_line_handler = handler;
    resume_console_input();
}

void disable_console_input()
{
    abandon_edited_line();
    suspend_console_input();
}

void suspend_console_input()
{
    delete_file_handler(STDIN_FILENO);
}

void resume_console_input()
{
    add_file_handler(STDIN_FILENO, stdin_ready_handler);
}

void display_top_level_prompt()
{
    command_nest_depth = 1;
    if (!current_interp_display_prompt_p())
        return;
    if (foreground_execution) {
        abandon_edited_line();
        return;
    }
    display_prompt(build_prompt_text());
    if (is_editing_line())
        recall_requested_history_entry();
}

void recover_console_input()
{
    partial_line.clear();
    sync_execution_done();
    display_top_level_prompt();
}

void sync_execution_start()
{
    foreground_execution = true;
}

void sync_execution_done()
{
    if (std::exchange(foreground_execution, false))
        target_terminal_ours();
}

std::optional<std::string> kiv_readline_wrapper(std::string_view prompt)
{
    scoped_restore divert_lines(current_line_handler, kiv_readline_wrapper_line);
    scope_exit release_terminal([] {
        abandon_edited_line();
        awaited_prompt.reset();
    });
    display_prompt(prompt);
    while (!nested_answer && do_one_event()) {}
    return std::exchange(nested_answer, std::nullopt).value_or(edited_line()).text;
}

void show_prompt_again()
{
    if (is_editing_line()) {
        prepare_edited_line_again();
    } else if (awaited_prompt && awaited_prompt->written_after != times_continued()) {
        wait_for_terminal_foreground();
        awaited_prompt->written_after = times_continued();
        write_prompt(awaited_prompt->text);
    }
}

void connect_console()
{
    console = {.pages_output = [] { return top_level_interpreter() && !top_level_is_mi_like(); },
               .input_from_terminal = input_from_terminal,
               .read_character = read_input_character,
               .read_line = kiv_readline_wrapper,
               .cancel_command_repeat = cancel_command_repeat};
}

void initialize_line_editor()
{
    // Input is read only when the event loop has seen some, so none may hide in a buffer.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    configure_line_editor();
    add_setshow_boolean_cmd(editing_on, {.name = "editing",
                                         .category = command_class::support,
                                         .set_doc = "Set editing of command lines as they are typed.",
                                         .show_doc = "Show editing of command lines as they are typed.",
                                         .help_doc = "Use \"on\" to enable the editing, and \"off\" to disable it.\n"
                                                     "Without an argument, command line editing is enabled.  To edit, use\n"
                                                     "ORVEL-like or VI-like commands like control-P or ESC.",
                                         .show_format = "Editing of command lines as they are typed is %s.\n"});
}

} // namespace kiv
