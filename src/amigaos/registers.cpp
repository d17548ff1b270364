// Where each PowerPC register lies in an exception context.
#include "amigaos/registers.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "ppc/registers.h"

#include <span>

namespace kiv::amigaos {

using platform::ExceptionContext;

namespace {

// Calls `visit` with the context's field for the register; false if it has none.
template <typename Context, typename Visit>
bool with_field(Context& context, int regno, Visit visit)
{
    if (ppc_register_in_range(regno, PPC_R0_REGNUM, ppc_bank_size)) {
        visit(context.gpr[regno - PPC_R0_REGNUM]);
        return true;
    }
    if (ppc_register_in_range(regno, PPC_F0_REGNUM, ppc_bank_size)) {
        visit(context.fpr[regno - PPC_F0_REGNUM]);
        return true;
    }
    switch (regno) {
    case PPC_PC_REGNUM: visit(context.ip); return true;
    case PPC_MSR_REGNUM: visit(context.msr); return true;
    case PPC_CR_REGNUM: visit(context.cr); return true;
    case PPC_LR_REGNUM: visit(context.lr); return true;
    case PPC_CTR_REGNUM: visit(context.ctr); return true;
    case PPC_XER_REGNUM: visit(context.xer); return true;
    case PPC_FPSCR_REGNUM: visit(context.fpscr); return true;
    default: return false;
    }
}

// Calls `visit` with the number of each wanted register and a buffer of its size.
template <typename Visit>
void for_each_register(kivarch* arch, int regno, Visit visit)
{
    register_buffer buffer;
    const int end = regno == -1 ? kivarch_num_regs(arch) : regno + 1;
    for (int each = regno == -1 ? 0 : regno; each < end; ++each)
        visit(each, std::span(buffer).first(register_size(arch, each)));
}

} // namespace

void supply_registers(const ExceptionContext& context, regcache* cache, int regno)
{
    kivarch* arch = get_regcache_arch(cache);
    for_each_register(arch, regno, [&](int each, std::span<byte> bytes) {
        const bool known = with_field(context, each, [&](std::uint64_t field) {
            store_unsigned(bytes.data(), bytes.size(), kivarch_byte_order(arch), field);
        });
        regcache_raw_supply(cache, each, known ? bytes : std::span<byte>());
    });
}

// A register that the context has no place for (the processor has no AltiVec) cannot keep what is written to it: a
// write of that one register is refused, where a write of them all passes over it.
void collect_registers(ExceptionContext& context, const regcache* cache, int regno)
{
    kivarch* arch = get_regcache_arch(cache);
    for_each_register(arch, regno, [&](int each, std::span<byte> bytes) {
        if (bytes.empty() || regcache_register_status(cache, each) != REG_VALID)
            return;
        regcache_raw_collect(cache, each, bytes);
        const bool kept = with_field(context, each, [&]<typename Field>(Field& field) {
            field = static_cast<Field>(load_unsigned(bytes.data(), bytes.size(), kivarch_byte_order(arch)));
        });
        if (!kept && regno != -1)
            throw_formatted_error("Register %s cannot be written: the processor has no such register.",
                                  kivarch_register_name(arch, each));
    });
}

} // namespace kiv::amigaos
