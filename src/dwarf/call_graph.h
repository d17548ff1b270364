// Following call sites from function to function, to find out which tail calls can have led to a frame. Addresses here
// are relocated, and what cannot be found out is a no-entry-value error.
#pragma once

#include "dwarf/call_site.h"

#include <optional>
#include <vector>

namespace kiv {

struct frame_record;
struct kivarch;

core_addr call_site_pc(const call_site& site);

// The address that it calls. An indirect call can be resolved only with the frame of the caller, which may be null.
core_addr call_site_to_target_addr(kivarch* arch, const call_site& site, frame_record* caller);

// If a function can reach itself by tail calls, its caller's arguments may be those of an earlier round.
void verify_no_self_tail_call(kivarch* arch, core_addr function);

// One sequence of tail calls, outermost first, and how much of it every other possible sequence shares.
struct tail_call_chain {
    std::vector<const call_site*> sites;
    std::size_t callers = 0; // so many at the start are certain
    std::size_t callees = 0; // and so many at the end
};

// The tail calls between the call that returns to `caller_pc` and the function that holds `callee_pc`. None, rather
// than an error, when nothing is certain.
std::optional<tail_call_chain> call_site_find_chain(kivarch* arch, core_addr caller_pc, core_addr callee_pc);

// For messages: the name of the minimal symbol that covers the address.
const char* function_name_at(core_addr address);

} // namespace kiv
