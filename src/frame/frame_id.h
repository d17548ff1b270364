// Frame identities. A frame record dies whenever the program runs or is changed; its identity is a plain value that
// survives, and finds the frame again.

#pragma once

#include "common/basic_types.h"

#include <string>

namespace kiv {

struct kivarch;

// Compare with frame_id_eq. An absent address is 0.
struct frame_id {
    core_addr stack_addr = 0;   // constant for the life of the activation
    core_addr code_addr = 0;    // normally the function's entry
    core_addr special_addr = 0; // for architectures that need a third address
    bool stack_addr_p = false;
    bool code_addr_p = false;
    bool special_addr_p = false;
    int inline_depth = 0; // 0 for a real frame; artificial frames count inward from the real one
};

// No frame. It is not valid, and equals nothing, not even itself.
inline constexpr frame_id null_frame_id{};

// A frame that has no caller.
inline constexpr frame_id outer_frame_id{.special_addr_p = true};

constexpr frame_id frame_id_build(core_addr stack_addr, core_addr code_addr)
{
    return {.stack_addr = stack_addr, .code_addr = code_addr, .stack_addr_p = true, .code_addr_p = true};
}

// Equals every real frame at that stack address.
constexpr frame_id frame_id_build_stack_only(core_addr stack_addr)
{
    return {.stack_addr = stack_addr, .stack_addr_p = true};
}

bool frame_id_p(const frame_id& id);
bool frame_id_inlined_p(const frame_id& id);
bool frame_id_eq(const frame_id& left, const frame_id& right);

// Whether `left` is younger than `right`.
bool frame_id_inner(kivarch* arch, const frame_id& left, const frame_id& right);

// The form used in traces.
std::string frame_id_to_string(const frame_id& id);

} // namespace kiv
