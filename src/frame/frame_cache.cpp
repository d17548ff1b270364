// The frame cache: its storage, the innermost and the selected frame, and finding a frame by its identity.

#include "arch/register_cache.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame_record.h"
#include "lang/language.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "target/trace_frame.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"

#include <unordered_map>

namespace kiv {

int frame_debug = 0;

namespace {

struct pending_destruction {
    void* object;
    void (*destroy)(void*);
};

// The objects in the pool that need their destructors, run when the cache is thrown away and at exit.
struct pending_destruction_list {
    std::vector<pending_destruction> entries;

    void run()
    {
        for (const auto& [object, destroy] : std::exchange(entries, {}))
            destroy(object);
    }
    ~pending_destruction_list() { run(); }
};

obstack frame_pool;
pending_destruction_list pending_destructions; // after the pool, so that it is destroyed first

frame_record* current_frame = nullptr;
frame_record* selected_frame = nullptr;

// The frames whose identity is known, by stack address. A register that is unwound through a chain of frames looks
// each of them up by identity, so a search from the innermost frame would make a backtrace quadratic.
std::unordered_multimap<core_addr, frame_record*> identified_frames;

void set_frame_id(frame_record* frame, const frame_id& id)
{
    frame->this_id = id;
    identified_frames.emplace(id.stack_addr, frame);
}

// On a corrupt stack identities repeat. Taking the innermost match ensures that unwinding a register always moves
// inward, and so ends.
frame_record* find_identified_frame(const frame_id& id, bool detached)
{
    frame_record* innermost = nullptr;
    auto [first, last] = identified_frames.equal_range(id.stack_addr);
    for (; first != last; ++first) {
        frame_record* frame = first->second;
        if (frame->detached == detached && (!innermost || frame->level < innermost->level) &&
            frame_id_eq(*frame->this_id, id))
            innermost = frame;
    }
    return innermost;
}

frame_record* create_sentinel_frame(program_space* pspace, regcache* registers)
{
    frame_record* frame = frame_pool.make<frame_record>();
    frame->level = -1;
    frame->pspace = pspace;
    frame->aspace = get_regcache_aspace(registers);
    frame->next = frame;
    frame->this_id = null_frame_id;
    make_sentinel(frame, registers);
    if (frame_debug)
        log_printf("{ create_sentinel_frame (...) -> %s }\n", frame_to_string(frame));
    return frame;
}

// Null if there is a stack to show.
const char* why_no_stack()
{
    if (!target_has_registers())
        return "No registers.";
    if (!target_has_stack())
        return "No stack.";
    if (!target_has_memory())
        return "No memory.";

    // A trace frame needs no live thread.
    if (get_traceframe_number() >= 0)
        return nullptr;
    if (inferior_ptid == null_ptid)
        return "No selected thread.";
    if (is_exited(inferior_ptid))
        return "Invalid selected thread.";
    return is_executing(inferior_ptid) ? "Target is executing." : nullptr;
}

language_number language_of_frame(frame_record* frame)
{
    std::optional<core_addr> address = frame ? get_frame_address_in_block_if_available(frame) : std::nullopt;
    const symtab* table = address ? find_pc_symtab(*address) : nullptr;
    return table ? table->language : language_number::unknown;
}

const char* frame_type_name(frame_type type)
{
    switch (type) {
    case NORMAL_FRAME: return "NORMAL_FRAME";
    case DUMMY_FRAME: return "DUMMY_FRAME";
    case INLINE_FRAME: return "INLINE_FRAME";
    case SIGTRAMP_FRAME: return "SIGTRAMP_FRAME";
    case ARCH_FRAME: return "ARCH_FRAME";
    case SENTINEL_FRAME: return "SENTINEL_FRAME";
    default: return "<unknown type>";
    }
}

} // namespace

obstack& frame_obstack()
{
    return frame_pool;
}

void destroy_with_frame_cache(void* object, void (*destroy)(void*))
{
    pending_destructions.entries.push_back({object, destroy});
}

void reinit_frame_cache()
{
    pending_destructions.run();
    identified_frames = decltype(identified_frames)();
    frame_pool.clear();

    if (current_frame)
        annotate_frames_invalid();
    current_frame = nullptr;
    selected_frame = nullptr;
    if (frame_debug)
        log_printf("{ reinit_frame_cache () }\n");
}

bool has_stack_frames()
{
    return !why_no_stack();
}

frame_record* get_current_frame()
{
    if (const char* reason = why_no_stack())
        throw_formatted_error("%s", reason);
    if (current_frame)
        return current_frame;

    // If not even the innermost frame can be unwound, the sentinel stands in for it.
    frame_record* sentinel = create_sentinel_frame(current_program_space, get_current_regcache());
    catch_exceptions(
        *current_uiout, [&] { current_frame = get_prev_frame(sentinel); }, catch_mask::error);
    if (!current_frame)
        current_frame = sentinel;
    return current_frame;
}

frame_record* create_new_frame(core_addr stack_address, core_addr pc)
{
    if (frame_debug)
        log_printf("{ create_new_frame (addr=0x%x, pc=0x%x) ", stack_address, pc);

    // The pc is given before any sniffer can ask for it.
    frame_record* sentinel = create_sentinel_frame(current_program_space, get_current_regcache());
    sentinel->prev_pc = {true, pc};

    frame_record* frame = frame_pool.make<frame_record>();
    frame->pspace = sentinel->pspace;
    frame->aspace = sentinel->aspace;
    frame->detached = true;
    frame->next = sentinel;
    unwinder_of(frame);

    // The frame is where the user says it is, even if a sniffer has already worked out an identity of its own.
    set_frame_id(frame, frame_id_build(stack_address, pc));

    if (frame_debug)
        log_printf("-> %s }\n", frame_to_string(frame));
    return frame;
}

frame_id get_frame_id(frame_record* frame)
{
    if (!frame)
        return null_frame_id;
    if (frame->this_id)
        return *frame->this_id;

    if (frame_debug)
        log_printf("{ get_frame_id (fi=%d) ", frame->level);
    frame_id id = unwinder_of(frame).this_id(frame, frame->prologue_cache);
    KIV_ASSERT(frame_id_p(id));

    // An unwinder that reads a register of the caller may have had the identity recorded meanwhile.
    if (!frame->this_id)
        set_frame_id(frame, id);
    if (frame_debug)
        log_printf("-> %s }\n", frame_id_to_string(id));
    return id;
}

frame_id get_frame_id_if_available(frame_record* frame)
{
    try {
        return get_frame_id(frame);
    } catch (const error_exception& error) {
        if (error.code != error_code::not_available)
            throw;
        return null_frame_id;
    }
}

frame_record* first_frame_with_same_id(frame_record* frame)
{
    return find_identified_frame(get_frame_id(frame), frame->detached);
}

frame_record* frame_find_by_id(const frame_id& id)
{
    if (!frame_id_p(id))
        return nullptr;
    for (bool detached : {false, true})
        if (frame_record* frame = find_identified_frame(id, detached))
            return frame;

    frame_record* frame = get_current_frame();
    while (!frame_id_eq(id, get_frame_id(frame))) {
        frame_record* caller = get_prev_frame(frame);
        if (!caller)
            return nullptr;

        // Real frames are ordered, so an identity that falls between two of them has gone.
        if (get_frame_type(frame) == NORMAL_FRAME && !frame_id_inner(get_frame_arch(frame), id, get_frame_id(frame)) &&
            frame_id_inner(get_frame_arch(caller), id, get_frame_id(caller)))
            return nullptr;
        frame = caller;
    }
    return frame;
}

void select_frame(frame_record* frame)
{
    selected_frame = frame;
    language_number language = language_of_frame(frame);
    if (language != language_number::unknown && language != current_language->la_number &&
        language_mode == selection_mode::automatic)
        language_select(language);
}

frame_record* get_selected_frame(std::string_view message)
{
    if (!selected_frame) {
        if (!message.empty() && !has_stack_frames())
            throw_formatted_error("%s", message);
        select_frame(get_current_frame());
    }
    return selected_frame;
}

frame_record* get_selected_frame_if_any()
{
    return has_stack_frames() ? get_selected_frame() : nullptr;
}

frame_record* selected_frame_or_null()
{
    return selected_frame;
}

language_number get_frame_language()
{
    return language_of_frame(get_selected_frame_if_any());
}

std::string frame_to_string(const frame_record* frame)
{
    if (!frame)
        return "<NULL frame>";

    const std::string unknown = "<unknown>";
    auto address_text = [&](const cached_address& cached) {
        return cached.address ? hex_string_32(*cached.address) : unknown;
    };
    return string_printf(
        "{level=%d,type=%s,unwind=%s,pc=%s,id=%s,func=%s}", frame->level,
        frame->unwind ? frame_type_name(frame->unwind->type) : unknown,
        frame->unwind ? host_address_string(frame->unwind) : unknown, address_text(frame->next->prev_pc),
        frame->this_id ? frame_id_to_string(*frame->this_id) : unknown, address_text(frame->next->prev_func));
}

} // namespace kiv
