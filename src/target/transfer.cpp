// Transfers of any object, partial and whole, and the readers built on them. Memory takes the way of memory_path.cpp.
#include "target/transfer.h"

#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "target/internal.h"
#include "target/memory.h"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

void trace_transfer(const target_vector* target, const transfer_request& request, longest moved)
{
    trace_target("%s:target_xfer_partial (%d, %s, %s, %s, 0x%x, %d) = %d", target->to_shortname, request.object,
                 text_or_null(request.annex), host_address_string(request.read_buffer.data()),
                 host_address_string(request.write_buffer.data()), request.offset, request.length(), moved);
    if (moved > 0)
        trace_bytes((request.is_write() ? request.write_buffer : request.read_buffer).first(moved));
    trace_target("\n");
}

// A short transfer counts as a failure too: 12 bytes moved out of 16 give target_io_error, just as
// -1 does. An empty buffer succeeds when 0 is returned.
int whole_or_error(longest moved, std::size_t length)
{
    return moved == static_cast<longest>(length) ? 0 : target_io_error;
}

// Of a range that cannot be read as a whole, the part that can at its start or, failing that, at its end.
std::optional<memory_read_result> read_readable_end(target_vector* target, ulongest begin, ulongest end)
{
    if (end - begin <= 1)
        return std::nullopt;
    std::vector<byte> data(end - begin);
    // Probes read straight into their place in data, so the bytes of a successful probe need not
    // be fetched again. A failed probe may leave stray bytes, but only outside the part that is
    // returned.
    const auto can_read = [&](ulongest from, ulongest to) {
        const std::span<byte> part = std::span(data).subspan(from - begin, to - from);
        return target_read(target, TARGET_OBJECT_MEMORY, {}, part, from) == std::ssize(part);
    };

    const bool forward = can_read(begin, begin + 1);
    if (!forward && !can_read(end - 1, end))
        return std::nullopt;

    // [low, high) is known not to be readable as a whole.
    ulongest low = forward ? begin + 1 : begin;
    ulongest high = forward ? end : end - 1;
    // Halves the range until a single unreadable byte is left. Going forward over 0x100 to 0x110
    // with a bad byte at 0x106, low and high start at 0x101 and 0x110, then become 0x101 and
    // 0x108, 0x104 and 0x108, 0x106 and 0x108, and last 0x106 and 0x107. The bytes 0x100 to 0x105
    // are returned.
    while (high - low > 1) {
        const ulongest middle = low + (high - low) / 2;
        const bool fault_is_above = forward ? can_read(low, middle) : !can_read(middle, high);
        (fault_is_above ? low : high) = middle;
    }
    if (forward) {
        data.resize(low - begin);
        return memory_read_result{begin, low, std::move(data)};
    }
    // Going backward, the bytes that were read sit at the tail of data, so what lies before high
    // is cut off.
    data.erase(data.begin(), data.begin() + (high - begin));
    return memory_read_result{high, end, std::move(data)};
}

} // namespace

longest target_xfer_partial(target_vector* target, const transfer_request& request)
{
    KIV_ASSERT(target->to_xfer_partial);
    // Refused before the target is asked, and for every kind of object, since the kind is not
    // looked at here.
    if (request.is_write() && !may_write_memory)
        throw_formatted_error("Writing to memory is not allowed (addr 0x%x, len %d)", request.offset, request.length());

    longest moved;
    if (request.object == TARGET_OBJECT_MEMORY || request.object == TARGET_OBJECT_STACK_AREA) {
        moved = memory_xfer_partial(target, request);
    } else {
        // Works on a copy, so that the trace below still shows the object the caller named. Direct
        // memory skips memory_xfer_partial and reaches the target as plain memory.
        transfer_request raw = request;
        if (raw.object == TARGET_OBJECT_DIRECT_MEMORY)
            raw.object = TARGET_OBJECT_MEMORY;
        moved = target->to_xfer_partial(target, raw);
    }
    if (targetdebug)
        trace_transfer(target, request, moved);
    return moved;
}

