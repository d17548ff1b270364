// The interpreter that a person talks to.
#include "cli/execute.h"
#include "common/catchers.h"
#include "top/console_input.h"
#include "top/interpreter.h"
#include "ui/cli_out.h"
#include "ui/ui_file.h"

namespace kiv {
namespace {

class console_interpreter final : public interp {
public:
    console_interpreter() : interp("console") {}

    // Within a session of the machine interface, console text must go on being wrapped in records.
    void init(bool) override { streams_ = output_streams::current(); }

    void resume() override
    {
        streams_.install();
        setup_console_input();
    }

    void suspend() override
    {
        streams_ = output_streams::current();
        disable_console_input();
    }

    std::optional<exception> exec(std::string_view command) override
    {
        return catch_exceptions(console_uiout_, [&] { execute_command_line(command, true); }, catch_mask::all);
    }

    bool wants_prompt() const override { return !quiet; }
    ui_out& uiout() override { return console_uiout_; }

private:
    cli_out console_uiout_;
    output_streams streams_{};
};

} // namespace

void _initialize_cli_interp()
{
    interp_add(std::make_unique<console_interpreter>());
}

} // namespace kiv
