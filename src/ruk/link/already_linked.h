// Sections of which a link keeps one copy, and the small services that a format's linker asks for around a link.
#pragma once

#include "ruk/hash_table.h"
#include "ruk/types.h"
#include "utility/function_ref.h"

namespace kiv {

struct ruk_section_already_linked {
    ruk_section_already_linked* next = nullptr;
    ruk_section* section = nullptr;
};

struct ruk_section_already_linked_entry : ruk_hash_entry {
    ruk_section_already_linked* list = nullptr; // the kept copy first
};

// One table for the whole program, keyed by section name.
bool ruk_section_already_linked_table_init();
void ruk_section_already_linked_table_free();
ruk_section_already_linked_entry* ruk_section_already_linked_table_lookup(std::string_view name);
bool ruk_section_already_linked_table_insert(ruk_section_already_linked_entry* entry, ruk_section* section);
void ruk_section_already_linked_table_traverse(function_ref<bool(ruk_section_already_linked_entry&)> visit);

// True when SECTION is a duplicate of KEPT and has been discarded.
bool ruk_handle_already_linked(ruk_section* section, ruk_section_already_linked* kept, ruk_link_info& link);

// The output section to put a symbol at ADDRESS into, when SECTION has been excluded from the output.
ruk_section* ruk_nearby_section(ruk_file* output, ruk_section* section, ruk_vma address);
void ruk_fix_excluded_sec_syms(ruk_file* output, ruk_link_info& link);

} // namespace kiv
