// The "agent" setting: whether a helper inside the program may take over some of the debugger's work.
#include "target/agent.h"
#include "cli/setting.h"
#include "common/observers.h"
#include "target/target.h"

#include <utility>

namespace kiv {

namespace {

enum class agent_use { on, off };
// Indexed by agent_use, so the order must match the enumerators: off is 1 and names "off".
constexpr const char* agent_use_names[] = {"on", "off"};

agent_use agent_setting = agent_use::off;

// The target may refuse with an error as well as with its answer.
void tell_target(bool)
{
    // The command has already stored the new value. It is taken out and replaced by off before the
    // target is asked, so if the target throws, both the setting and use_agent are left off.
    const bool wanted = std::exchange(agent_setting, agent_use::off) == agent_use::on;
    use_agent = false;
    // The target is told about "off" too, but its answer counts only when the agent is wanted.
    if (current_target.to_switch_agent(wanted) && wanted) {
        agent_setting = agent_use::on;
        use_agent = true;
    }
}

void look_for_agent(objfile* file)
{
    // The notice can come without a file. Once the agent has been found, later files are not
    // searched.
    if (file && !agent_loaded())
        agent_look_up_symbols(file);
}

} // namespace

void _initialize_agent()
{
    // Watches new object files whatever the setting is, so the agent's symbols can be known before
    // the user turns it on.
    observer_attach_new_objfile(look_for_agent);
    add_setshow_enum_cmd(agent_setting, agent_use_names,
                         {.name = "agent",
                          .category = command_class::running,
                          .set_doc = "Set debugger's willingness to use agent as a helper.",
                          .show_doc = "Show debugger's willingness to use agent as a helper.",
                          .help_doc = "If on, KIV will delegate some of the debugging operations to the\n"
                                      "agent, if the target supports it.  This will speed up those\n"
                                      "operations that are supported by the agent.\n"
                                      "If off, KIV will not use agent, even if such is supported by the\n"
                                      "target.",
                          .show_format = "Debugger's willingness to use agent in inferior as a helper is %s.\n",
                          .after_set = tell_target});
}

} // namespace kiv
