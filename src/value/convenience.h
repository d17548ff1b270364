// Convenience variables and internal functions. Names are given without their "$".
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct agent_expr;
struct agent_value;
struct internalvar;
struct kivarch;
struct language_record;
struct value;

// A variable lives, at the same address, as long as the debugger.
internalvar* lookup_only_internalvar(std::string_view name); // null when there is none
internalvar* create_internalvar(std::string_view name);
internalvar* lookup_internalvar(std::string_view name); // made, void, when there is none
const std::string& internalvar_name(const internalvar* variable);
std::vector<std::string> internalvar_names_matching(std::string_view prefix);

// A variable that is computed on every read. The operations get back the number given at its creation.
struct lazy_internalvar_ops {
    value* (*make_value)(kivarch* arch, internalvar* variable, int data);
    void (*compile_to_agent)(internalvar* variable, agent_expr& code, agent_value& result, int data); // may be null
    void (*destroy)(int data);                                                                        // may be null
};
internalvar* create_lazy_internalvar(std::string_view name, const lazy_internalvar_ops& ops, int data = 0);

// A trace state variable hides the convenience variable of its name. The trace module fills this in: the value of the
// state variable so named, or null when there is none.
inline value* (*trace_state_variable_value)(kivarch* arch, std::string_view name) = nullptr;

value* value_of_internalvar(kivarch* arch, internalvar* variable);
bool internalvar_is_void(const internalvar* variable);
std::optional<longest> get_internalvar_integer(internalvar* variable);
bool internalvar_compile_to_agent(internalvar* variable, agent_expr& code, agent_value& result);

void set_internalvar(internalvar* variable, value* v);
void set_internalvar_integer(internalvar* variable, longest number);
void set_internalvar_string(internalvar* variable, std::string_view text);
void clear_internalvar(internalvar* variable);

// `offset` counts from the same origin as value_offset of the variable's value.
void set_internalvar_component(internalvar* variable, int offset, int bitpos, int bitsize, value* v);

using internal_function_handler = value* (*)(kivarch* arch, const language_record* language, int cookie,
                                             std::span<value* const> arguments);
void add_internal_function(std::string_view name, std::string_view documentation, internal_function_handler handler,
                           int cookie = 0);
std::string value_internal_function_name(value* function);
value* call_internal_function(kivarch* arch, const language_record* language, value* function,
                              std::span<value* const> arguments);

} // namespace kiv
