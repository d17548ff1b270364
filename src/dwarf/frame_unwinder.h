// Unwinding by call-frame information, and the hooks by which an architecture adapts it.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

struct frame_record;
struct kivarch;
struct value;

// How to find the value that a register had in the caller.
enum cfi_rule_kind : std::uint8_t {
    CFI_RULE_UNSPECIFIED,  // no rule: taken to be unchanged
    CFI_RULE_UNDEFINED,    // not recoverable
    CFI_RULE_SAVED_OFFSET, // in memory at CFA + offset
    CFI_RULE_SAVED_REG,    // in DWARF register `reg`
    CFI_RULE_SAVED_EXP,    // in memory where the expression says
    CFI_RULE_SAME_VALUE,
    CFI_RULE_VAL_OFFSET, // is CFA + offset
    CFI_RULE_VAL_EXP,    // is the result of the expression

    // Only an architecture's presets give these.
    CFI_RULE_FN,         // is what the function computes
    CFI_RULE_RA,         // is the return address
    CFI_RULE_RA_OFFSET,  // is the return address + offset
    CFI_RULE_CFA,        // is the CFA
    CFI_RULE_CFA_OFFSET, // is CFA + offset
};

struct cfi_reg_rule {
    cfi_rule_kind kind = CFI_RULE_UNSPECIFIED;
    longest offset = 0;
    int reg = 0;
    std::span<const byte> expression;
    value* (*function)(frame_record* this_frame, int regnum) = nullptr;
};

// Presets the rule of a register before the frame's own rules are applied.
using cfi_init_reg_hook = void (*)(kivarch* arch, int regnum, cfi_reg_rule& rule, frame_record* this_frame);
// Turns a register number found in call-frame information into a DWARF register number.
using cfi_adjust_regnum_hook = int (*)(kivarch* arch, int number, bool from_eh_frame);
// Tells whether a frame is a signal trampoline's where its call-frame information does not say so.
using cfi_signal_frame_hook = bool (*)(kivarch* arch, frame_record* this_frame);

void dwarf2_frame_set_init_reg(kivarch* arch, cfi_init_reg_hook hook);
void dwarf2_frame_set_signal_frame_p(kivarch* arch, cfi_signal_frame_hook hook);
void dwarf2_frame_set_adjust_regnum(kivarch* arch, cfi_adjust_regnum_hook hook);

// Appends the unwinders for tail-call frames, normal frames and signal trampolines, in that order.
void dwarf2_append_unwinders(kivarch* arch);

// The canonical frame address. An error unless the frame was unwound from call-frame information.
core_addr cfi_frame_cfa(frame_record* frame);

// The canonical frame address that the call-frame information gives the frame, whoever unwinds it as a normal frame;
// none if the information has no say, or cannot work it out. The information is read once for the frame, by this and
// by the unwinder that goes by it.
std::optional<core_addr> cfi_cfa_of(frame_record* frame);

} // namespace kiv
