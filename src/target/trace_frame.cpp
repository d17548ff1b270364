/*
 * Keeps the number of the selected trace frame together with the memory which that frame holds,
 * asked of the target on the first query and then reused. Selecting a frame drops that answer;
 * changing the number alone keeps it, so a brief look at the live program costs no second query.
 */
#include "target/trace_frame.h"

#include "target/memory_ranges.h"
#include "target/target.h"

#include <algorithm>

namespace kiv {

namespace {

struct trace_frame_view {
    int number = -1;
    std::optional<traceframe_info> contents; // of the selected frame, once asked for
};

trace_frame_view view;

} // namespace

int get_traceframe_number()
{
    return view.number;
}

void note_selected_traceframe(int number)
{
    view.number = number;
    view.contents.reset();
}

void set_traceframe_number(int number)
{
    view.number = number;
}

std::optional<std::vector<mem_range_s>> traceframe_available_memory(core_addr address, ulongest length)
{
    if (!view.contents) {
        traceframe_info contents;
        if (current_target.to_trace_frame_contents(contents))
            view.contents = std::move(contents);
    }
    // A refusal is not remembered, so the next call asks again.
    if (!view.contents)
        return std::nullopt;
    std::vector<mem_range> pieces;
    for (const mem_range_s& range : view.contents->memory) {
        if (!mem_ranges_overlap(range.start, range.length, address, static_cast<longest>(length)))
            continue;
        // Clips to the overlap: a block of 0x100 bytes at 0x1000, asked about 0x20 bytes from
        // 0x10f0, gives 0x10 bytes from 0x10f0.
        const ulongest start = std::max<ulongest>(range.start, address);
        const ulongest end =
            std::min<ulongest>(ulongest{range.start} + static_cast<ulongest>(range.length), ulongest{address} + length);
        pieces.push_back({static_cast<core_addr>(start), static_cast<int>(end - start)});
    }
    normalize_mem_ranges(pieces);
    std::vector<mem_range_s> result;
    for (const mem_range& piece : pieces)
        result.push_back({piece.start, piece.length});
    return result;
}

} // namespace kiv
