// Memory access that turns a failed transfer into the memory error.
#include "target/memory.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "value/type.h"

#include <algorithm>
#include <array>

namespace kiv {

namespace {

void check(int status, core_addr address)
{
    if (status != 0)
        memory_error(status, address);
}

std::vector<byte> read_bytes(core_addr address, std::size_t length)
{
    std::vector<byte> bytes(length);
    read_memory(address, bytes);
    return bytes;
}

} // namespace

void memory_error(int status, core_addr address)
{
    const std::string where = format_target_address(target_kivarch, address);
    if (status == target_io_error)
        throw_error(error_code::memory, "Cannot access memory at address %s", where);
    throw_error(error_code::memory, "Error accessing memory address %s: %s.", where, system_error_text(status));
}

void read_memory(core_addr address, std::span<byte> buffer)
{
    check(target_read_memory(address, buffer), address);
}

void read_stack(core_addr address, std::span<byte> buffer)
{
    check(target_read_stack(address, buffer), address);
}

void check_memory_readable(core_addr address, ulongest length, bool in_stack)
{
    constexpr ulongest piece_size = 4096;
    const auto read = in_stack ? target_read_stack : target_read_memory;
    std::array<byte, piece_size> piece;
    for (ulongest done = 0; done < length;) {
        // Pieces end at boundaries of the size, where the program's pages do.
        const core_addr at = address + done;
        const std::size_t size = std::min(length - done, piece_size - at % piece_size);
        if (read(at, std::span(piece).first(size)) != 0)
            for (std::size_t offset = 0; offset < size; ++offset)
                if (const int status = read(at + offset, std::span(piece).first(1)); status != 0)
                    memory_error(status, at + offset);
        done += size;
        check_quit();
    }
}

longest read_memory_integer(core_addr address, int length, byte_order order)
{
    return extract_signed_integer(read_bytes(address, length), order);
}

ulongest read_memory_unsigned_integer(core_addr address, int length, byte_order order)
{
    return extract_unsigned_integer(read_bytes(address, length), order);
}

core_addr read_memory_typed_address(core_addr address, type* pointer_type)
{
    return extract_typed_address(read_bytes(address, pointer_type->length), pointer_type);
}

std::string read_memory_string(core_addr address, int buffer_length)
{
    std::string text;
    std::array<byte, 8> storage;
    while (std::ssize(text) < buffer_length) {
        const std::span<byte> chunk = std::span(storage).first(std::min(storage.size(), buffer_length - text.size()));
        read_memory(address + text.size(), chunk);
        const auto end = std::ranges::find(chunk, 0);
        text.append(chunk.begin(), end);
        if (end != chunk.end())
            return text;
    }
    text.resize(std::max(buffer_length - 1, 0));
    return text;
}

void write_memory(core_addr address, std::span<const byte> bytes)
{
    check(target_write_memory(address, bytes), address);
}

void write_memory_with_notification(core_addr address, std::span<const byte> bytes)
{
    write_memory(address, bytes);
    observer_notify_memory_changed(address, bytes);
}

void write_memory_unsigned_integer(core_addr address, int length, byte_order order, ulongest value)
{
    std::vector<byte> bytes(length);
    store_unsigned_integer(bytes, order, value);
    write_memory(address, bytes);
}

void write_memory_signed_integer(core_addr address, int length, byte_order order, longest value)
{
    std::vector<byte> bytes(length);
    store_signed_integer(bytes, order, value);
    write_memory(address, bytes);
}

} // namespace kiv
