// Writing the state of the stopped program as a core file; the saved record log uses the same writer.
#pragma once

#include "ruk/types.h"
#include "target/target_vector.h"
#include "utility/function_ref.h"

#include <string>

namespace kiv {

using memory_region_report = function_ref<int(const program_memory_region&)>;

// Created on disk, of the core kind and the target's architecture.
ruk_file_ptr create_gcore_file(const std::string& name);
// The notes, one section for each region of memory, and their contents.
void write_gcore_file(ruk_file* output);
// Writes the file out; a failure deletes it and is an error.
void close_gcore_file(ruk_file_ptr output);

// Every allocated section of the object files, the stack and the heap; 0, or the report's nonzero answer.
int gcore_enumerate_regions(memory_region_report report);
int gcore_create_section(const program_memory_region& region, ruk_file* output);

} // namespace kiv
