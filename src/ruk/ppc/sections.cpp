// What PowerPC adds to the sections and segments of ELF: small data, ordered sections and VLE code.
#include "ruk/architecture.h"
#include "ruk/ppc/ppc_elf.h"

#include <algorithm>

namespace kiv {

namespace {

using enum ruk_elf_special_section::match;

// Supplies the hooks through which generic ELF code learns PowerPC's section types, flags and
// segments. The table and lookups give a section its type and flags by name, with ".plt" treated
// apart. SHT_PPC_ORDERED and SORT_ENTRIES are translated into each other on reading and writing.
// The VLE flag is put on section headers first, and the segment map is then split by it.
constexpr ruk_elf_special_section ppc_elf_special_sections[] = {
    {".plt", exact, SHT_NOBITS, SHF_ALLOC | SHF_EXECINSTR},
    {".sbss", dotted, SHT_NOBITS, SHF_ALLOC | SHF_WRITE},
    {".sbss2", dotted, SHT_PROGBITS, SHF_ALLOC},
    {".sdata", dotted, SHT_PROGBITS, SHF_ALLOC | SHF_WRITE},
    {".sdata2", dotted, SHT_PROGBITS, SHF_ALLOC},
    {".tags", exact, SHT_PPC_ORDERED, SHF_ALLOC},
    {".PPC.EMB.apuinfo", exact, SHT_NOTE, 0},
    {".PPC.EMB.sbss0", exact, SHT_PROGBITS, SHF_ALLOC},
    {".PPC.EMB.sdata0", exact, SHT_PROGBITS, SHF_ALLOC},
};

// The newer kind of PLT holds addresses rather than code, and comes from the file.
constexpr ruk_elf_special_section ppc_elf_alt_plt = {".plt", exact, SHT_PROGBITS, SHF_ALLOC};

bool is_plt(const ruk_section* section)
{
    return section->name == ppc_elf_alt_plt.prefix;
}

bool is_vle(const ruk_section* section)
{
    return elf_section_data(section)->this_hdr.sh_flags & SHF_PPC_VLE;
}

} // namespace

bool ppc_elf_section_from_header(ruk_elf_section_builder& builder, uint32_t index)
{
    ruk_section* section = builder.make_section(index);
    // Turns the header type into a section flag, from which ppc_elf_fake_sections restores the
    // type when the section is written out.
    if (section && builder.header(index).sh_type == SHT_PPC_ORDERED)
        section->flags |= ruk_section::SORT_ENTRIES;
    return section != nullptr;
}

const ruk_elf_special_section* ppc_elf_special_section_lookup(const ruk_section* section)
{
    // A loaded ".plt" has contents, so it must not get the table's row, which would make it
    // SHT_NOBITS and executable.
    if (is_plt(section) && section->has(ruk_section::LOAD))
        return &ppc_elf_alt_plt;
    // Names that the PowerPC table lacks fall through to the generic attributes.
    const auto* row = ruk_elf_get_special_section(section->name, ppc_elf_special_sections, section->use_rela_p);
    return row ? row : ruk_elf_get_sec_type_attr(section);
}

const ruk_elf_special_section* ppc_elf_vxworks_special_section_lookup(const ruk_section* section)
{
    // On VxWorks ".plt" takes the generic attributes, bypassing both PowerPC descriptions of it.
    return is_plt(section) ? ruk_elf_get_sec_type_attr(section) : ppc_elf_special_section_lookup(section);
}

void ppc_elf_fake_sections(ruk_elf_section_header& header, const ruk_section* section)
{
    if (section->has(ruk_section::SORT_ENTRIES))
        header.sh_type = SHT_PPC_ORDERED;
}

void ppc_elf_section_processing(const ruk_file* file, ruk_elf_section_header& header)
{
    // Only executable sections are marked, and only when the whole file is of the VLE machine.
    if (ruk_get_mach(file) == ruk_mach_ppc_vle && (header.sh_flags & SHF_EXECINSTR))
        header.sh_flags |= SHF_PPC_VLE;
}

uint32_t ppc_elf_section_flag_by_name(std::string_view name)
{
    // 0 means that the name is not a PowerPC flag.
    return name == "SHF_PPC_VLE" ? uint32_t{SHF_PPC_VLE} : 0;
}

int ppc_elf_additional_program_headers(const ruk_file* file, ruk_link_info*)
{
    auto is_allocated = [&](std::string_view name) {
        const ruk_section* section = ruk_get_section_by_name(file, name);
        return section && section->has(ruk_section::ALLOC);
    };
    // Each test counts as 0 or 1, so the answer is at most two extra headers.
    return is_allocated(".sbss2") + is_allocated(".PPC.EMB.sbss0");
}

// The encoding is a property of the page, so no segment may hold both kinds of code.
void ppc_elf_modify_segment_map(ruk_file* file, ruk_link_info*)
{
    std::vector<ruk_elf_segment_map>& segments = elf_data(file).segment_map;
    // The size is read anew on each pass, so a segment split off below is examined next. Sections
    // VLE, VLE, plain, VLE thus end as three segments of 2, 1 and 1.
    for (size_t i = 0; i < segments.size(); ++i) {
        std::vector<ruk_section*>& sections = segments[i].sections;
        // Finds the first section whose encoding differs from the front one. An empty segment
        // gives end() without touching front().
        const auto change =
            std::ranges::find_if(sections, [&](auto* section) { return is_vle(section) != is_vle(sections.front()); });
        if (change == sections.end())
            continue;
        // Copies the tail before the erase below removes it and invalidates `change`.
        ruk_elf_segment_map rest = {.p_type = PT_LOAD,
                                    .p_flags = is_vle(*change) ? PF_R | PF_X | PF_PPC_VLE : PF_R | PF_X,
                                    .sections = {change, sections.end()}};
        sections.erase(change, sections.end());
        // Goes directly behind the segment it came from, which keeps the sections in order. The
        // insertion may move the vector's elements, so `sections` must not be used after it.
        segments.insert(segments.begin() + i + 1, std::move(rest));
    }
}

} // namespace kiv
