// The shared libraries of a System V release 4 dynamic linker: its rendezvous structure r_debug in the program's
// memory heads a chain of link_map entries, one for each object loaded. An architecture that uses such a linker
// selects the flavour with the layout of those structures.
#pragma once

#include "symtab/shared_library.h"

#include <optional>
#include <string>

namespace kiv {

struct kivarch;
struct ruk_file;

// Offsets and sizes in bytes; -1 for a field that the layout lacks.
struct link_map_offsets {
    int r_version_offset = 0, r_version_size = 0;
    int r_map_offset = 0;
    int r_brk_offset = 0;
    int r_ldsomap_offset = -1;
    int link_map_size = 0;
    int l_addr_offset = 0;
    int l_ld_offset = -1;
    int l_next_offset = 0;
    int l_prev_offset = 0;
    int l_name_offset = 0;
};

using link_map_offsets_provider = const link_map_offsets* (*)();

// The layouts of systems whose pointers are 32 and 64 bits wide.
const link_map_offsets* svr4_ilp32_fetch_link_map_offsets();
const link_map_offsets* svr4_lp64_fetch_link_map_offsets();

// Makes the flavour the architecture's.
void svr4_select_for_arch(kivarch* arch, link_map_offsets_provider provider);
extern const shared_library_ops svr4_ops;

struct svr4_lm_info final : lm_info {
    core_addr l_addr = 0; // the displacement in use, once l_addr_known
    core_addr l_addr_target = 0;
    bool l_addr_known = false;
    core_addr lm = 0; // where the entry lies
    core_addr l_ld = 0, l_next = 0, l_prev = 0, l_name = 0;
};

// The displacement of the library, checked against where its dynamic section is found when the file is given.
core_addr svr4_library_load_offset(so_list& library, ruk_file* file);

// The link_map address of the object file's library; of the main program for the main symbol file.
core_addr objfile_link_map_address(objfile* file);

} // namespace kiv
