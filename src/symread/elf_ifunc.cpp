// Indirect functions: an ELF symbol whose address is a resolver, which the run-time calls to choose the code that
// the name stands for. The choice is learnt from a cache of earlier answers, from the GOT slot that the run-time
// filled, by calling the resolver in the program, or by letting a breakpoint wait for the resolver to return.
#include "symread/elf_ifunc.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/breakpoint.h"
#include "breakpoint/creation.h"
#include "breakpoint/internal.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame.h"
#include "frame/function_lookup.h"
#include "ruk/section.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "target/target.h"
#include "target/transfer.h"
#include "utility/byte_order.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/value.h"

#include <string>
#include <unordered_map>

namespace kiv {

namespace {

struct ifunc_name_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const
    {
        unsigned h = 0;
        for (const char c : name)
            h = h * 67 + static_cast<unsigned char>(c) - 113;
        return h;
    }
};

// The resolved addresses of an object file's indirect functions, by name.
using ifunc_cache = std::unordered_map<std::string, core_addr, ifunc_name_hash, std::equal_to<>>;

const data_key<objfile, ifunc_cache> ifunc_cache_of_objfile;

core_addr code_address(kivarch* arch, core_addr address)
{
    return kivarch_convert_from_func_ptr_addr(arch, address, &current_target);
}

std::optional<core_addr> elf_ifunc_resolve_name(std::string_view name)
{
    if (std::optional<core_addr> found = elf_zelk_ifunc_resolve_by_cache(name))
        return found;
    return elf_ifunc_resolve_by_got_slot(name);
}

core_addr elf_ifunc_resolve_addr(kivarch* arch, core_addr pc)
{
    std::optional<std::string> name;
    if (const std::optional<function_extent> function = find_pc_partial_function(pc);
        function && function->start == pc && function->name) {
        name = function->name;
        if (const std::optional<core_addr> found = elf_ifunc_resolve_name(*name))
            return *found;
    }

    value* resolver = value_at_lazy(arch_builtin_types(arch).builtin_function_returning_function_pointer, pc);
    const core_addr address = code_address(arch, value_as_address(call_function_by_hand(resolver, {})));
    if (name)
        elf_ifunc_record_cache(*name, address);
    return address;
}

bool waits_for(breakpoint* b_return, int thread, core_addr caller_pc, const frame_id& caller)
{
    KIV_ASSERT(b_return->type == bp_zelk_ifunc_resolver_return);
    KIV_ASSERT(b_return->locations.size() == 1);
    KIV_ASSERT(frame_id_p(b_return->frame_id));
    return b_return->thread == thread && b_return->first_location()->requested_address == caller_pc &&
           frame_id_eq(b_return->frame_id, caller);
}

// Each call of the resolver, in any thread or recursion, waits for its own return.
void elf_zelk_ifunc_resolver_stop(breakpoint* b)
{
    KIV_ASSERT(b->type == bp_zelk_ifunc_resolver);
    frame_record* caller = get_prev_frame(get_current_frame());
    if (!caller)
        return;
    const frame_id caller_id = get_stack_frame_id(caller);
    const core_addr caller_pc = get_frame_pc(caller);
    const thread_record* current = inferior_thread();
    const int thread = current->number;

    for (breakpoint* b_return = b->related_breakpoint; b_return != b; b_return = b_return->related_breakpoint)
        if (waits_for(b_return, thread, caller_pc, caller_id))
            return;

    const sal_record position{.pspace = current_inferior()->pspace,
                              .section = find_pc_overlay(caller_pc),
                              .pc = caller_pc,
                              .explicit_pc = true};
    breakpoint* b_return = set_momentary_breakpoint(get_frame_arch(caller), position, caller_id,
                                                    bp_zelk_ifunc_resolver_return, current->ptid);
    KIV_ASSERT(b_return->related_breakpoint == b_return);
    b_return->related_breakpoint = b->related_breakpoint;
    b->related_breakpoint = b_return;
}

// The resolver has answered: the user's breakpoint moves to the function that it chose.
void elf_zelk_ifunc_resolver_return_stop(breakpoint* b)
{
    KIV_ASSERT(b->type == bp_zelk_ifunc_resolver_return);
    kivarch* arch = get_frame_arch(get_current_frame());
    regcache* registers = get_current_regcache();

    while (b->related_breakpoint != b) {
        breakpoint* next = b->related_breakpoint;
        if (b->type == bp_zelk_ifunc_resolver_return)
            delete_breakpoint(b);
        else if (b->type != bp_zelk_ifunc_resolver)
            KIV_INTERNAL_ERROR("handle_inferior_event: Invalid zelk-indirect-function breakpoint type %d",
                               static_cast<int>(b->type));
        b = next;
    }
    KIV_ASSERT(b->type == bp_zelk_ifunc_resolver);
    KIV_ASSERT(b->locations.size() == 1);

    const builtin_type_set& types = arch_builtin_types(arch);
    value* resolver =
        value_at_lazy(types.builtin_function_returning_function_pointer, b->first_location()->related_address);
    value* answer = allocate_value(types.builtin_function_pointer);
    kivarch_return_value(arch, resolver, value_type(answer), registers, value_contents_raw(answer), {});
    const core_addr resolved = code_address(arch, value_as_address(answer));

    KIV_ASSERT(current_program_space == b->pspace || b->pspace == nullptr);
    elf_ifunc_record_cache(b->addr_string, resolved);

    sal_record position = find_pc_line(resolved, false);
    position.pc = resolved;
    position.pspace = current_program_space;
    b->type = bp_breakpoint;
    replace_breakpoint_locations(b, std::span(&position, 1), {});
}

} // namespace

