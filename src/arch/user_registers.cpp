/*
 * Offers registers by name on top of those an architecture defines, each backed by a function that
 * computes its value from a frame. Built-in entries are collected first, and each architecture
 * gets its own copy of that list on first use, to which user_reg_add appends. Numbers continue
 * where the cooked registers end, so the name and number lookups cover both kinds, while
 * value_of_user_reg takes only numbers from the upper part.
 */
#include "arch/user_registers.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "value/builtin_types.h"
#include "value/scalars.h"

namespace kiv {

namespace {

struct user_register {
    std::string_view name;
    user_register_reader* read;
    const void* data;
};

// An addition reaches only architectures whose list has not been created yet, so built-ins have to
// be added before the first lookup.
std::vector<user_register> builtin_user_registers;
const data_key<kivarch, std::vector<user_register>> user_registers_key;

// An architecture's list starts as a copy of the built-in one.
std::vector<user_register>& user_registers(kivarch* arch)
{
    return user_registers_key.get_or_create(arch, builtin_user_registers);
}

const user_register* usernum_to_user_reg(kivarch* arch, int regnum)
{
    // A number below the user registers gives a negative difference, which turns into a huge
    // size_t and fails the same test as one that is too large. With 100 cooked registers, 102
    // gives index 2, and 99 gives null.
    size_t index = regnum - kivarch_num_cooked_regs(arch);
    return index < user_registers(arch).size() ? &user_registers(arch)[index] : nullptr;
}

value* read_standard_fp(frame_record* frame, const void*)
{
    kivarch* arch = get_frame_arch(frame);
    if (kivarch_deprecated_fp_regnum(arch) >= 0)
        return value_of_register(kivarch_deprecated_fp_regnum(arch), frame);
    // Without a frame pointer register, the frame's base address serves as the value, typed as a
    // data pointer.
    return value_from_pointer(arch_builtin_types(arch).builtin_data_pointer, get_frame_base_address(frame));
}

value* read_standard_pc(frame_record* frame, const void*)
{
    kivarch* arch = get_frame_arch(frame);
    if (kivarch_pc_regnum(arch) >= 0)
        return value_of_register(kivarch_pc_regnum(arch), frame);
    // Likewise for the program counter, but typed as a function pointer because it refers to code.
    return value_from_pointer(arch_builtin_types(arch).builtin_function_pointer, get_frame_pc(frame));
}

value* read_standard_sp(frame_record* frame, const void*)
{
    int regnum = kivarch_sp_regnum(get_frame_arch(frame));
    // Unlike fp and pc, sp and ps have no substitute that could be taken from the frame, so a
    // missing register is an error.
    if (regnum < 0)
        throw_formatted_error("Standard register ``$sp'' is not available for this target");
    return value_of_register(regnum, frame);
}

value* read_standard_ps(frame_record* frame, const void*)
{
    int regnum = kivarch_ps_regnum(get_frame_arch(frame));
    if (regnum < 0)
        throw_formatted_error("Standard register ``$ps'' is not available for this target");
    return value_of_register(regnum, frame);
}

} // namespace

void user_reg_add_builtin(std::string_view name, user_register_reader* read, const void* data)
{
    builtin_user_registers.push_back({name, read, data});
}

void user_reg_add(kivarch* arch, std::string_view name, user_register_reader* read, const void* data)
{
    // The new register gets the next free number. Appending may move the list, so a user_register
    // pointer obtained earlier must not be used afterwards.
    user_registers(arch).push_back({name, read, data});
}

int user_reg_count_all(kivarch* arch)
{
    return kivarch_num_cooked_regs(arch) + static_cast<int>(user_registers(arch).size());
}

int user_reg_map_name_to_regnum(kivarch* arch, std::string_view name)
{
    // The architecture's own registers come first, and so hide user registers of the same name.
    int count = name.empty() ? 0 : user_reg_count_all(arch);
    for (int regnum = 0; regnum < count; regnum++)
        if (user_reg_map_regnum_to_name(arch, regnum) == name)
            return regnum;
    return -1;
}

std::string_view user_reg_map_regnum_to_name(kivarch* arch, int regnum)
{
    if (regnum < 0)
        return {};
    if (regnum < kivarch_num_cooked_regs(arch))
        return kivarch_register_name(arch, regnum);
    const user_register* reg = usernum_to_user_reg(arch, regnum);
    return reg ? reg->name : std::string_view();
}

std::string register_name_or_number(kivarch* arch, int regnum)
{
    const std::string_view name = user_reg_map_regnum_to_name(arch, regnum);
    return name.empty() ? std::to_string(regnum) : std::string(name);
}

value* value_of_user_reg(int regnum, frame_record* frame)
{
    const user_register* reg = usernum_to_user_reg(get_frame_arch(frame), regnum);
    // Raw and pseudo register numbers end here too, so callers have to read those by other means.
    // The number must come from the architecture of this very frame, as the first user number
    // differs between architectures.
    KIV_ASSERT(reg);
    return reg->read(frame, reg->data);
}

void _initialize_frame_reg()
{
    // The order of these calls fixes the relative numbering: pc comes directly after fp, then sp
    // and ps.
    user_reg_add_builtin("fp", read_standard_fp);
    user_reg_add_builtin("pc", read_standard_pc);
    user_reg_add_builtin("sp", read_standard_sp);
    user_reg_add_builtin("ps", read_standard_ps);
}

} // namespace kiv
