// Static probes: places that a program marks for debuggers and tracers, named by provider and name.
#pragma once

#include "common/basic_types.h"

#include <string_view>
#include <vector>

namespace kiv {

struct frame_record;
struct kivarch;
struct linespec_result;
struct objfile;
struct value;

struct probe {
    virtual ~probe() = default;

    // A probe's semaphore tells the program that someone is listening.
    virtual void set_semaphore(kivarch* arch) = 0;
    virtual void clear_semaphore(kivarch* arch) = 0;

    core_addr address = 0;
};

// Whether the location begins with a probe option, such as "-probe".
bool probe_location_p(std::string_view text);

// Consumes a probe location, and gives one group that holds the position of each probe that it names.
linespec_result parse_probes(std::string_view& text);

std::vector<probe*> find_probes_in_objfile(objfile* file, std::string_view provider, std::string_view name);

probe* find_probe_by_pc(core_addr pc);

// An argument of the probe at the frame's pc; null when there is no such probe or argument.
value* probe_safe_evaluate_at_pc(frame_record* frame, unsigned index);

} // namespace kiv