// An interrupt is honoured only between pieces, so that a transfer which is complete is reported as such.
longest target_read(target_vector* target, target_object object, std::string_view annex, std::span<byte> buffer,
                    ulongest offset)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const longest moved = target_xfer_partial(
            target, {.object = object, .annex = annex, .offset = offset + done, .read_buffer = buffer.subspan(done)});
        // A failure after some pieces discards the count: 6 bytes and then -1 give -1, whereas 6
        // bytes and then 0 give 6. A transfer_unavailable comes out as -1 too.
        if (moved < 0)
            return -1;
        if (moved == 0)
            break;
        done += moved;
        if (done < buffer.size())
            check_quit();
    }
    return done;
}

longest target_write_with_progress(target_vector* target, target_object object, std::string_view annex,
                                   std::span<const byte> bytes, ulongest offset, function_ref<void(ulongest)> progress)
{
    progress(0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const longest moved = target_xfer_partial(
            target, {.object = object, .annex = annex, .offset = offset + done, .write_buffer = bytes.subspan(done)});
        if (moved < 0)
            return -1;
        if (moved == 0)
            break;
        // Reported before check_quit, so that a piece already written is counted even if an
        // interrupt ends the transfer there.
        progress(moved);
        done += moved;
        if (done < bytes.size())
            check_quit();
    }
    return done;
}

longest target_write(target_vector* target, target_object object, std::string_view annex, std::span<const byte> bytes,
                     ulongest offset)
{
    return target_write_with_progress(target, object, annex, bytes, offset, [](ulongest) {});
}

int target_read_memory(core_addr address, std::span<byte> buffer)
{
    return whole_or_error(target_read(top_target(), TARGET_OBJECT_MEMORY, {}, buffer, address), buffer.size());
}

int target_read_stack(core_addr address, std::span<byte> buffer)
{
    return whole_or_error(target_read(top_target(), TARGET_OBJECT_STACK_AREA, {}, buffer, address), buffer.size());
}

int target_write_memory(core_addr address, std::span<const byte> bytes)
{
    return whole_or_error(target_write(top_target(), TARGET_OBJECT_MEMORY, {}, bytes, address), bytes.size());
}

int target_write_raw_memory(core_addr address, std::span<const byte> bytes)
{
    return whole_or_error(target_write(top_target(), TARGET_OBJECT_DIRECT_MEMORY, {}, bytes, address), bytes.size());
}

int target_read_raw_memory(core_addr address, std::span<byte> buffer)
{
    return whole_or_error(target_read(top_target(), TARGET_OBJECT_DIRECT_MEMORY, {}, buffer, address), buffer.size());
}

// Calls read_at with growing offsets until it returns 0, which alone marks the end. A negative
// result drops all that was gathered.
std::optional<std::vector<byte>> read_to_end(function_ref<longest(std::span<byte>, ulongest)> read_at)
{
    std::vector<byte> contents(4096);
    std::size_t size = 0;
    while (const longest moved = read_at(std::span(contents).subspan(size), size)) {
        if (moved < 0)
            return std::nullopt;
        size += moved;
        // Keeps at least half of the buffer free, since read_at on an empty span could return 0
        // and pass for the end. Of 4096 bytes, 2000 read leave the size as it is, while 3000 make
        // it 8192. One doubling is enough because size never exceeds the buffer.
        if (contents.size() < 2 * size)
            contents.resize(2 * contents.size());
        check_quit();
    }
    contents.resize(size);
    return contents;
}

std::optional<std::vector<byte>> target_read_alloc(target_vector* target, target_object object, std::string_view annex)
{
    // Reading runs from offset 0 until the object ends, and memory has no such end.
    KIV_ASSERT(object != TARGET_OBJECT_MEMORY);
    return read_to_end([&](std::span<byte> buffer, ulongest offset) {
        return target_xfer_partial(target, {.object = object, .annex = annex, .offset = offset, .read_buffer = buffer});
    });
}

