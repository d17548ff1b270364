// Unwinders that recognise a fixed sequence of instructions, such as a signal trampoline.

#pragma once

#include "frame/frame.h"
#include "frame/saved_registers.h"

namespace kiv {

// What a template's function finds out about a frame.
struct trad_frame_cache {
    frame_id id;
    core_addr base = 0;
    saved_register_table saved_regs;
};

struct tramp_frame {
    struct instruction {
        ulongest bytes;
        ulongest mask;
    };

    frame_type type;
    unsigned insn_size; // at most 8
    std::span<const instruction> insn;

    // `start` is the address of the sequence's first instruction.
    void (*init)(const tramp_frame& self, frame_record* frame, trad_frame_cache& cache, core_addr start);
};

// The template must live as long as the architecture.
void tramp_frame_prepend_unwinder(kivarch* arch, const tramp_frame& pattern);

} // namespace kiv
