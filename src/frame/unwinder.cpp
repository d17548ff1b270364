#include "frame/unwinder.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "frame/frame_record.h"
#include "frame/frame_values.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

namespace {

// What an architecture has registered, each in the order in which it is tried.
struct unwinder_table {
    static constexpr int first_prepended = 2;

    std::vector<const frame_unwinder*> unwinders = {&dummy_frame_unwinder(), &inline_frame_unwinder()};
    std::vector<frame_base_sniffer*> base_sniffers;
};

const data_key<kivarch, unwinder_table> unwinder_tables;

class sentinel_unwinder final : public frame_unwinder {
public:
    constexpr sentinel_unwinder() : frame_unwinder(SENTINEL_FRAME) {}

    frame_id this_id(frame_record*, frame_cache_slot&) const override
    {
        KIV_INTERNAL_ERROR("sentinel_frame_this_id called");
    }

    value* prev_register(frame_record*, frame_cache_slot& cache, int regnum) const override
    {
        value* result = regcache_cooked_read_value(*cache.get<regcache*>(), regnum);
        value_frame_id_ref(result) = null_frame_id;
        return result;
    }

    kivarch* prev_arch(frame_record*, frame_cache_slot& cache) const override
    {
        return get_regcache_arch(*cache.get<regcache*>());
    }
};

class default_base_finder final : public frame_base_finder {
public:
    constexpr default_base_finder() : frame_base_finder(nullptr) {}

    core_addr this_base(frame_record* frame, frame_cache_slot&) const override { return get_frame_base(frame); }
};

// The unwinder is attached while its sniffer runs, because the frame's address in block depends on the frame's type.
bool try_unwinder(frame_record* frame, const frame_unwinder* unwinder)
{
    frame->unwind = unwinder;
    scope_exit detach([&] {
        frame->unwind = nullptr;
        frame->prologue_cache.clear();
        frame->next->prev_func = {};
    });
    try {
        if (unwinder->sniffer(frame, frame->prologue_cache)) {
            detach.release();
            return true;
        }
        KIV_ASSERT(frame->prologue_cache.empty() && !frame->prev_p && !frame->this_id);
    } catch (const error_exception& error) {
        if (error.code != error_code::not_available)
            throw;
    }
    return false;
}

void frame_unwind_find_by_frame(frame_record* frame)
{
    for (const frame_unwinder* unwinder : unwinder_tables.get_or_create(get_frame_arch(frame)).unwinders)
        if (try_unwinder(frame, unwinder))
            return;
    KIV_INTERNAL_ERROR("frame_unwind_find_by_frame failed");
}

const frame_base_finder* frame_base_find_by_frame(frame_record* frame)
{
    static constexpr default_base_finder default_base;
    for (frame_base_sniffer* sniffer : unwinder_tables.get_or_create(get_frame_arch(frame)).base_sniffers)
        if (const frame_base_finder* finder = sniffer(frame))
            return finder;
    return &default_base;
}

core_addr ask_base_finder(frame_record* frame,
                          core_addr (frame_base_finder::*question)(frame_record*, frame_cache_slot&) const)
{
    if (get_frame_type(frame) != NORMAL_FRAME)
        return 0;
    if (!frame->base)
        frame->base = frame_base_find_by_frame(frame);
    bool shares_cache = frame->base->unwinder == frame->unwind;
    return (frame->base->*question)(frame, shares_cache ? frame->prologue_cache : frame->base_cache);
}

value* new_register_value(frame_record* frame, int regnum)
{
    return allocate_value(register_type(frame_unwind_arch(frame), regnum));
}

} // namespace

bool frame_unwinder::sniffer(frame_record*, frame_cache_slot&) const
{
    return true;
}

frame_stop_reason frame_unwinder::stop_reason(frame_record*, frame_cache_slot&) const
{
    return frame_stop_reason::none;
}

kivarch* frame_unwinder::prev_arch(frame_record* frame, frame_cache_slot&) const
{
    return get_frame_arch(frame);
}

core_addr frame_base_finder::this_locals(frame_record* frame, frame_cache_slot& cache) const
{
    return this_base(frame, cache);
}

core_addr frame_base_finder::this_args(frame_record* frame, frame_cache_slot& cache) const
{
    return this_base(frame, cache);
}

void make_sentinel(frame_record* frame, regcache* registers)
{
    static constexpr sentinel_unwinder unwinder;
    frame->unwind = &unwinder;
    frame->prologue_cache.emplace<regcache*>(registers);
}

const frame_unwinder& unwinder_of(frame_record* frame)
{
    if (!frame->unwind)
        frame_unwind_find_by_frame(frame);
    return *frame->unwind;
}

bool frame_unwinder_is(frame_record* frame, const frame_unwinder* unwinder)
{
    return &unwinder_of(frame) == unwinder;
}

void frame_unwind_prepend_unwinder(kivarch* arch, const frame_unwinder* unwinder)
{
    std::vector<const frame_unwinder*>& unwinders = unwinder_tables.get_or_create(arch).unwinders;
    unwinders.insert(unwinders.begin() + unwinder_table::first_prepended, unwinder);
}

void frame_unwind_append_unwinder(kivarch* arch, const frame_unwinder* unwinder)
{
    unwinder_tables.get_or_create(arch).unwinders.push_back(unwinder);
}

void frame_base_append_sniffer(kivarch* arch, frame_base_sniffer* sniffer)
{
    unwinder_tables.get_or_create(arch).base_sniffers.push_back(sniffer);
}

core_addr get_frame_base_address(frame_record* frame)
{
    return ask_base_finder(frame, &frame_base_finder::this_base);
}

core_addr get_frame_locals_address(frame_record* frame)
{
    return ask_base_finder(frame, &frame_base_finder::this_locals);
}

core_addr get_frame_args_address(frame_record* frame)
{
    return ask_base_finder(frame, &frame_base_finder::this_args);
}

value* frame_unwind_got_optimized(frame_record* frame, int regnum)
{
    value* result = new_register_value(frame, regnum);
    set_value_optimized_out(result, true);
    return result;
}

value* frame_unwind_got_unavailable(frame_record* frame, int regnum)
{
    value* result = new_register_value(frame, regnum);
    mark_value_bytes_unavailable(result, 0, static_cast<int>(value_contents_raw(result).size()));
    return result;
}

value* frame_unwind_got_register(frame_record* frame, int, int other_regnum)
{
    return value_of_register_lazy(frame, other_regnum);
}

value* frame_unwind_got_memory(frame_record* frame, int regnum, core_addr address)
{
    value* result = value_at_lazy(register_type(frame_unwind_arch(frame), regnum), address);
    set_value_stack(result, true);
    return result;
}

value* frame_unwind_got_constant(frame_record* frame, int regnum, ulongest number)
{
    value* result = new_register_value(frame, regnum);
    store_unsigned_integer(value_contents_raw(result), kivarch_byte_order(frame_unwind_arch(frame)), number);
    return result;
}

value* frame_unwind_got_bytes(frame_record* frame, int regnum, std::span<const byte> bytes)
{
    return value_from_bytes(register_type(frame_unwind_arch(frame), regnum), bytes);
}

value* frame_unwind_got_address(frame_record* frame, int regnum, core_addr address)
{
    value* result = new_register_value(frame, regnum);
    pack_long(value_contents_raw(result), value_type(result), address);
    return result;
}

} // namespace kiv
