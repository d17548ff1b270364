/*
 * Works out where a raw register travels in the remote protocol: its protocol number and its byte
 * offset in the "g" and "G" data. The offset is summed afresh on each call from the architecture's
 * sizes and numbers, with no cached table. A register dump column prints the same results, and the
 * initializer registers that dump as a command.
 */
#include "remote/register_layout.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/register_dump.h"
#include "common/errors.h"
#include "utility/format.h"

namespace kiv {

namespace {

std::string remote_cell(regcache* cache, int regnum)
{
    kivarch* arch = get_regcache_arch(cache);
    // Other numbers get an empty cell, since remote_register_number_and_offset asserts this range.
    if (regnum < kivarch_num_regs(arch))
        if (std::optional<remote_register_place> place = remote_register_number_and_offset(arch, regnum))
            return string_printf("%7d %11d", place->number, place->offset);
    return {};
}

constexpr register_dump_kind remote_registers{
    "remote-registers",
    "Print the internal register configuration including each register's\n"
    "remote register number and buffer offset in the g/G packets.\nTakes an optional file parameter.",
    "Rmt Nr  g/G Offset", remote_cell};

} // namespace

std::optional<remote_register_place> remote_register_number_and_offset(kivarch* arch, int regnum)
{
    KIV_ASSERT(regnum < kivarch_num_regs(arch));
    auto protocol_number = [&](int raw) {
        return register_size(arch, raw) == 0 ? -1 : kivarch_remote_register_number(arch, raw);
    };

    remote_register_place place{protocol_number(regnum), 0};
    if (place.number == -1)
        return std::nullopt;

    // The packet holds the registers in the order of their protocol numbers.
    for (int other = 0; other < kivarch_num_regs(arch); other++)
        if (int number = protocol_number(other);
            number != -1 && std::pair(number, other) < std::pair(place.number, regnum))
            place.offset += register_size(arch, other);
    // With 4-byte registers 0, 1, 2 numbered 2, 0, 1, register 0 gets offset 8.
    return place;
}

void _initialize_remote_registers()
{
    add_register_dump_command(remote_registers);
}

} // namespace kiv
