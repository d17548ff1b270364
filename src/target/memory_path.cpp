// The way of a memory transfer: past the inserted breakpoints, through the regions and the cache, down the stack.
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "ruk/section.h"
#include "run/thread.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "target/data_cache.h"
#include "target/internal.h"
#include "target/trace_frame.h"

#include <algorithm>

namespace kiv {

bool show_memory_breakpoints = false;

namespace {

core_addr address_of(const transfer_request& request)
{
    return static_cast<core_addr>(request.offset);
}

std::span<const section_table_entry> sections_of(target_vector* target)
{
    const section_table* table = target_get_section_table(target);
    return table ? *table : std::span<const section_table_entry>();
}

const section_table_entry* read_only_section_at(target_vector* target, core_addr address)
{
    for (const section_table_entry& entry : sections_of(target))
        if (entry.contains(address))
            return entry.section->has(ruk_section::READONLY) ? &entry : nullptr;
    return nullptr;
}

// An overlay that is not mapped, and a read-only section that the user trusts, are read from the file.
std::optional<longest> read_from_file(target_vector* target, transfer_request request)
{
    const core_addr address = address_of(request);
    if (overlay_debugging != overlay_off) {
        const objfile_section* overlay = find_pc_overlay(address);
        if (pc_in_unmapped_range(address, overlay)) {
            request.offset = overlay_mapped_address(address, overlay);
            return section_table_xfer_memory(request, sections_of(target), overlay->name());
        }
    }
    if (trust_readonly && read_only_section_at(target, address))
        return section_table_xfer_memory(request, sections_of(target));
    return std::nullopt;
}

// What a trace frame did not collect can still be had from the live program where it cannot have changed since.
longest read_live_read_only_memory(target_vector* target, const transfer_request& request)
{
    const section_table_entry* entry = read_only_section_at(target, address_of(request));
    if (!entry)
        return -1;
    const transfer_request part = request.first(entry->endaddr - address_of(request));
    const scoped_live_traceframe_number live;
    const longest moved = target_read(top_target(), part.object, {}, part.read_buffer, part.offset);
    return moved > 0 ? moved : -1;
}

// Cuts the request to what the selected trace frame holds at its start. When that is nothing, gives the final result.
std::optional<longest> restrict_to_trace_frame(target_vector* target, transfer_request& request)
{
    const core_addr address = address_of(request);
    const auto available = traceframe_available_memory(address, request.length());
    if (!available)
        return std::nullopt;
    if (available->empty())
        return read_live_read_only_memory(target, request);
    if (available->front().start != address)
        return read_live_read_only_memory(target, request.first(available->front().start - address));
    request = request.first(available->front().length);
    return std::nullopt;
}

bool access_allowed(mem_access_mode mode, bool write)
{
    if (mode == MEM_FLASH && write)
        throw_formatted_error("Writing to flash memory forbidden in this context");
    return mode != MEM_NONE && mode != (write ? MEM_RO : MEM_WO);
}

// A target that has all of memory hides those beneath it, and one that claims the bytes asked for hides them too.
longest ask_targets(target_vector* target, transfer_request request)
{
    request.object = TARGET_OBJECT_MEMORY;
    longest moved = -1;
    for (; target; target = target->beneath) {
        moved = target->to_xfer_partial(target, request);
        if (moved > 0 || moved == transfer_unavailable ||
            (target->to_has_all_memory && target->to_has_all_memory(target)))
            break;
    }
    return moved;
}

longest transfer_as_it_is(target_vector* target, transfer_request request)
{
    const bool looking_at_trace_frame = get_traceframe_number() != -1;
    if (!request.is_write()) {
        if (const std::optional<longest> moved = read_from_file(target, request))
            return *moved;
        if (looking_at_trace_frame)
            if (const std::optional<longest> moved = restrict_to_trace_frame(target, request))
                return *moved;
    }

    const core_addr address = address_of(request);
    const mem_region region = lookup_mem_region(address);
    if (!access_allowed(region.attrib.mode, request.is_write()))
        return -1;
    request = request.first(region.end() - address);

    const bool has_process = inferior_ptid != null_ptid && in_inferior_list(inferior_ptid.pid);
    const bool cacheable = region.attrib.cache || (stack_cache_enabled_p && request.object == TARGET_OBJECT_STACK_AREA);
    if (has_process && cacheable && !looking_at_trace_frame) {
        // A line that cannot be read whole, as at the end of a section of a core file, is no reason to refuse bytes
        // that the target has: those go uncached.
        if (const longest moved = target_dcache.transfer(target, request); moved > 0 || request.is_write())
            return moved > 0 ? moved : -1;
    }

    const longest moved = ask_targets(target, request);
    if (moved > 0 && request.is_write() && has_process && stack_cache_enabled_p)
        target_dcache.refresh(address, request.write_buffer.first(moved));
    return moved;
}

// Inserted breakpoints stay in memory. The bytes meant for their places go into their shadows, but only once the
// target has taken the write: otherwise lifting a breakpoint would deliver a write that was refused.
longest write_around_breakpoints(target_vector* target, transfer_request request)
{
    const core_addr address = address_of(request);
    const std::span<const byte> wanted = request.write_buffer;
    std::vector<byte> with_breakpoints(wanted.begin(), wanted.end());
    breakpoint_xfer_memory({}, with_breakpoints, {}, address);

    request.write_buffer = with_breakpoints;
    const longest moved = transfer_as_it_is(target, request);
    if (moved > 0)
        breakpoint_xfer_memory({}, std::span(with_breakpoints).first(moved), wanted.first(moved), address);
    return moved;
}

} // namespace

longest memory_xfer_partial(target_vector* target, transfer_request request)
{
    if (request.length() == 0)
        return 0;
    request.offset = address_of(request);
    request.annex = {};
    if (request.is_write())
        return write_around_breakpoints(target, request);

    const longest moved = transfer_as_it_is(target, request);
    if (moved > 0 && !show_memory_breakpoints)
        breakpoint_xfer_memory(request.read_buffer.first(moved), {}, {}, address_of(request));
    return moved;
}

} // namespace kiv
