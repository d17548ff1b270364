// The live register caches: one for each thread and architecture, for as long as its contents can be trusted.

#include "arch/register_cache.h"
#include "arch/register_dump.h"
#include "cli/command.h"
#include "common/observers.h"
#include "frame/frame.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/output.h"

namespace kiv {

namespace {

// Owns the caches. The raw pointers handed out below survive growth of the list but not
// registers_changed_ptid, so callers must not hold one across anything that may flush registers.
std::vector<regcache_ptr> thread_regcache_list;

// The architecture of the thread last asked about, to spare the target the question.
ptid last_thread_ptid = null_ptid;
// Null means that nothing is remembered, and the next call of get_thread_regcache asks the target.
kivarch* last_thread_arch = nullptr;

// A thread may have several caches, one for each architecture it has been read as, so both parts
// have to match.
regcache* find_regcache(ptid thread, kivarch* arch)
{
    for (const regcache_ptr& cache : thread_regcache_list)
        if (cache->thread == thread && get_regcache_arch(cache.get()) == arch)
            return cache.get();
    return nullptr;
}

void regcache_thread_ptid_changed(ptid old_ptid, ptid new_ptid)
{
    // Only the label changes; the register contents stay valid because it is still the same
    // thread. The loop does not stop at the first match, since there can be one cache per
    // architecture.
    for (const regcache_ptr& cache : thread_regcache_list)
        if (cache->thread == old_ptid)
            cache->thread = new_ptid;
}

void flushregs_command(std::string_view, bool from_tty)
{
    registers_changed();
    if (from_tty)
        filtered_printf("Register cache flushed.\n");
}

} // namespace

regcache* get_thread_arch_aspace_regcache(ptid thread, kivarch* arch, address_space* aspace)
{
    // An existing cache is returned whatever address space it was made with; `aspace` matters only
    // for a new one.
    if (regcache* cache = find_regcache(thread, arch))
        return cache;
    regcache* cache = thread_regcache_list.emplace_back(regcache_xmalloc_1(arch, aspace, false)).get();
    cache->thread = thread;
    return cache;
}

regcache* get_thread_arch_regcache(ptid thread, kivarch* arch)
{
    if (regcache* cache = find_regcache(thread, arch))
        return cache;
    // Looked up only after a miss, which spares the target the question when a cache exists. The
    // null thread has no address space to ask for.
    address_space* aspace = thread == null_ptid ? nullptr : target_thread_address_space(thread);
    return get_thread_arch_aspace_regcache(thread, arch, aspace);
}

regcache* get_thread_regcache(ptid thread)
{
    if (!last_thread_arch || last_thread_ptid != thread) {
        // If the target throws here, neither remembered value has changed, so the pair still
        // belongs together.
        last_thread_arch = target_thread_architecture(thread);
        last_thread_ptid = thread;
    }
    return get_thread_arch_regcache(thread, last_thread_arch);
}

regcache* get_current_regcache()
{
    return get_thread_regcache(inferior_ptid);
}

void registers_changed_ptid(ptid filter)
{
    std::erase_if(thread_regcache_list, [&](const regcache_ptr& cache) { return ptid_match(cache->thread, filter); });
    // The remembered architecture goes with the caches, since the thread may come back with
    // another one.
    if (ptid_match(last_thread_ptid, filter)) {
        last_thread_ptid = null_ptid;
        last_thread_arch = nullptr;
    }
    // Frames are worked out from the registers of the current thread, so they are rebuilt only
    // when that thread matches the filter.
    if (ptid_match(inferior_ptid, filter))
        reinit_frame_cache();
}

void registers_changed()
{
    registers_changed_ptid(wildcard_ptid);
}

void _initialize_regcache()
{
    observer_attach_target_changed([](target_vector*) { registers_changed(); });
    observer_attach_thread_ptid_changed(regcache_thread_ptid_changed);
    add_top_command("flushregs", command_class::internals, flushregs_command,
                    "Force kiv to flush its register cache (maintainer command)");
    add_register_dump_commands();
}

} // namespace kiv
