// Tables of the sections of object files at their addresses in the program, and memory served from them.
#pragma once

#include "common/basic_types.h"
#include "target/memory_ranges.h"

#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct ruk_file;
struct ruk_section;
struct transfer_request;

struct section_table_entry {
    core_addr addr = 0;
    core_addr endaddr = 0; // one past the last byte
    ruk_section* section = nullptr;
    ruk_file* owner = nullptr;

    core_addr size() const { return endaddr - addr; }
    bool contains(ulongest address) const { return address >= addr && address - addr < size(); }
    void move_to(core_addr address)
    {
        endaddr = address + size();
        addr = address;
    }
};

using section_table = std::vector<section_table_entry>;

// The allocated sections of the file, at their link-time addresses.
section_table section_table_build(ruk_file* file);

// These change the current program space's table, and push and pop the executable-file target as needed.
void section_table_add(std::span<const section_table_entry> entries);
void section_table_remove_file(const ruk_file* file);
void section_table_set_address(std::string_view file_name, int section_index, core_addr address);

// Serves the leading part of a request from one section (of the given name, if any); 0 when none holds it.
longest section_table_xfer_memory(const transfer_request& request, std::span<const section_table_entry> table,
                                  std::string_view section_name = {});

// Appends the parts of the range that lie in read-only sections.
void section_table_available_memory(std::vector<mem_range>& ranges, core_addr address, longest length,
                                    std::span<const section_table_entry> table);

void print_section_table(std::span<const section_table_entry> table, ruk_file* file);

} // namespace kiv
