// What the compiler recorded about a call: its target, and how to recompute the arguments that it passed.
// All of it lives in the object file's pool. Its addresses are as linked, so that they survive a relocation.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <algorithm>
#include <span>

namespace kiv {

struct dwarf2_per_cu;
struct kivarch;

// Where an argument is passed, which is how caller and callee agree on which one they mean.
struct call_site_param_key {
    enum class kind_type { dwarf_register, frame_base_offset, parameter_offset };

    kind_type kind = kind_type::dwarf_register;
    longest value = 0; // the register, the offset, or the unit-relative offset of the callee's parameter DIE

    bool operator==(const call_site_param_key&) const = default;
};

struct call_site_param {
    call_site_param_key key;
    std::span<const byte> value;      // computes the argument in the caller's frame
    std::span<const byte> data_value; // computes what the argument points to; has no data when not given
};

struct call_target {
    enum class kind_type { unknown, address, name, expression };

    kind_type kind = kind_type::unknown;
    core_addr address = 0;
    const char* name = nullptr;
    std::span<const byte> expression;
};

struct call_site {
    core_addr pc = 0;                    // just after the call instruction
    call_site* next_tail_call = nullptr; // in the list that the calling function's type heads
    call_target target;
    dwarf2_per_cu* per_cu = nullptr;
    std::span<const call_site_param> parameters;
};

// The call sites of one symbol table.
struct call_site_table {
    std::span<call_site* const> sites; // sorted by pc

    call_site* find(core_addr pc) const
    {
        auto found = std::ranges::lower_bound(sites, pc, {}, &call_site::pc);
        return found != sites.end() && (*found)->pc == pc ? *found : nullptr;
    }
};

// The call site whose return address is `pc`; raises a no-entry-value error when none was recorded.
call_site* call_site_for_pc(kivarch* arch, core_addr pc);

} // namespace kiv
