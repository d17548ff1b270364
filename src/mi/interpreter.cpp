// The machine interface as an interpreter, once for each version of the protocol.
#include "top/interpreter.h"

#include "common/options.h"
#include "mi/execute.h"
#include "mi/notifications.h"
#include "mi/output.h"
#include "top/console_input.h"
#include "top/quit.h"
#include "ui/escapes.h"
#include "ui/event_loop.h"

namespace kiv {
namespace {

void mi_command_input_handler(std::optional<std::string> line)
{
    if (!line)
        force_quit({}, true);
    quit_flag = 0;
    current_interpreter()->exec(*line);
    mi_write_prompt();
}

class mi_interpreter final : public interp {
public:
    mi_interpreter(std::string_view its_name, int version) : interp(its_name), output_(version) {}

    void init(bool top_level) override
    {
        if (!top_level)
            return;
        mi_raw_output = std_out_stream;
        mi_start_notifications(output_);
    }

    void resume() override
    {
        // As the console's guest it writes wherever the console does at the time.
        if (!top_level_is_mi_like() && std_out_stream != mi_streams().out)
            mi_raw_output = std_out_stream;
        mi_streams().install();
        setup_plain_input(mi_command_input_handler);
        foreground_execution = false;
        mi_install_load_progress();
    }

    void suspend() override { disable_console_input(); }

    // A failure is an answer like any other.
    std::optional<exception> exec(std::string_view command) override
    {
        mi_execute_line(command, output_);
        return std::nullopt;
    }

    bool wants_prompt() const override { return false; }
    ui_out& uiout() override { return output_; }
    ui_file** raw_output() override { return &mi_raw_output; }

    void command_loop() override
    {
        print_sevenbit_strings = true;
        mi_write_prompt();
        start_event_loop();
    }

private:
    mi_out output_;
};

} // namespace

void _initialize_mi_interp()
{
    interp_add(std::make_unique<mi_interpreter>("mi1", 1));
    interp_add(std::make_unique<mi_interpreter>("mi2", 2));
    interp_add(std::make_unique<mi_interpreter>("mi3", 3));
    interp_add(std::make_unique<mi_interpreter>("mi", 2));
}

} // namespace kiv
