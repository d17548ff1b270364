/*
 * Keeps the registered interpreters and tracks which one is current and which is top level.
 * interp_set does the real switch: it suspends the old one, initializes the new one on first use
 * and resumes it, moving the global output pointer and interpreter name along. interpreter-exec
 * makes such a switch and then reverses it, whereas scoped_temporary_interpreter only swaps the
 * pointer. The event loop here drives the session and recovers the prompt after exceptions.
 */
#include "top/interpreter.h"

#include "cli/completer.h"
#include "common/catchers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "top/console_input.h"
#include "ui/event_loop.h"
#include "ui/query.h"
#include "ui/ui_out.h"
#include "utility/argument_vector.h"

#include <algorithm>

namespace kiv {
namespace {

// Owns them through pointers, so inserting at the front does not move the objects that current and
// top_level point to.
std::vector<std::unique_ptr<interp>> interpreters; // newest first
interp* current = nullptr;
interp* top_level = nullptr;

// Each word after the name is a separate command: the words `console', `next', `step' run two
// commands in console.
void interpreter_exec_command(std::string_view args, bool)
{
    if (args.empty())
        error_missing_argument("interpreter-exec command");
    const std::vector<std::string> words = argv_build(args);
    if (words.size() < 2)
        throw_formatted_error("usage: interpreter-exec <interpreter> [ <command> ... ]");
    interp* chosen = interp_lookup(words[0]);
    if (!chosen)
        throw_formatted_error("Could not find interpreter \"%s\".", words[0]);

    interp& previous = *current;
    // Both are silenced because the switch there checks the quiet flag of chosen and the switch
    // back that of previous.
    scoped_restore quiet_previous(previous.quiet, true);
    scoped_restore quiet_chosen(chosen->quiet, true);
    scoped_restore keep_uiout(current_uiout);
    interp_set(*chosen, false);
    // Declared last, so it runs first on leaving, by exception too, while both quiet flags are
    // still set; only then is the saved current_uiout put back.
    scope_exit switch_back([&] { interp_set(previous, false); });
    for (const std::string& command : std::span(words).subspan(1))
        if (chosen->exec(command))
            throw_formatted_error("error in command: \"%s\".", command);
}

completion_list interp_complete_names(cmd_list_element&, std::string_view text, std::string_view word)
{
    completion_list names;
    for (const auto& interpreter : interpreters)
        if (interpreter->name.starts_with(text))
            names.push_back(adjust_completion(interpreter->name, text, word));
    return names;
}

} // namespace

void start_event_loop()
{
    // When an event throws, more keeps its value of true, so the loop carries on after the
    // recovery.
    for (bool more = true; more;)
        if (!catch_errors([&] { more = do_one_event(); }, "", catch_mask::all))
            recover_console_input();
}

void interp::command_loop()
{
    display_top_level_prompt();
    start_event_loop();
}

void interp_add(std::unique_ptr<interp> interpreter)
{
    KIV_ASSERT(!interp_lookup(interpreter->name));
    interpreters.insert(interpreters.begin(), std::move(interpreter));
}

interp* interp_lookup(std::string_view name)
{
    const auto found = std::ranges::find(interpreters, name, &interp::name);
    return found == interpreters.end() ? nullptr : found->get();
}

void interp_set(interp& interpreter, bool is_top_level)
{
    // The top level can only be the first interpreter ever set.
    KIV_ASSERT(!is_top_level || !current);
    interp* const previous = std::exchange(current, &interpreter);
    if (is_top_level) {
        top_level = &interpreter;
        top_level_uiout = &interpreter.uiout();
    }
    if (previous) {
        previous->uiout().flush();
        previous->suspend();
    }

    interpreter_name = interpreter.name;
    // Marked before init runs, so init is not entered a second time even if it throws.
    if (!std::exchange(interpreter.initialized, true))
        interpreter.init(is_top_level);
    current_uiout = &interpreter.uiout();
    // Cleared before resume, so that hooks the new interpreter installs there survive.
    clear_interpreter_hooks();
    interpreter.resume();

    if (previous && !interpreter.quiet) {
        current_uiout->text(string_printf("Switching to interpreter \"%.24s\".\n", interpreter.name));
        display_top_level_prompt();
    }
}

void clear_interpreter_hooks()
{
    query_hook = nullptr;
    warning_hook = nullptr;
}

interp* current_interpreter()
{
    return current;
}

interp* top_level_interpreter()
{
    return top_level;
}

bool current_interp_display_prompt_p()
{
    return current && current->wants_prompt();
}

scoped_temporary_interpreter::scoped_temporary_interpreter(std::string_view name) : previous_(current)
{
    // An unknown name leaves current alone, and the destructor then restores the same value.
    if (interp* named = interp_lookup(name))
        current = named;
}

scoped_temporary_interpreter::~scoped_temporary_interpreter()
{
    current = previous_;
}

void _initialize_interpreters()
{
    add_top_command("interpreter-exec", command_class::support, interpreter_exec_command,
                    "Execute a command in an interpreter.  It takes two arguments:\n"
                    "The first argument is the name of the interpreter to use.\n"
                    "The second argument is the command to execute.\n")
        ->completer = interp_complete_names;
}

} // namespace kiv
