// "set logging": copying or redirecting all output to a file.
#include "cli/setting.h"
#include "common/cleanups.h"
#include "common/errors.h"
#include "top/interpreter.h"
#include "ui/output.h"
#include "utility/text.h"

#include <string>
#include <utility>

namespace kiv {
namespace {

std::string logging_file_name = "kiv.txt";
bool logging_overwrite = false;
bool logging_redirect = false;

// Stands in for the screen while a log is kept. It lives for ever and without a file it only passes output on, so a
// suspended interpreter that still remembers it comes to no harm.
class log_stream final : public ui_file {
public:
    void write(std::string_view text) override
    {
        if (!file || !logging_redirect)
            show(text);
        if (file) {
            if (logging_redirect)
                unwritten_.append(text);
            file->write(text);
            stop_if_failed();
            if (file && unwritten_.size() > unwritten_limit)
                flush_file();
        }
    }

    void flush() override
    {
        screen->flush();
        if (file)
            flush_file();
    }

    bool isatty() const override { return (!file || !logging_redirect) && screen->isatty(); }

    // The line typed after the prompt ends it, and a newline that the next output begins with is that output's own.
    void prompt_shown() override
    {
        screen_line_ = screen_line::ended;
        screen->prompt_shown();
    }

    // What the file still holds is written before it is closed, so that a failure is reported here too.
    void close_file()
    {
        if (!file)
            return;
        flush_file();
        file.reset();
        unwritten_.clear();
    }

    ui_file* screen = nullptr;
    std::unique_ptr<stdio_file> file;
    std::string file_name;

private:
    void flush_file()
    {
        file->flush();
        stop_if_failed();
        unwritten_.clear();
    }

    void show(std::string_view text)
    {
        if (text.empty())
            return;
        // The newline that the report of a failure put in early is not repeated.
        if (screen_line_ == screen_line::ended_early)
            consume_prefix(text, "\n");
        screen_line_ = text.empty() || text.ends_with('\n') ? screen_line::ended : screen_line::open;
        screen->write(text);
    }

    // A log that cannot be written, say to a full disk, is given up once and for all; what would have gone only to it
    // goes to the screen from then on, beginning with what it held but may not have written. The report has a line
    // of its own, even when the failure shows in the middle of one.
    void stop_if_failed()
    {
        if (!file->has_failed())
            return;
        const int error_number = errno;
        file.reset();
        set_wrap_point("");
        const bool ends_line = screen_line_ == screen_line::open;
        if (ends_line)
            show("\n");
        report_warning("Logging to %s stopped: %s", file_name, system_error_text(error_number));
        if (ends_line)
            screen_line_ = screen_line::ended_early;
        show(std::exchange(unwritten_, {}));
    }

    // Where the screen's line stands, which only this stream sees whole: errors, traces and the prompt pass the
    // pager by, and it counts nothing while it does not page.
    enum class screen_line { ended, open, ended_early };
    screen_line screen_line_ = screen_line::ended;

