// What a link for VxWorks adds to ELF: the two symbols of the GOT table, the PLT relocations that are not loaded,
// and the dynamic tags of thread-local data.
#pragma once

#include "ruk/elf/elf.h"
#include "ruk/elf/link_hooks.h"
#include "ruk/elf/records.h"

#include <span>
#include <string_view>
#include <vector>

namespace kiv {

// "__GOTT_BASE__" or "__GOTT_INDEX__", behind the format's leading character.
bool ruk_elf_vxworks_gott_symbol_p(const ruk_target* target, std::string_view name);
// A table symbol that a shared link or a shared object brings in becomes weak, in its ELF binding too.
bool ruk_elf_vxworks_add_symbol_hook(ruk_file* file, ruk_link_info& link, ruk_elf_sym& symbol, const char*& name,
                                     uint32_t& flags, ruk_section*& section, ruk_vma& value);
// One that was weakened and stayed undefined is written global again, as the loader looks for it.
int ruk_elf_vxworks_link_output_symbol_hook(ruk_link_info& link, const char* name, ruk_elf_sym& symbol,
                                            const ruk_section* input_section, ruk_elf_link_hash_entry* entry);
// A program's relocation against a shared object's symbol that the link placed in the program names the section
// that holds it, as the loader resolves such symbols itself.
bool ruk_elf_vxworks_emit_relocs(ruk_file* output, ruk_link_info& link, ruk_section* input,
                                 std::span<ruk_elf_rela> relocs, std::span<ruk_elf_link_hash_entry*> entries,
                                 const ruk_elf_link_hooks::reloc_writer& write);
// The unloaded PLT relocations of an executable, and the GOT and PLT symbols as a VxWorks loader wants them.
bool ruk_elf_vxworks_create_dynamic_sections(ruk_file* dynamic, ruk_link_info& link, ruk_section*& unloaded);
// The tags of thread-local data, with the value 0 until they are finished.
bool ruk_elf_vxworks_add_dynamic_entries(ruk_file* output, ruk_link_info& link);
void ruk_elf_vxworks_final_write_processing(ruk_file* file, bool made_by_linker);
// The tags that the dynamic section is to have, each with the value 0 until it is finished.
std::vector<ruk_elf_dyn> ruk_elf_vxworks_dynamic_entries(const ruk_file* output);
// Whether the tag is one of them; it then gets its value.
bool ruk_elf_vxworks_finish_dynamic_entry(const ruk_file* output, ruk_elf_dyn& entry);

} // namespace kiv
