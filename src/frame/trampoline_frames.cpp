#include "frame/trampoline_frames.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "frame/unwinder.h"

#include <array>

namespace kiv {

namespace {

class trampoline_unwinder final : public frame_unwinder {
public:
    explicit trampoline_unwinder(const tramp_frame& pattern) : frame_unwinder(pattern.type), m_pattern(pattern) {}

    // The pc may be at any instruction of the sequence.
    bool sniffer(frame_record* frame, frame_cache_slot& cache) const override
    {
        core_addr start = get_frame_pc(frame);
        for (size_t i = 0; i < m_pattern.insn.size(); i++, start -= m_pattern.insn_size)
            if (start != 0 && matches_at(frame, start)) {
                cache.emplace<recognised_frame>(start);
                return true;
            }
        return false;
    }

    frame_id this_id(frame_record* frame, frame_cache_slot& cache) const override
    {
        return tramp_frame_cache(frame, cache).id;
    }

    value* prev_register(frame_record* frame, frame_cache_slot& cache, int regnum) const override
    {
        return tramp_frame_cache(frame, cache).saved_regs.prev_register(frame, regnum);
    }

private:
    struct recognised_frame {
        core_addr start;
        std::optional<trad_frame_cache> details = {};
    };

    bool matches_at(frame_record* frame, core_addr address) const
    {
        std::array<byte, sizeof(ulongest)> storage;
        std::span<byte> bytes = std::span(storage).first(m_pattern.insn_size);
        byte_order order = kivarch_byte_order(get_frame_arch(frame));
        for (const tramp_frame::instruction& wanted : m_pattern.insn) {
            if (!safe_frame_read_memory(frame, address, bytes) ||
                (extract_unsigned_integer(bytes, order) & wanted.mask) != wanted.bytes)
                return false;
            address += m_pattern.insn_size;
        }
        return true;
    }

    const trad_frame_cache& tramp_frame_cache(frame_record* frame, frame_cache_slot& cache) const
    {
        recognised_frame& recognised = *cache.get<recognised_frame>();
        if (!recognised.details) {
            trad_frame_cache details;
            m_pattern.init(m_pattern, frame, details, recognised.start);
            recognised.details = std::move(details);
        }
        return *recognised.details;
    }

    const tramp_frame& m_pattern;
};

} // namespace

void tramp_frame_prepend_unwinder(kivarch* arch, const tramp_frame& pattern)
{
    KIV_ASSERT(pattern.insn_size <= sizeof(ulongest));
    frame_unwind_prepend_unwinder(arch, arch->pool.make<trampoline_unwinder>(pattern));
}

} // namespace kiv
