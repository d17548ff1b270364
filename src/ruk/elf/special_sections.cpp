// New sections of an ELF file, and the types and flags that well-known names bring with them.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/sections.h"

namespace kiv {

namespace {

using enum ruk_elf_special_section::match;

constexpr uint32_t writable = SHF_ALLOC | SHF_WRITE;
constexpr uint32_t executable = SHF_ALLOC | SHF_EXECINSTR;

constexpr ruk_elf_special_section common_special_sections[] = {
    {".bss", dotted, SHT_NOBITS, writable},
    {".comment", exact, SHT_PROGBITS, 0},
    {".data", dotted, SHT_PROGBITS, writable},
    {".data1", exact, SHT_PROGBITS, writable},
    {".debug", exact, SHT_PROGBITS, 0},
    {".debug_line", exact, SHT_PROGBITS, 0},
    {".debug_info", exact, SHT_PROGBITS, 0},
    {".debug_abbrev", exact, SHT_PROGBITS, 0},
    {".debug_aranges", exact, SHT_PROGBITS, 0},
    {".dynamic", exact, SHT_DYNAMIC, SHF_ALLOC},
    {".dynstr", exact, SHT_STRTAB, SHF_ALLOC},
    {".dynsym", exact, SHT_DYNSYM, SHF_ALLOC},
    {".fini", exact, SHT_PROGBITS, executable},
    {".fini_array", exact, SHT_FINI_ARRAY, writable},
    {".gnu.linkonce.b", dotted, SHT_NOBITS, writable},
    {".gnu.lto_", any_suffix, SHT_PROGBITS, SHF_EXCLUDE},
    {".got", exact, SHT_PROGBITS, writable},
    {".gnu.version", exact, SHT_GNU_versym, 0},
    {".gnu.version_d", exact, SHT_GNU_verdef, 0},
    {".gnu.version_r", exact, SHT_GNU_verneed, 0},
    {".gnu.liblist", exact, SHT_GNU_LIBLIST, SHF_ALLOC},
    {".gnu.conflict", exact, SHT_RELA, SHF_ALLOC},
    {".gnu.hash", exact, SHT_GNU_HASH, SHF_ALLOC},
    {".hash", exact, SHT_HASH, SHF_ALLOC},
    {".init", exact, SHT_PROGBITS, executable},
    {".init_array", exact, SHT_INIT_ARRAY, writable},
    {".interp", exact, SHT_PROGBITS, 0},
    {".line", exact, SHT_PROGBITS, 0},
    {".note.GNU-stack", exact, SHT_PROGBITS, 0},
    {".note", any_suffix, SHT_NOTE, 0},
    {".preinit_array", exact, SHT_PREINIT_ARRAY, writable},
    {".plt", exact, SHT_PROGBITS, executable},
    {".rodata", dotted, SHT_PROGBITS, SHF_ALLOC},
    {".rodata1", exact, SHT_PROGBITS, SHF_ALLOC},
    {".rela", any_suffix, SHT_RELA, 0},
    {".rel", any_suffix, SHT_REL, 0},
    {".shstrtab", exact, SHT_STRTAB, 0},
    {".strtab", exact, SHT_STRTAB, 0},
    {".symtab", exact, SHT_SYMTAB, 0},
    {".stab", ends_with_suffix, SHT_STRTAB, 0, "str"},
    {".text", dotted, SHT_PROGBITS, executable},
    {".tbss", dotted, SHT_NOBITS, writable | SHF_TLS},
    {".tdata", dotted, SHT_PROGBITS, writable | SHF_TLS},
    {".zdebug_line", exact, SHT_PROGBITS, 0},
    {".zdebug_info", exact, SHT_PROGBITS, 0},
    {".zdebug_abbrev", exact, SHT_PROGBITS, 0},
    {".zdebug_aranges", exact, SHT_PROGBITS, 0},
};

bool matches(const ruk_elf_special_section& row, std::string_view name, bool uses_rela)
{
    if (!name.starts_with(row.prefix))
        return false;
    const std::string_view rest = name.substr(row.prefix.size());
    const bool is_dotted = rest.empty() || rest.starts_with('.');
    switch (row.rule) {
    case exact: return rest.empty();
    case dotted: return is_dotted;
    case any_suffix: return is_dotted || !(uses_rela && row.type == SHT_REL);
    case ends_with_suffix: return rest.ends_with(row.suffix);
    }
    return false;
}

} // namespace

const ruk_elf_special_section*
ruk_elf_get_special_section(std::string_view name, std::span<const ruk_elf_special_section> table, bool uses_rela)
{
    for (const ruk_elf_special_section& row : table)
        if (matches(row, name, uses_rela))
            return &row;
    return nullptr;
}

const ruk_elf_special_section* ruk_elf_get_sec_type_attr(const ruk_section* section)
{
    const auto* own =
        ruk_elf_get_special_section(section->name, elf_backend(section->owner).special_sections, section->use_rela_p);
    return own ? own : ruk_elf_get_special_section(section->name, common_special_sections, section->use_rela_p);
}

uint32_t ruk_elf_default_section_type(uint32_t section_flags)
{
    constexpr uint32_t telling = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS;
    return (section_flags & telling) == ruk_section::ALLOC ? SHT_NOBITS : SHT_PROGBITS;
}

bool ruk_elf_new_section_hook(ruk_file* file, ruk_section* section)
{
    const ruk_elf_backend& backend = elf_backend(file);
    auto data = std::make_unique<ruk_elf_section_data>();
    section->use_rela_p = backend.flags.default_use_rela;

    // A section that is read gets its type and flags from its header instead.
    const bool by_linker = section->has(ruk_section::LINKER_CREATED);
    const auto* row =
        file->direction != ruk_direction::read || by_linker ? backend.special_section_lookup(section) : nullptr;
    if (row && (section->flags == 0 || by_linker || row->type == SHT_INIT_ARRAY || row->type == SHT_FINI_ARRAY)) {
        data->this_hdr.sh_type = row->type;
        data->this_hdr.sh_flags = row->flags;
    }
    section->used_by_format = std::move(data);
    return ruk_generic_new_section_hook(file, section);
}

} // namespace kiv
