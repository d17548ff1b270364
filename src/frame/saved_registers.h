// For unwinders that analyse code: a table that says where a frame keeps each register of its caller.

#pragma once

#include "frame/frame_id.h"

#include <vector>

namespace kiv {

struct frame_record;
struct value;

// A function saves few registers, so only those that it changed have an entry.
class saved_register_table {
public:
    // The caller's register is saved at the address, is in a register of this frame, has this value, or is lost.
    void set_address(int regnum, core_addr address) { set({regnum, kind::address, address}); }
    void set_realreg(int regnum, int holder) { set({regnum, kind::realreg, holder}); }
    void set_value(int regnum, longest number) { set({regnum, kind::value, number}); }
    void set_unknown(int regnum) { set({regnum, kind::unknown, 0}); }

    // The caller's register is wherever its register `other` is.
    void set_same_as(int regnum, int other);

    bool addr_p(int regnum) const { return find(regnum).how == kind::address; }
    bool realreg_p(int regnum) const { return find(regnum).how == kind::realreg; }
    bool value_p(int regnum) const { return find(regnum).how == kind::value; }

    // What an unwinder's prev_register answers.
    value* prev_register(frame_record* frame, int regnum) const;

private:
    enum class kind { address, realreg, value, unknown };

    struct trad_frame_saved_reg {
        int regnum;
        kind how;
        longest operand;
    };

    void set(const trad_frame_saved_reg& entry) { m_entries.push_back(entry); }
    trad_frame_saved_reg find(int regnum) const;

    std::vector<trad_frame_saved_reg> m_entries; // a later entry overrides an earlier one
};

} // namespace kiv
