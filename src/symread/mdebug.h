// The reader of ECOFF symbolic debugging information, for an ELF reader whose back end gives ECOFF swap routines.
#pragma once

namespace kiv {

struct ecoff_swap_record;
struct objfile;
struct ruk_section;

// Reads an ".mdebug" section into partial symtabs. Throws when the section cannot be read.
void mdebug_read_section(objfile* file, const ecoff_swap_record& swap, ruk_section* section);

} // namespace kiv
