// The variable $_siginfo: the signal information of the current thread's last signal, which lives in the target.
#include "arch/kivarch.h"
#include "common/errors.h"
#include "run/control_state.h"
#include "target/target.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/value.h"

namespace kiv {
namespace {

// Reads and writes go straight to the target, so what is seen or changed belongs to the thread
// selected at that moment, not at the time the value was made. The offset and the size of the
// value limit the transfer, so one member of the structure can be read or set without the rest.
class siginfo_access final : public computed_value_ops {
public:
    void read(value* v) override
    {
        require_stopped_thread();
        const std::span<byte> contents = value_contents_all_raw(v);
        // A short transfer counts as a failure: 100 bytes out of 128 raise the error.
        if (target_read(&current_target, TARGET_OBJECT_SIGINFO, {}, contents, value_offset(v)) != std::ssize(contents))
            throw_formatted_error("Unable to read siginfo");
    }

    void write(value* to, value* from) override
    {
        require_stopped_thread();
        const std::span<const byte> contents = value_contents(from);
        if (target_write(&current_target, TARGET_OBJECT_SIGINFO, {}, contents, value_offset(to)) !=
            std::ssize(contents))
            throw_formatted_error("Unable to write siginfo");
    }

private:
    // Called before each transfer. The test for null_ptid comes first because the other two ask
    // about a particular thread.
    static void require_stopped_thread()
    {
        if (inferior_ptid == null_ptid)
            throw_formatted_error("No thread selected.");
        if (is_exited(inferior_ptid))
            throw_formatted_error("The current thread has terminated");
        if (is_running(inferior_ptid))
            throw_formatted_error("Selected thread is running.");
    }
};

value* make_siginfo_value(kivarch* arch, internalvar*, int)
{
    // Without a thread, a stack or a type for the architecture the variable is void, so naming it
    // is no error.
    if (target_has_stack() && inferior_ptid != null_ptid && kivarch_get_siginfo_type_p(arch))
        return allocate_computed_value(kivarch_get_siginfo_type(arch), std::make_shared<siginfo_access>());
    return allocate_value(arch_builtin_types(arch).builtin_void);
}

constexpr lazy_internalvar_ops siginfo_ops{make_siginfo_value, nullptr, nullptr};

} // namespace

void register_siginfo_variable()
{
    create_lazy_internalvar("_siginfo", siginfo_ops);
}

} // namespace kiv
