#include "frame/saved_registers.h"

#include "frame/unwinder.h"

#include <algorithm>

namespace kiv {

saved_register_table::trad_frame_saved_reg saved_register_table::find(int regnum) const
{
    auto entry = std::ranges::find(m_entries.rbegin(), m_entries.rend(), regnum, &trad_frame_saved_reg::regnum);
    return entry != m_entries.rend() ? *entry : trad_frame_saved_reg{regnum, kind::realreg, regnum};
}

void saved_register_table::set_same_as(int regnum, int other)
{
    trad_frame_saved_reg entry = find(other);
    entry.regnum = regnum;
    set(entry);
}

value* saved_register_table::prev_register(frame_record* frame, int regnum) const
{
    switch (trad_frame_saved_reg entry = find(regnum); entry.how) {
    case kind::address: return frame_unwind_got_memory(frame, regnum, static_cast<core_addr>(entry.operand));
    case kind::realreg: return frame_unwind_got_register(frame, regnum, static_cast<int>(entry.operand));
    case kind::value: return frame_unwind_got_constant(frame, regnum, entry.operand);
    default: return frame_unwind_got_optimized(frame, regnum);
    }
}

} // namespace kiv
