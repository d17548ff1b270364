// The order in which the modules come into being.
#include "arch/selection.h"
#include "cli/builtin_commands.h"
#include "cli/page_settings.h"
#include "common/errors.h"
#include "common/options.h"
#include "lang/language.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "top/console_input.h"
#include "top/signal_catchers.h"
#include "top/startup.h"
#include "top/terminal.h"
#include "utility/regex/regex.h"

namespace kiv {

void _initialize_target();

#define KIV_MODULE(name) void _initialize_##name();
#include "top/modules.def"
#undef KIV_MODULE

namespace {

void register_all_modules()
{
#define KIV_MODULE(name) _initialize_##name();
#include "top/modules.def"
#undef KIV_MODULE
}

} // namespace

void initialize_debugger()
{
    connect_console();
    // Before the screen size is asked for, which makes the line editor look at the terminal.
    initialize_line_editor();
    _initialize_target();
    register_page_settings();
    register_all_modules();
    initialize_progspace();
    initialize_inferiors(!interpreter_name.starts_with("mi"));
    initialize_current_architecture();
    cli_cmds_init();
    init_stdin_terminal();
    install_signal_catchers();
    // A long search ends at Ctrl-C, as other commands do.
    regex_interrupt_check = check_quit;
    language_select(language_number::c);
    expected_language = current_language;
}

} // namespace kiv
