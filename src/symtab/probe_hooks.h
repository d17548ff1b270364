// What a symbol reader offers of an object file's static probes, through the probe hooks of its table. The probes
// and their kinds are the readers' own.
#pragma once

#include "common/basic_types.h"

#include <memory>
#include <span>
#include <vector>

namespace kiv {

struct expression;
struct objfile;
struct probe;
struct probe_deleter;
struct type;
struct value;

using probe_ref = std::unique_ptr<probe, probe_deleter>;
using probe_vector = std::vector<probe_ref>;

// What computes an argument in the frame of the probe, and the type that it has.
struct probe_argument_expression {
    const expression* exp = nullptr;
    type* expected_type = nullptr; // null for the expression's own
};

// A symbol reader's probe hooks. An object file whose reader has none has no probes.
struct probe_reader_ops {
    const probe_vector& (*get_probes)(objfile* file) = nullptr;
    unsigned (*get_probe_argument_count)(objfile* file, probe* p) = nullptr;
    value* (*evaluate_probe_argument)(objfile* file, probe* p, unsigned n) = nullptr;
    probe_argument_expression (*argument_expression)(objfile* file, probe* p, unsigned n) = nullptr;
    void (*relocate)(objfile* file, std::span<const core_addr> new_offsets,
                     std::span<const core_addr> deltas) = nullptr;
};

} // namespace kiv
