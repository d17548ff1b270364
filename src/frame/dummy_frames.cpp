/*
 * Keeps a record of the program state saved before each call that the debugger makes, and unwinds
 * the frames where those calls entered the program. A call is pushed with its frame identity, and
 * later either popped, which restores the state, or discarded. While its record is on the list,
 * the sniffer can match a frame to it by identity; the frame then answers from its own copy of the
 * saved registers and needs the record no longer.
 */
#include "frame/dummy_frames.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/register_dump.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "frame/frame_record.h"
#include "run/thread.h"
#include "ui/output.h"
#include "value/value.h"

#include <algorithm>
#include <list>

namespace kiv {

namespace {

struct dummy_frame {
    frame_id id;
    saved_program_state_ptr caller_state;
};

std::list<dummy_frame> dummy_frame_stack; // the newest call first

auto dummy_frame_lookup(const frame_id& id)
{
    // The search starts at the newest call, so that one wins if two records have equal identities.
    return std::ranges::find_if(dummy_frame_stack, [&](const dummy_frame& dummy) { return frame_id_eq(dummy.id, id); });
}

class dummy_unwinder final : public frame_unwinder {
public:
    constexpr dummy_unwinder() : frame_unwinder(DUMMY_FRAME) {}

    bool sniffer(frame_record* frame, frame_cache_slot& cache) const override
    {
        // With no call under way, the architecture need not be asked to work out an identity.
        if (dummy_frame_stack.empty())
            return false;
        frame_id id = kivarch_dummy_id(get_frame_arch(frame), frame);
        auto dummy = dummy_frame_lookup(id);
        if (dummy == dummy_frame_stack.end())
            return false;
        cache.emplace<recognised_frame>(id, regcache_dup(program_state_registers(dummy->caller_state.get())));
        return true;
    }

    frame_id this_id(frame_record*, frame_cache_slot& cache) const override
    {
        return cache.get<recognised_frame>()->id;
    }

    value* prev_register(frame_record*, frame_cache_slot& cache, int regnum) const override
    {
        value* saved = regcache_cooked_read_value(cache.get<recognised_frame>()->caller_registers.get(), regnum);
        // The value was read from the copy, not from a place in the program, so it must not pass
        // for something that can be assigned to.
        value_lval_ref(saved) = not_lval;
        return saved;
    }

    kivarch* prev_arch(frame_record*, frame_cache_slot& cache) const override
    {
        return get_regcache_arch(cache.get<recognised_frame>()->caller_registers.get());
    }

private:
    struct recognised_frame {
        frame_id id;
        regcache_ptr caller_registers; // a copy, for the call's record may be discarded before the frame is
    };
};

void maintenance_print_dummy_frames(std::string_view args, bool)
{
    print_to_optional_file(args, "maintenance print dummy-frames", [](ui_file& stream) {
        for (const dummy_frame& dummy : dummy_frame_stack)
            unfiltered_fprintf(stream, "%s: id=%s\n", host_address_string(&dummy), frame_id_to_string(dummy.id));
    });
}

} // namespace

const frame_unwinder& dummy_frame_unwinder()
{
    static constexpr dummy_unwinder unwinder;
    return unwinder;
}

void dummy_frame_push(saved_program_state_ptr caller_state, const frame_id& id)
{
    dummy_frame_stack.push_front({id, std::move(caller_state)});
}

void dummy_frame_pop(const frame_id& id)
{
    auto found = dummy_frame_lookup(id);
    KIV_ASSERT(found != dummy_frame_stack.end());
    // The record leaves the list before anything is restored, so an error in the restoring cannot
    // leave it there to be found again. The local copy also keeps the identity alive for the
    // observers.
    dummy_frame dummy = std::move(*found);
    dummy_frame_stack.erase(found);

    restore_program_state(std::move(dummy.caller_state));
    observer_notify_dummy_frame_popped(dummy.id);
    // Restoring the state changes registers, so frames built before it no longer describe the
    // thread.
    reinit_frame_cache();
}

void dummy_frame_discard(const frame_id& id)
{
    if (auto found = dummy_frame_lookup(id); found != dummy_frame_stack.end())
        dummy_frame_stack.erase(found);
}

void _initialize_dummy_frame()
{
    add_cmd("dummy-frames", command_class::internals, maintenance_print_dummy_frames,
            "Print the contents of the internal dummy-frame stack.", maintenanceprintlist);
    // Records of an earlier process mean nothing in a new one; they are dropped without restoring
    // anything.
    observer_attach_inferior_created([](target_vector*, bool) { dummy_frame_stack.clear(); });
}

} // namespace kiv