const indirect_function_ops elf_ifunc_ops = {
    .resolve_address = elf_ifunc_resolve_addr,
    .resolve_name = elf_ifunc_resolve_name,
    .resolver_stop = elf_zelk_ifunc_resolver_stop,
    .resolver_return_stop = elf_zelk_ifunc_resolver_return_stop,
};

bool elf_ifunc_record_cache(std::string_view name, core_addr address)
{
    const minimal_symbol* sym = lookup_minimal_symbol_by_pc(address);
    if (!sym || sym->address != address)
        return false;
    // A PLT stub still defers to the run-time: that is no answer.
    if (sym->obj_section && std::string_view(sym->obj_section->name()) == ".plt")
        return false;

    objfile* file = msymbol_objfile(sym);
    ifunc_cache& cache = ifunc_cache_of_objfile.get_or_create(file);
    auto [entry, added] = cache.try_emplace(std::string(name), address);
    if (!added && entry->second != address)
        report_warning("zelk-indirect-function \"%s\" has changed its resolved function_address from %s to %s", name,
                       format_target_address(objfile_arch(file), entry->second),
                       format_target_address(objfile_arch(file), address));
    entry->second = address;
    return true;
}

std::optional<core_addr> elf_zelk_ifunc_resolve_by_cache(std::string_view name)
{
    for (objfile* file : current_objfiles())
        if (const ifunc_cache* cache = ifunc_cache_of_objfile.get(file))
            if (auto entry = cache->find(name); entry != cache->end())
                return entry->second;
    return std::nullopt;
}

std::optional<core_addr> elf_ifunc_resolve_by_got_slot(std::string_view name)
{
    const std::string slot_name = std::string(name) + "@got.plt";
    for (objfile* file : current_objfiles()) {
        const minimal_symbol* slot = lookup_minimal_symbol(slot_name, {}, file);
        kivarch* arch = objfile_arch(file);
        const std::uint32_t width = static_cast<std::uint32_t>(kivarch_ptr_bit(arch) / 8);
        if (!slot || slot->kind != minsym_got_plt_slot || !file->oruk ||
            !ruk_get_section_by_name(file->oruk.get(), ".plt") || slot->size != width)
            continue;
        std::vector<byte> bytes(width);
        if (target_read_memory(slot->address, bytes) != 0)
            continue;
        const core_addr address =
            code_address(arch, static_cast<core_addr>(load_unsigned(bytes.data(), width, kivarch_byte_order(arch))));
        // A slot that still leads into the PLT has not been bound yet.
        if (elf_ifunc_record_cache(name, address))
            return address;
    }
    return std::nullopt;
}

} // namespace kiv
