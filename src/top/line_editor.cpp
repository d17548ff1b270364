#include "top/line_editor.h"

#include "cli/completer.h"
#include "cli/input.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "top/signal_catchers.h"
#include "top/terminal.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>
#include <utility>

namespace kiv {
namespace {

bool editing_line = false;
bool inside_library = false; // it is reading a key, or asking about completions
int prepared_after = -1;     // the debugger's continuations before the library last set the terminal's modes
std::string prepared_modes;  // the modes that it set
std::optional<edited_line> finished_line;
std::optional<int> requested_history_position;

// An exception must not pass through the library. It waits here until the library has returned.
std::exception_ptr held_exception;

template <class Work>
void run_beneath_library(Work work)
{
    try {
        work();
    } catch (const error_exception&) {
        // There is simply nothing to offer.
    } catch (...) {
        held_exception = std::current_exception();
    }
}

// The key that the event loop found, for the library's next read.
std::optional<int> next_key;

// Every key the library reads comes from here. A further key that it waits for inside one call, with nothing
// typed, may be cut short by an interrupt: the library is then told that the input has ended, until it returns, and
// what it makes of that is dropped when the interrupt is passed on.
int read_key(std::FILE* stream)
{
    if (next_key)
        return *std::exchange(next_key, std::nullopt);
    int key = EOF;
    if (held_exception)
        return key;
    try {
        key = read_input_character(stream);
    } catch (...) {
        held_exception = std::current_exception();
    }
    return key;
}

void line_finished(char* line)
{
    const std::unique_ptr<char, void (*)(void*)> owned(line, std::free);
    finished_line = edited_line{line ? std::optional<std::string>(line) : std::nullopt};
    editing_line = false;
    rl_callback_handler_remove();
}

std::string_view line_up_to_cursor()
{
    return {rl_line_buffer, static_cast<std::size_t>(rl_point)};
}

char* kiv_completion_word_break_characters()
{
    static std::string breaks;
    run_beneath_library([] { breaks = completion_word_break_characters(line_up_to_cursor()); });
    return breaks.data();
}

// The library asks for one candidate after another, and frees them.
char* line_completion_function(const char* word, int state)
{
    static completion_list candidates;
    static std::size_t next = 0;
    if (state == 0) {
        candidates.clear();
        next = 0;
        const std::string_view line = line_up_to_cursor();
        run_beneath_library([&] { candidates = complete_line(line, line.substr(line.size() - std::strlen(word))); });
    }
    return next < candidates.size() ? strdup(candidates[next++].c_str()) : nullptr;
}

// The first key of the answer; an interrupt while waiting for it says no, and is passed on once the library returns.
bool wants_every_completion(int count)
{
    std::fprintf(rl_outstream, "Display all %d possibilities? (y or n)", count);
    std::fflush(rl_outstream);
    bool wanted = false;
    run_beneath_library([&] {
        while (true) {
            const int key = read_input_character(rl_instream ? rl_instream : stdin);
            if (key == 'y' || key == 'Y' || key == ' ')
                wanted = true;
            else if (key != 'n' && key != 'N' && key != 0x7f && key != EOF) {
                rl_ding();
                continue;
            }
            return;
        }
    });
    return wanted;
}

// While it is driven by callbacks the library answers its own questions with yes, so it would offer to hold back a
// long list of completions and then show it whatever the answer. The question is asked here instead, and the list
// is not paged.
void list_completions(char** matches, int count, int longest)
{
    if (rl_completion_query_items > 0 && count >= rl_completion_query_items) {
        rl_crlf();
        if (!wants_every_completion(count)) {
            rl_crlf();
            if (!held_exception)
                rl_forced_update_display();
            return;
        }
    }
    rl_display_match_list(matches, count, longest);
    rl_forced_update_display();
}

int operate_and_get_next(int, int key)
{
    // Recording the line shifts a full history by one.
    const int position = where_history();
    const bool stays = (history_is_stifled() && history_length >= history_max_entries) || position >= history_length;
    requested_history_position = stays ? position : position + 1;
    return rl_newline(1, key);
}

} // namespace

void configure_line_editor()
{
    rl_readline_name = "kiv";
    rl_terminal_name = std::getenv("TERM");
    rl_catch_signals = 0;
    rl_change_environment = 0;
    rl_completion_word_break_hook = kiv_completion_word_break_characters;
    rl_completion_entry_function = line_completion_function;
    rl_completion_display_matches_hook = list_completions;
    rl_getc_function = read_key;
    rl_variable_bind("page-completions", "off");
    rl_completer_quote_characters = completer_quote_characters;
    rl_add_defun("operate-and-get-next", operate_and_get_next, CTRL('O'));
    // It would wrap every prompt in escape sequences, which front ends do not expect.
    rl_variable_bind("enable-bracketed-paste", "off");
}

void begin_edited_line(std::string_view prompt)
{
    // The library takes the modes that it finds as those to give back, and changes them.
    wait_for_terminal_foreground();
    abandon_edited_line();
    editing_line = true;
    prepared_after = times_continued();
    rl_callback_handler_install(std::string(prompt).c_str(), line_finished);
    prepared_modes = terminal_modes_now();
}

void abandon_edited_line()
{
    if (!std::exchange(editing_line, false))
        return;
    rl_free_line_state();
    rl_callback_sigcleanup();
    rl_callback_handler_remove();
}

bool is_editing_line()
{
    return editing_line;
}

std::optional<edited_line> feed_line_editor()
{
    // The key is taken here, so that when an interrupt has emptied the input since the loop found it, the loop is
    // back in time to pass the interrupt on.
    const int descriptor = fileno(rl_instream ? rl_instream : stdin);
    if (isatty(descriptor)) {
        next_key = take_terminal_character(descriptor);
        if (!next_key)
            return std::nullopt;
    }
    {
        const scoped_restore beneath(inside_library, true);
        rl_callback_read_char();
    }
    next_key.reset();
    if (held_exception) {
        finished_line.reset();
        std::rethrow_exception(std::exchange(held_exception, nullptr));
    }
    return std::exchange(finished_line, std::nullopt);
}

void prepare_edited_line_again()
{
    if (!editing_line || prepared_after == times_continued())
        return;
    wait_for_terminal_foreground();
    prepared_after = times_continued();
    // Whoever had the terminal meanwhile has set modes of its own. A shell that gives a job the modes that its stop
    // found gives back the library's, of no use to begin from: the library goes back to those that it found before
    // its own. A shell that leaves its own modes for commands leaves those that the user last chose, changes made at
    // its prompt included, and they are the debugger's from now on. Then the library finds the present ones. What it
    // was in the middle of, such as a question, it shows again itself.
    const std::string found = terminal_modes_now();
    rl_deprep_terminal();
    if (found != prepared_modes)
        adopt_terminal_modes(found);
    const char* meta = rl_variable_value("input-meta");
    rl_prep_terminal(meta && std::strcmp(meta, "on") == 0);
    prepared_modes = terminal_modes_now();
    if (!inside_library)
        rl_forced_update_display();
}

void recall_requested_history_entry()
{
    if (const std::optional<int> position = std::exchange(requested_history_position, std::nullopt)) {
        rl_get_previous_history(where_history() - *position, 0);
        rl_redisplay();
    }
}

} // namespace kiv
