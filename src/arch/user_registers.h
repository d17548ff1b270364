// User registers: names such as $pc and $fp that work whatever the architecture calls its own registers.
// They are numbered after the raw and pseudo registers.

#pragma once

#include <string>
#include <string_view>

namespace kiv {

struct frame_record;
struct kivarch;
struct value;

// `data` is what the register was added with.
using user_register_reader = value*(frame_record* frame, const void* data);

// Names are not copied. A built-in register is offered by every architecture; one added to an architecture follows
// the built-in ones in its numbering.
void user_reg_add_builtin(std::string_view name, user_register_reader* read, const void* data = nullptr);
void user_reg_add(kivarch* arch, std::string_view name, user_register_reader* read, const void* data = nullptr);

// These two cover every kind of register. The answer is -1, or empty, if there is no such register.
int user_reg_map_name_to_regnum(kivarch* arch, std::string_view name);
std::string_view user_reg_map_regnum_to_name(kivarch* arch, int regnum);
// What a message calls a register: its name, or its number when it has none.
std::string register_name_or_number(kivarch* arch, int regnum);

// The raw, pseudo and user registers together. Some of the numbers below this may have no name.
int user_reg_count_all(kivarch* arch);

value* value_of_user_reg(int regnum, frame_record* frame);

} // namespace kiv
