#include "remote/register_layout.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"

namespace kiv {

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
    return place;
}

} // namespace kiv
