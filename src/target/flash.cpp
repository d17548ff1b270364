// Writing blocks of memory that may lie in flash, which has to be erased, in whole blocks, before it is written.
#include "target/flash.h"

#include "common/errors.h"
#include "target/target.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

using request_list = std::vector<memory_write_request>;
using progress_function = function_ref<void(ulongest, int)>;

struct address_range {
    ulongest begin;
    ulongest end;
};

void sort_by_address(request_list& requests)
{
    std::ranges::stable_sort(requests, {}, &memory_write_request::begin);
}

// Appends the parts of the requests that lie in the range.
void claim_requests_in_range(const request_list& requests, request_list& claimed, address_range range)
{
    for (const memory_write_request& request : requests) {
        const ulongest begin = std::max(range.begin, request.begin);
        const ulongest end = std::min(range.end, request.end());
        if (begin < end)
            claimed.push_back({begin, request.data.subspan(begin - request.begin, end - begin), request.baton});
    }
}

struct requests_by_kind {
    request_list regular;
    request_list flash;
};

requests_by_kind split_by_memory_kind(const request_list& requests)
{
    requests_by_kind split;
    core_addr address = 0;
    do {
        const mem_region region = lookup_mem_region(address);
        claim_requests_in_range(requests, region.attrib.mode == MEM_FLASH ? split.flash : split.regular,
                                {address, region.end()});
        address = region.hi;
    } while (address != 0);
    return split;
}

address_range block_boundaries(ulongest address)
{
    const mem_region region = lookup_mem_region(static_cast<core_addr>(address));
    KIV_ASSERT(region.attrib.mode == MEM_FLASH);
    const ulongest size = region.attrib.blocksize;
    const ulongest begin = address / size * size;
    return {begin, begin + size};
}

std::vector<address_range> flash_erase_ranges(const request_list& requests)
{
    std::vector<address_range> ranges;
    for (const memory_write_request& request : requests) {
        const address_range blocks{block_boundaries(request.begin).begin, block_boundaries(request.end() - 1).end};
        if (!ranges.empty() && ranges.back().end >= blocks.begin)
            ranges.back().end = std::max(ranges.back().end, blocks.end);
        else
            ranges.push_back(blocks);
    }
    return ranges;
}

std::vector<address_range> erased_unwritten_ranges(const std::vector<address_range>& erased,
                                                   const request_list& written)
{
    std::vector<address_range> lost;
    for (address_range rest : erased) {
        for (const memory_write_request& request : written) {
            if (request.begin >= rest.end)
                break;
            if (request.begin > rest.begin)
                lost.push_back({rest.begin, request.begin});
            rest.begin = std::max(rest.begin, request.end());
        }
        if (rest.begin < rest.end)
            lost.push_back(rest);
    }
    return lost;
}

bool write_block(target_vector* target, target_object object, const memory_write_request& request,
                 progress_function progress)
{
    const longest written = target_write_with_progress(target, object, {}, request.data, request.begin,
                                                       [&](ulongest bytes) { progress(bytes, request.baton); });
    return written == std::ssize(request.data);
}

void rewrite_flash(const std::vector<address_range>& erased, const request_list& requests, progress_function progress)
{
    for (const address_range& range : erased)
        target_flash_erase(range.begin, range.end - range.begin);
    for (const memory_write_request& request : requests)
        if (!write_block(&current_target, TARGET_OBJECT_FLASH, request, progress))
            throw_formatted_error("Error writing data to flash");
    target_flash_done();
}

} // namespace

int target_write_memory_blocks(std::span<const memory_write_request> requests, flash_preserve_mode mode,
                               progress_function progress)
{
    request_list sorted(requests.begin(), requests.end());
    if (std::ranges::any_of(sorted, [](const auto& request) { return request.end() > address_space_end; }))
        return -1;
    sort_by_address(sorted);
    auto [regular, flash] = split_by_memory_kind(sorted);
    const std::vector<address_range> erased = flash_erase_ranges(flash);

    std::vector<std::vector<byte>> preserved;
    if (mode == flash_preserve_mode::preserve) {
        for (const address_range& lost : erased_unwritten_ranges(erased, flash)) {
            std::vector<byte>& contents = preserved.emplace_back(lost.end - lost.begin);
            if (const int status = target_read_memory(static_cast<core_addr>(lost.begin), contents))
                return status;
            flash.push_back({.begin = lost.begin, .data = contents});
        }
        sort_by_address(flash);
    }

    for (const memory_write_request& request : regular)
        if (!write_block(top_target(), TARGET_OBJECT_MEMORY, request, progress))
            return -1;
    if (!erased.empty())
        rewrite_flash(erased, flash, progress);
    return 0;
}

} // namespace kiv
