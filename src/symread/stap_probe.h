// SystemTap's static probes: ELF notes that name a probe, its address, its semaphore and its arguments, which are
// written in the assembler's syntax and parsed here into expressions.
#pragma once

#include "expr/expression.h"
#include "symread/probe.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

struct agent_expr;
struct agent_value;
struct kivarch;
struct type;

enum class stap_arg_size { undefined, u32, s32, u64, s64 };

struct stap_probe_arg {
    stap_arg_size size = stap_arg_size::undefined;
    type* expected_type = nullptr; // none without a size prefix
    expression_ptr exp;
};

struct stap_probe : probe {
    core_addr semaphore = 0; // 0 for none
    bool args_parsed = false;
    std::string_view args_text; // until the arguments are parsed
    std::vector<stap_probe_arg> args;
};

// What the parser of one argument knows. An architecture's special-token parser receives it.
struct stap_parse_state {
    std::string_view text;  // what is left to read
    std::string_view whole; // the whole argument text, for messages
    type* expected_type = nullptr;
    kivarch* arch = nullptr;
    int inside_paren_p = 0;
};

extern const probe_ops stap_probe_ops;

// Compiles $_probe_argc (selector -1) or $_probe_argN into agent code, for the probe at the code's scope. The agent
// compiler's; the trace module fills this in.
inline void (*compile_probe_argument)(agent_expr& code, agent_value& result, int selector) = nullptr;
extern int stap_expression_debug;

// Parses a probe's argument text with the architecture's syntax, appending to `args`. A malformed size is a complaint
// that ends the parse; a malformed expression is an error, and the arguments before it stay.
void stap_parse_argument_text(std::string_view text, kivarch* arch, std::string_view probe_name,
                              std::vector<stap_probe_arg>& args);

// Reads the object file's SystemTap notes.
void stap_read_probe_notes(probe_vector& probes, objfile* file);

// Adds or removes one listener at the semaphore's address.
void stap_adjust_semaphore(core_addr address, bool set, kivarch* arch);

} // namespace kiv