    // What went only to the file since it was last flushed, which a failure may have lost. Past the limit the file is
    // flushed, so that a long listing is not held twice.
    std::string unwritten_;
    static constexpr std::size_t unwritten_limit = 64 * 1024;
} active_log;

// What the log displaced: the one stream beneath an interpreter's own, or else all five.
ui_file** displaced_raw_output = nullptr;
output_streams displaced_streams;
bool announced_as_redirected = false;

command_list set_logging_list, show_logging_list;

void announce_mode(ui_file& stream, std::string_view file_name)
{
    if (logging_redirect)
        unfiltered_fprintf(stream, "Redirecting output to %s.\n", file_name);
    else
        unfiltered_fprintf(stream, "Copying output to %s.\n", file_name);
}

void install_log()
{
    displaced_raw_output = current_interpreter()->raw_output();
    if (!displaced_raw_output)
        displaced_raw_output = top_level_interpreter()->raw_output();
    displaced_streams = output_streams::current();
    ui_file*& screen = displaced_raw_output ? *displaced_raw_output : std_out_stream;
    if (screen != &active_log)
        active_log.screen = screen;
    if (displaced_raw_output)
        screen = &active_log;
    else
        output_streams::all(active_log).install();
}

void remove_log()
{
    if (displaced_raw_output)
        *displaced_raw_output = active_log.screen;
    else if (std_out_stream == &active_log)
        displaced_streams.install();
    active_log.close_file();
}

void set_logging_on(std::string_view args, bool from_tty)
{
    if (!args.empty())
        logging_file_name = args;
    if (active_log.file) {
        unfiltered_printf("Already logging to %s.\n", active_log.file_name);
        return;
    }
    std::unique_ptr<stdio_file> file = stdio_file_open(logging_file_name, logging_overwrite ? "w" : "a");
    // The file was perhaps named by an earlier command: the refusal says which.
    if (!file)
        raise_error_with_errno("set logging: " + logging_file_name);
    if (from_tty)
        announce_mode(*std_out_stream, logging_file_name);
    std_out_stream->flush();

    active_log.file = std::move(file);
    active_log.file_name = logging_file_name;
    announced_as_redirected = logging_redirect;
    install_log();
}

void set_logging_off(std::string_view, bool from_tty)
{
    if (!active_log.file)
        return;
    remove_log();
    if (from_tty)
        unfiltered_printf("Done logging to %s.\n", active_log.file_name);
}

void set_logging_overwrite(bool)
{
    if (active_log.file)
        report_warning("Currently logging to %s.  Turn the logging off and on to make the new setting effective.",
                       active_log.file_name);
}

void set_logging_redirect(bool from_tty)
{
    if (std::exchange(announced_as_redirected, logging_redirect) != logging_redirect && active_log.file && from_tty)
        announce_mode(displaced_raw_output ? *std_out_stream : *active_log.screen, active_log.file_name);
}

void set_logging_command(std::string_view, bool)
{
    unfiltered_puts("\"set logging\" lets you log output to a file.\n"
                    "Usage: set logging on [FILENAME]\n"
                    "       set logging off\n"
                    "       set logging file FILENAME\n"
                    "       set logging overwrite [on|off]\n"
                    "       set logging redirect [on|off]\n");
}

void show_logging_command(std::string_view, bool)
{
    if (active_log.file)
        unfiltered_printf("Currently logging to \"%s\".\n", active_log.file_name);
    if (!active_log.file || logging_file_name != active_log.file_name)
        unfiltered_printf("Future logs will be written to %s.\n", logging_file_name);
    unfiltered_puts(logging_overwrite ? "Logs will overwrite the log file.\n"
                                      : "Logs will be appended to the log file.\n");
    if (active_log.file)
        unfiltered_puts(logging_redirect ? "Output is being sent only to the log file.\n"
                                         : "Output is being logged and displayed.\n");
    else
        unfiltered_puts(logging_redirect ? "Output will be sent only to the log file.\n"
                                         : "Output will be logged and displayed.\n");
}

} // namespace

void _initialize_cli_logging()
{
    // The log is complete when the debugger ends, or its end is reported as lost.
    make_final_cleanup([] { active_log.close_file(); });
    constexpr command_class support = command_class::support;
    constexpr setting_lists lists{&set_logging_list, &show_logging_list};

    add_prefix_cmd("logging", support, set_logging_command, "Set logging options", set_logging_list, "set logging ",
                   false, setlist);
    add_prefix_cmd("logging", support, show_logging_command, "Show logging options", show_logging_list, "show logging ",
                   false, showlist);
    add_cmd("on", support, set_logging_on, "Enable logging.", set_logging_list);
    add_cmd("off", support, set_logging_off, "Disable logging.", set_logging_list);
    add_setshow_filename_cmd(logging_file_name, {.name = "file",
                                                 .category = support,
                                                 .lists = lists,
                                                 .set_doc = "Set the current logfile.",
                                                 .show_doc = "Show the current logfile.",
                                                 .help_doc = "The logfile is used when directing KIV's output.",
                                                 .show_format = "The current logfile is \"%s\".\n"});
    add_setshow_boolean_cmd(logging_overwrite,
                            {.name = "overwrite",
                             .category = support,
                             .lists = lists,
                             .set_doc = "Set whether logging overwrites or appends to the log file.",
                             .show_doc = "Show whether logging overwrites or appends to the log file.",
                             .help_doc = "If set, logging overrides the log file.",
                             .show_format = "Whether logging overwrites or appends to the log file is %s.\n",
                             .after_set = set_logging_overwrite});
    add_setshow_boolean_cmd(logging_redirect,
                            {.name = "redirect",
                             .category = support,
                             .lists = lists,
                             .set_doc = "Set the logging output mode.",
                             .show_doc = "Show the logging output mode.",
                             .help_doc = "If redirect is off, output will go to both the screen and the log file.\n"
                                         "If redirect is on, output will go only to the log file.",
                             .show_format = "The logging output mode is %s.\n",
                             .after_set = set_logging_redirect});
}

} // namespace kiv
