#include "frame/frame_id.h"

#include "arch/kivarch.h"
#include "frame/frame.h"
#include "symtab/block.h"
#include "ui/output.h"

namespace kiv {

namespace {

bool is_valid(const frame_id& id)
{
    return id.stack_addr_p || (id.special_addr_p && id.special_addr == 0 && !id.code_addr_p && id.inline_depth == 0);
}

bool are_equal(const frame_id& left, const frame_id& right)
{
    if (!left.stack_addr_p || !right.stack_addr_p)
        return !left.stack_addr_p && !right.stack_addr_p && left.special_addr_p && right.special_addr_p;

    // An address that one side lacks matches anything.
    return left.stack_addr == right.stack_addr && left.inline_depth == right.inline_depth &&
           (!left.code_addr_p || !right.code_addr_p || left.code_addr == right.code_addr) &&
           (!left.special_addr_p || !right.special_addr_p || left.special_addr == right.special_addr);
}

bool is_inner(kivarch* arch, const frame_id& left, const frame_id& right)
{
    if (!left.stack_addr_p || !right.stack_addr_p)
        return false;

    // Frames that share one real frame are ordered by the nesting of their blocks.
    if (left.inline_depth > right.inline_depth && left.stack_addr == right.stack_addr && left.code_addr_p &&
        right.code_addr_p && left.special_addr_p == right.special_addr_p && left.special_addr == right.special_addr) {
        const block* inner = block_for_pc(left.code_addr);
        const block* outer = block_for_pc(right.code_addr);
        return inner && outer && block_contained_in(inner, outer);
    }
    return kivarch_inner_than(arch, left.stack_addr, right.stack_addr);
}

std::string address_field(const char* name, bool is_present, core_addr address)
{
    return is_present ? string_printf("%s=0x%x", name, address) : string_printf("!%s", name);
}

} // namespace

bool frame_id_p(const frame_id& id)
{
    bool result = is_valid(id);
    if (frame_debug)
        log_printf("{ frame_id_p (l=%s) -> %d }\n", frame_id_to_string(id), result);
    return result;
}

bool frame_id_inlined_p(const frame_id& id)
{
    return frame_id_p(id) && id.inline_depth != 0;
}

bool frame_id_eq(const frame_id& left, const frame_id& right)
{
    bool result = are_equal(left, right);
    if (frame_debug)
        log_printf("{ frame_id_eq (l=%s,r=%s) -> %d }\n", frame_id_to_string(left), frame_id_to_string(right), result);
    return result;
}

bool frame_id_inner(kivarch* arch, const frame_id& left, const frame_id& right)
{
    bool result = is_inner(arch, left, right);
    if (frame_debug)
        log_printf("{ frame_id_inner (l=%s,r=%s) -> %d }\n", frame_id_to_string(left), frame_id_to_string(right),
                   result);
    return result;
}

std::string frame_id_to_string(const frame_id& id)
{
    return string_printf("{%s,%s,%s%s}", address_field("stack", id.stack_addr_p, id.stack_addr),
                         address_field("code", id.code_addr_p, id.code_addr),
                         address_field("special", id.special_addr_p, id.special_addr),
                         id.inline_depth != 0 ? string_printf(",inlined=%d", id.inline_depth) : "");
}

} // namespace kiv