std::optional<std::string> target_read_stralloc(target_vector* target, target_object object, std::string_view annex)
{
    const std::optional<std::vector<byte>> contents = target_read_alloc(target, object, annex);
    if (!contents)
        return std::nullopt;
    const auto end = std::ranges::find(*contents, 0);
    if (end != contents->end())
        report_warning("target object %d, annex %s, contained unexpected null characters", object,
                       annex.empty() ? "(none)" : annex);
    // Stops before the first zero byte, or takes everything when there is none. An empty object
    // gives an empty string, which differs from the nothing of a failure.
    return std::string(contents->begin(), end);
}

// Reaching the limit without a terminator leaves error at 0 and bytes_read equal to the limit.
// After a failed read, text keeps the characters found before the fault.
target_string target_read_string(core_addr address, int limit)
{
    target_string result;
    while (result.bytes_read < limit) {
        // An aligned word never spans a page, but the string may end at the very edge of a section.
        std::array<byte, 4> word;
        // From 0x1006, the word at 0x1004 is read and its last two bytes are used; the next round
        // then starts aligned at 0x1008.
        std::span<byte> piece = std::span(word).subspan(address % word.size());
        if (target_read_memory(address - address % word.size(), word) != 0) {
            // The byte at address may be readable although its word is not, so it is tried alone.
            // Only the failure of that second read ends the string with an error.
            piece = piece.first(1);
            result.error = target_read_memory(address, piece);
            if (result.error != 0)
                break;
        }
        for (const byte character : piece.first(std::min<std::size_t>(piece.size(), limit - result.bytes_read))) {
            ++result.bytes_read;
            if (character == 0)
                return result;
            result.text += static_cast<char>(character);
        }
        address += piece.size();
    }
    return result;
}

std::vector<memory_read_result> read_memory_robust(target_vector* target, ulongest offset, longest length)
{
    // What is asked for may be far larger than what can be read, so nothing larger than this is held at once.
    constexpr ulongest largest_chunk = 1 << 20;
    std::vector<memory_read_result> pieces;
    // Pieces arrive in ascending order, so looking at the last one is enough to join neighbours.
    // With full reads, 2.5 MiB within one region take three chunks and come out as one piece.
    const auto keep = [&](memory_read_result piece) {
        if (!pieces.empty() && pieces.back().end == piece.begin) {
            memory_read_result& last = pieces.back();
            last.data.insert(last.data.end(), piece.data.begin(), piece.data.end());
            last.end = piece.end;
        } else {
            pieces.push_back(std::move(piece));
        }
    };

    const ulongest end = std::min(offset + std::max<longest>(length, 0), address_space_end);
    for (ulongest address = offset; address < end; check_quit()) {
        const mem_region region = lookup_mem_region(static_cast<core_addr>(address));
        ulongest chunk_end = std::min({end, region.end(), address + largest_chunk});
        // Regions that allow no reading are stepped over without asking the target, which leaves a
        // hole between the pieces.
        if (region.attrib.mode != MEM_NONE && region.attrib.mode != MEM_WO) {
            std::vector<byte> data(chunk_end - address);
            const longest moved = target_read(target, TARGET_OBJECT_MEMORY, {}, data, address);
            if (moved > 0) {
                data.resize(moved);
                // After a short read, the next round starts where this one stopped and not at the
                // planned end.
                chunk_end = address + moved;
                keep({address, chunk_end, std::move(data)});
            } else if (std::optional<memory_read_result> piece = read_readable_end(target, address, chunk_end)) {
                // The rest of the chunk is then passed over, so a chunk that fails adds at most
                // this one piece.
                keep(std::move(*piece));
            }
        }
        address = chunk_end;
    }
    return pieces;
}

int target_verify_memory(std::span<const byte> data, core_addr address)
{
    target_vector* target = first_target_with(&target_vector::to_verify_memory);
    // The call below needs a target, so tcomplain must not return.
    if (!target)
        tcomplain();
    const int result = target->to_verify_memory(target, data, address);
    trace_target("target_verify_memory (0x%x, %d) = %d\n", address, data.size(), result);
    return result;
}

} // namespace kiv
