// The segments of executables, shared objects and core files: how many there are, which sections go into each,
// where their contents lie in the file, and the program headers that describe them.
#include "ruk/elf/backend.h"
#include "ruk/elf/writer.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <algorithm>
#include <cstdio>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

constexpr uint32_t file_alignment = 4;

bool is_core(const ruk_file* file)
{
    return file->format == ruk_format::core;
}

bool demand_paged(const ruk_file* file)
{
    return file->flags & FILE_D_PAGED;
}

bool is_note_section(const ruk_section* section)
{
    return section->has(ruk_section::LOAD) && std::string_view(section->name).starts_with(".note");
}

ruk_elf_section_header& header_of(const ruk_section* section)
{
    return elf_section_data(section)->this_hdr;
}

// The 64-bit difference A - B, as an unsigned remainder by ALIGNMENT.
ruk_position offset_adjust(uint64_t a, uint64_t b, uint64_t alignment)
{
    return alignment == 0 ? 0 : static_cast<ruk_position>((a - b) % alignment);
}

ruk_vma round_up(ruk_vma value, ruk_vma alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

uint32_t effective_size(const ruk_elf_section_header& header, const ruk_elf_program_header& segment)
{
    const bool tbss = header.sh_type == SHT_NOBITS && (header.sh_flags & SHF_TLS);
    return tbss && segment.p_type != PT_TLS ? 0 : header.sh_size;
}

std::string section_name_of(const ruk_elf_section_header& header)
{
    return header.library_section ? ruk_display_name(header.library_section) : "*unknown*";
}

void print_segment_map(const ruk_elf_segment_map& segment)
{
    std::fflush(stdout);
    std::string text = ruk_elf_segment_name(segment.p_type) + ":";
    for (const ruk_section* section : segment.sections)
        text += std::string(" ") + section->name;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The run [FROM, TO) of sorted sections as a PT_LOAD.
ruk_elf_segment_map make_mapping(std::span<ruk_section* const> sorted, size_t from, size_t to, bool covers_headers)
{
    ruk_elf_segment_map segment{.p_type = PT_LOAD};
    segment.sections.assign(sorted.begin() + static_cast<ptrdiff_t>(from), sorted.begin() + static_cast<ptrdiff_t>(to));
    if (from == 0 && covers_headers)
        segment.includes_file_header = segment.includes_program_headers = true;
    return segment;
}

// Whether SECTION, after LAST, starts a new segment.
bool starts_new_segment(const ruk_file* file, const ruk_section* last, uint32_t last_size, const ruk_section* section,
                        bool writable, ruk_vma maxpagesize)
{
    if (section->lma - section->vma != last->lma - last->vma)
        return true;
    const ruk_vma last_end = last->lma + last_size;
    if (section->lma < last_end || last_end < last->lma)
        return true;
    const uint64_t rounded = (uint64_t{last_end} + maxpagesize - 1) / maxpagesize * maxpagesize;
    const ruk_vma end = rounded > UINT32_MAX ? UINT32_MAX : static_cast<ruk_vma>(rounded);
    const ruk_vma next_page = end + maxpagesize;
    if (next_page > last->lma && next_page <= section->lma)
        return true;
    const uint32_t telling = ruk_section::LOAD | ruk_section::THREAD_LOCAL;
    if (!(last->flags & telling) && (section->flags & telling))
        return true;
    if (demand_paged(file) && !writable && !section->has(ruk_section::READONLY) &&
        (last_end - 1) / maxpagesize != section->lma / maxpagesize)
        return true;
    return false;
}

bool build_segment_map(ruk_file* file, ruk_link_info* link)
{
    ruk_elf_file_data& elf = elf_data(file);
    std::vector<ruk_section*> sorted;
    ruk_vma wrap_limit = 0;
    for (ruk_section* section : file->sections) {
        if (!section->has(ruk_section::ALLOC))
            continue;
        sorted.push_back(section);
        if (section->lma + section->size < section->lma)
            wrap_limit = section->lma + section->size;
    }
    std::ranges::stable_sort(sorted, ruk_elf_sort_sections);

    std::vector<ruk_elf_segment_map> map;
    ruk_section* interp = ruk_get_section_by_name(file, ".interp");
    if (interp && interp->has(ruk_section::LOAD)) {
        map.push_back({.p_type = PT_PHDR, .p_flags = PF_R | PF_X, .includes_program_headers = true});
        map.push_back({.p_type = PT_INTERP, .sections = {interp}});
    }

    const ruk_vma maxpagesize = std::max<ruk_vma>(elf_backend(file).max_page_size, 1);
    bool covers_headers = false;
    if (!sorted.empty()) {
        const uint32_t headers =
            elf.program_header_size ? *elf.program_header_size : ruk_elf_get_program_header_size(file, link);
        const ruk_vma first = sorted.front()->lma;
        covers_headers = demand_paged(file) && first >= headers && first % maxpagesize >= headers % maxpagesize &&
                         first / maxpagesize * maxpagesize >= wrap_limit;
    }

    size_t run_start = 0;
    bool writable = false;
    for (size_t i = 0; i < sorted.size(); ++i) {
        ruk_section* section = sorted[i];
        if (i == 0) {
            writable = !section->has(ruk_section::READONLY);
            continue;
        }
        const ruk_section* last = sorted[i - 1];
        const bool tbss = last->has(ruk_section::THREAD_LOCAL) && !last->has(ruk_section::LOAD);
        const uint32_t last_size = tbss ? 0 : last->size;
        const bool split = starts_new_segment(file, last, last_size, section, writable, maxpagesize);
        if (!split) {
            if (!section->has(ruk_section::READONLY))
                writable = true;
            continue;
        }
        map.push_back(make_mapping(sorted, run_start, i, covers_headers));
        covers_headers = false;
        run_start = i;
        writable = !section->has(ruk_section::READONLY);
    }
    if (run_start < sorted.size()) {
        const ruk_section* only = sorted[run_start];
        const bool lone_tbss =
            run_start + 1 == sorted.size() && only->has(ruk_section::THREAD_LOCAL) && !only->has(ruk_section::LOAD);
        if (!lone_tbss)
            map.push_back(make_mapping(sorted, run_start, sorted.size(), covers_headers));
    }

    ruk_section* dynamic = ruk_get_section_by_name(file, ".dynamic");
    if (dynamic && dynamic->has(ruk_section::LOAD))
        map.push_back(ruk_elf_make_dynamic_segment(file, dynamic));

    for (size_t i = 0; i < file->sections.size(); ++i) {
        ruk_section* section = file->sections[i];
        if (!is_note_section(section))
            continue;
        RUK_ASSERT(!section->has(ruk_section::THREAD_LOCAL));
        ruk_elf_segment_map note{.p_type = PT_NOTE, .sections = {section}};
        if (section->alignment_power == 2) {
            for (; i + 1 < file->sections.size(); ++i) {
                const ruk_section* previous = file->sections[i];
                ruk_section* next = file->sections[i + 1];
                if (!is_note_section(next) || next->alignment_power != 2 ||
                    next->lma != round_up(previous->lma + previous->size, 4))
                    break;
                note.sections.push_back(next);
            }
        }
        map.push_back(std::move(note));
    }

    std::vector<ruk_section*> tls;
    for (ruk_section* section : file->sections)
        if (section->has(ruk_section::THREAD_LOCAL))
            tls.push_back(section);
    if (!tls.empty())
        map.push_back({.p_type = PT_TLS, .p_flags = PF_R, .sections = tls});

    if (elf.eh_frame_hdr && elf.eh_frame_hdr->has(ruk_section::LOAD))
        map.push_back({.p_type = PT_GNU_EH_FRAME, .sections = {elf.eh_frame_hdr}});
    if (elf.stack_flags != 0)
        map.push_back({.p_type = PT_GNU_STACK, .p_flags = elf.stack_flags});

    if (elf.make_relro) {
        for (const ruk_elf_segment_map& segment : map) {
            if (segment.p_type != PT_LOAD || segment.sections.empty())
                continue;
            const ruk_section* first = segment.sections.front();
            if (first->vma < elf.relro_start || first->vma >= elf.relro_end)
                continue;
            const ruk_section* last_with_contents = nullptr;
            for (const ruk_section* section : segment.sections)
                if (section->has(ruk_section::LOAD | ruk_section::HAS_CONTENTS))
                    last_with_contents = section;
            if (last_with_contents && last_with_contents->vma + last_with_contents->size >= elf.relro_end) {
                map.push_back({.p_type = PT_GNU_RELRO, .p_flags = PF_R});
                break;
            }
        }
    }
    elf.segment_map = std::move(map);
    return true;
}

} // namespace

const char* ruk_elf_segment_type_name(uint32_t type)
{
    switch (type) {
    case PT_NULL: return "NULL";
    case PT_LOAD: return "LOAD";
    case PT_DYNAMIC: return "DYNAMIC";
    case PT_INTERP: return "INTERP";
    case PT_NOTE: return "NOTE";
    case PT_SHLIB: return "SHLIB";
    case PT_PHDR: return "PHDR";
    case PT_TLS: return "TLS";
    case PT_GNU_EH_FRAME: return "EH_FRAME";
    case PT_GNU_STACK: return "STACK";
    case PT_GNU_RELRO: return "RELRO";
    default: return nullptr;
    }
}

std::string ruk_elf_segment_name(uint32_t type)
{
    if (const char* name = ruk_elf_segment_type_name(type))
        return name;
    if (type >= 0x70000000 && type <= 0x7fffffff)
        return string_printf("LOPROC+%7.7x", type - 0x70000000);
    if (type >= 0x60000000 && type <= 0x6fffffff)
        return string_printf("LOOS+%7.7x", type - 0x60000000);
    return string_printf("%8.8x", type);
}

ruk_elf_segment_map ruk_elf_make_dynamic_segment(ruk_file*, ruk_section* dynamic)
{
    return {.p_type = PT_DYNAMIC, .sections = {dynamic}};
}

const ruk_elf_program_header* ruk_elf_find_segment_containing_section(const ruk_file* file, const ruk_section* section)
{
    const ruk_elf_file_data* elf = find_elf_data(file);
    if (!elf)
        return nullptr;
    // The map and the program headers go in step: each entry became the header of its place.
    const size_t count = std::min(elf->segment_map.size(), elf->program_headers.size());
    for (size_t index = 0; index < count; ++index) {
        const std::vector<ruk_section*>& sections = elf->segment_map[index].sections;
        if (std::find(sections.rbegin(), sections.rend(), section) != sections.rend())
            return &elf->program_headers[index];
    }
    return nullptr;
}

uint32_t ruk_elf_get_program_header_size(ruk_file* file, ruk_link_info* link)
{
    const ruk_elf_file_data& elf = elf_data(file);
    const ruk_section* interp = ruk_get_section_by_name(file, ".interp");
    int count = interp && interp->has(ruk_section::LOAD) ? 4 : 2;
    count += ruk_get_section_by_name(file, ".dynamic") != nullptr;
    count += elf.make_relro;
    count += elf.eh_frame_hdr != nullptr;
    count += elf.stack_flags != 0;
    for (size_t i = 0; i < file->sections.size(); ++i) {
        const ruk_section* section = file->sections[i];
        if (!is_note_section(section))
            continue;
        ++count;
        if (section->alignment_power == 2)
            while (i + 1 < file->sections.size() && is_note_section(file->sections[i + 1]) &&
                   file->sections[i + 1]->alignment_power == 2)
                ++i;
    }
    count += std::ranges::any_of(file->sections, [](auto* s) { return s->has(ruk_section::THREAD_LOCAL); });
    if (const auto hook = elf_backend(file).additional_program_headers) {
        const int more = hook(file, link);
        if (more == -1)
            RUK_ABORT();
        count += more;
    }
    return static_cast<uint32_t>(count) * sizes::phdr_size;
}

bool ruk_elf_sort_sections(const ruk_section* a, const ruk_section* b)
{
    if (a->lma != b->lma)
        return a->lma < b->lma;
    if (a->vma != b->vma)
        return a->vma < b->vma;
    const uint32_t telling = ruk_section::LOAD | ruk_section::THREAD_LOCAL;
    const bool a_loads = a->flags & telling, b_loads = b->flags & telling;
    if (a_loads != b_loads)
        return a_loads;
    const uint32_t a_index = elf_section_data(a)->this_index, b_index = elf_section_data(b)->this_index;
    if (!a_loads && a_index != b_index)
        return a_index < b_index;
    const uint32_t a_size = a->has(ruk_section::LOAD) ? a->size : 0;
    const uint32_t b_size = b->has(ruk_section::LOAD) ? b->size : 0;
    if (a_size != b_size)
        return a_size < b_size;
    return a_index < b_index;
}

bool ruk_elf_map_sections_to_segments(ruk_file* file, ruk_link_info* link)
{
    ruk_elf_file_data& elf = elf_data(file);
    const bool built_here = elf.segment_map.empty();
    if (built_here && !file->sections.empty() && !build_segment_map(file, link))
        return false;

    for (auto segment = elf.segment_map.begin(); segment != elf.segment_map.end();) {
        std::erase_if(segment->sections, [&](const ruk_section* section) {
            return section->has(ruk_section::EXCLUDE) ||
                   (segment->p_type == PT_LOAD && !section->has(ruk_section::ALLOC));
        });
        if (built_here && segment->p_type == PT_LOAD && segment->sections.empty())
            segment = elf.segment_map.erase(segment);
        else
            ++segment;
    }
    if (const auto hook = elf_backend(file).modify_segment_map)
        hook(file, link);
    elf.program_header_size = static_cast<uint32_t>(elf.segment_map.size()) * sizes::phdr_size;
    return true;
}

bool ruk_elf_section_in_segment(const ruk_elf_section_header& header, const ruk_elf_program_header& segment,
                                bool check_addresses)
{
    const bool tls = header.sh_flags & SHF_TLS;
    const uint32_t type = segment.p_type;
    if (tls ? !(type == PT_TLS || type == PT_GNU_RELRO || type == PT_LOAD) : (type == PT_TLS || type == PT_PHDR))
        return false;
    const uint32_t size = effective_size(header, segment);
    if (header.sh_type != SHT_NOBITS &&
        (header.sh_offset < segment.p_offset || header.sh_offset - segment.p_offset + size > segment.p_filesz))
        return false;
    if (check_addresses && (header.sh_flags & SHF_ALLOC) &&
        (header.sh_addr < segment.p_vaddr || uint64_t{header.sh_addr} - segment.p_vaddr + size > segment.p_memsz))
        return false;
    if (type == PT_DYNAMIC && segment.p_memsz != 0 && header.sh_size == 0) {
        if (header.sh_type != SHT_NOBITS &&
            (header.sh_offset <= segment.p_offset || header.sh_offset >= segment.p_offset + segment.p_filesz))
            return false;
        if ((header.sh_flags & SHF_ALLOC) &&
            (header.sh_addr <= segment.p_vaddr || header.sh_addr >= segment.p_vaddr + segment.p_memsz))
            return false;
    }
    return true;
}

bool ruk_elf_assign_load_positions(ruk_file* file, ruk_link_info* link)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (elf.segment_map.empty() && !link && !ruk_elf_map_sections_to_segments(file, link))
        return false;
    std::vector<ruk_elf_segment_map>& map = elf.segment_map;
    const uint32_t n = static_cast<uint32_t>(map.size());
    uint32_t reserved = 0;
    for (const ruk_elf_segment_map& segment : map)
        if (segment.reserved_header_size != 0)
            reserved = segment.reserved_header_size;

    elf.header.e_phoff = n > 0 ? sizes::ehdr_size : 0;
    elf.header.e_phentsize = n > 0 ? sizes::phdr_size : 0;
    elf.header.e_phnum = n;
    if (!elf.program_header_size)
        elf.program_header_size = n * sizes::phdr_size;
    RUK_ASSERT(*elf.program_header_size >= n * sizes::phdr_size);
    if (n == 0) {
        elf.program_headers.clear();
        elf.next_file_pos = sizes::ehdr_size;
        return true;
    }
    RUK_ASSERT(*elf.program_header_size % sizes::phdr_size == 0);
    elf.program_headers.assign(std::max(*elf.program_header_size / sizes::phdr_size, n), {});

    ruk_vma maxpagesize = demand_paged(file) ? std::max<ruk_vma>(elf_backend(file).max_page_size, 1) : 1;
    ruk_position off = sizes::ehdr_size + ruk_position{n} * sizes::phdr_size;
    const ruk_position padding = reserved >= off ? reserved - off : 0;
    off += padding;

    for (uint32_t j = 0; j < n; ++j) {
        ruk_elf_segment_map& m = map[j];
        ruk_elf_program_header& p = elf.program_headers[j];
        if (m.sections.size() > 1 && !(m.p_type == PT_NOTE && is_core(file)))
            std::ranges::stable_sort(m.sections, ruk_elf_sort_sections);

        p.p_type = m.p_type;
        p.p_flags = m.p_flags.value_or(0);
        const ruk_section* first = m.sections.empty() ? nullptr : m.sections.front();
        p.p_vaddr = first ? first->vma - m.vaddr_offset : 0;
        p.p_paddr = m.p_paddr ? *m.p_paddr : first ? first->lma - m.vaddr_offset : 0;

        if (p.p_type == PT_LOAD && demand_paged(file)) {
            if (m.p_align)
                maxpagesize = *m.p_align;
            p.p_align = maxpagesize;
        } else {
            p.p_align = m.p_align ? *m.p_align : first ? 0 : file_alignment;
        }

        ruk_position off_adjust = 0;
        bool no_contents = false;
        if (p.p_type == PT_LOAD && first) {
            uint32_t largest = 0;
            for (ruk_section* section : m.sections)
                largest = std::max(largest, section->alignment_power);
            const uint64_t alignment =
                m.p_align ? *m.p_align : std::max<uint64_t>(uint64_t{1} << std::min(largest, 31u), maxpagesize);
            no_contents = true;
            for (ruk_section* section : m.sections) {
                ruk_elf_section_header& h = header_of(section);
                if (!section->has(ruk_section::LOAD) && !section->has(ruk_section::HAS_CONTENTS))
                    h.sh_type = SHT_NOBITS;
                if (h.sh_type != SHT_NOBITS)
                    no_contents = false;
            }
            off_adjust = offset_adjust(p.p_vaddr, static_cast<uint64_t>(off), alignment);
            off += off_adjust;
            if (!no_contents)
                off_adjust = 0;
        }
        if (p.p_type == PT_DYNAMIC && m.sections.size() > 1 && std::string_view(first->name) != ".dynamic") {
            ruk_file_error(file, "The first section in the PT_DYNAMIC segment is not the .dynamic section");
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (p.p_type == PT_NOTE)
            for (ruk_section* section : m.sections)
                header_of(section).sh_type = SHT_NOTE;

        p.p_offset = p.p_filesz = p.p_memsz = 0;
        if (m.includes_file_header) {
            if (!m.p_flags)
                p.p_flags |= PF_R;
            p.p_filesz = p.p_memsz = sizes::ehdr_size;
            if (first) {
                if (p.p_vaddr < off) {
                    ruk_file_error(file, "Not enough room for program headers, try linking with -N");
                    return ruk_fail(ruk_error_type::bad_value);
                }
                p.p_vaddr -= static_cast<ruk_vma>(off);
                if (!m.p_paddr)
                    p.p_paddr -= static_cast<ruk_vma>(off);
            }
        }
        if (m.includes_program_headers) {
            if (!m.p_flags)
                p.p_flags |= PF_R;
            if (!m.includes_file_header) {
                p.p_offset = sizes::ehdr_size;
                if (first) {
                    p.p_vaddr -= static_cast<ruk_vma>(off - sizes::ehdr_size);
                    if (!m.p_paddr)
                        p.p_paddr -= static_cast<ruk_vma>(off - sizes::ehdr_size);
                }
            }
            p.p_filesz += n * sizes::phdr_size;
            p.p_memsz += n * sizes::phdr_size;
            if (first) {
                p.p_filesz += static_cast<uint32_t>(padding);
                p.p_memsz += static_cast<uint32_t>(padding);
            }
        }
        if (p.p_type == PT_LOAD || (p.p_type == PT_NOTE && is_core(file))) {
            if (!m.includes_file_header && !m.includes_program_headers) {
                p.p_offset = static_cast<uint32_t>(off);
            } else {
                const ruk_position gap = off - (ruk_position{p.p_offset} + p.p_filesz);
                p.p_memsz += static_cast<uint32_t>(gap);
                if (!no_contents)
                    p.p_filesz += static_cast<uint32_t>(gap);
            }
        }

        bool first_note = true;
        for (ruk_section* section : m.sections) {
            ruk_elf_section_header& h = header_of(section);
            const uint32_t alignment = section->alignment_power < 32 ? uint32_t{1} << section->alignment_power : 0;
            if (p.p_type == PT_LOAD || p.p_type == PT_TLS) {
                if (h.sh_type != SHT_NOBITS ||
                    ((h.sh_flags & SHF_ALLOC) && (!(h.sh_flags & SHF_TLS) || p.p_type == PT_TLS))) {
                    const ruk_vma p_end = p.p_paddr + p.p_memsz;
                    ruk_vma adjust = section->lma - p_end;
                    if (adjust != 0 && (section->lma < p_end || p_end < p.p_paddr)) {
                        ruk_file_error(file, "section %s lma %#lx adjusted to %#lx", ruk_display_name(section),
                                       section->lma, p_end);
                        section->lma = p_end;
                        adjust = 0;
                    }
                    p.p_memsz += adjust;
                    if (h.sh_type != SHT_NOBITS) {
                        if (uint64_t{p.p_filesz} + adjust < p.p_memsz) {
                            adjust = p.p_memsz - p.p_filesz;
                            std::vector<byte> zeros(adjust);
                            if (!ruk_seek(file, off) || !ruk_write_all(file, zeros))
                                return false;
                        }
                        off += adjust;
                        p.p_filesz += adjust;
                    }
                }
            }
            if (p.p_type == PT_NOTE && is_core(file)) {
                if (first_note) {
                    h.sh_offset = off;
                    section->filepos = off;
                    off += h.sh_size;
                    p.p_filesz = h.sh_size;
                    p.p_memsz = 0;
                    p.p_align = 1;
                    first_note = false;
                } else {
                    section->filepos = 0;
                    h.sh_size = 0;
                    h.sh_flags = 0;
                    continue;
                }
            } else {
                if (p.p_type == PT_LOAD) {
                    h.sh_offset = off;
                    section->filepos = off;
                    if (h.sh_type != SHT_NOBITS)
                        off += h.sh_size;
                } else if (h.sh_type == SHT_NOBITS && (h.sh_flags & SHF_TLS) && h.sh_offset == 0) {
                    h.sh_offset = off + ((h.sh_addr - off) & (alignment == 0 ? 0 : alignment - 1));
                    section->filepos = h.sh_offset;
                }
                if (h.sh_type != SHT_NOBITS) {
                    p.p_filesz += h.sh_size;
                    if (h.sh_flags & SHF_ALLOC)
                        p.p_memsz += h.sh_size;
                } else if ((h.sh_flags & SHF_ALLOC) && (p.p_type == PT_TLS || !(h.sh_flags & SHF_TLS))) {
                    p.p_memsz += h.sh_size;
                }
                if (alignment > p.p_align && !m.p_align && !(p.p_type == PT_LOAD && demand_paged(file)))
                    p.p_align = alignment;
            }
            if (!m.p_flags) {
                p.p_flags |= PF_R;
                if (h.sh_flags & SHF_EXECINSTR)
                    p.p_flags |= PF_X;
                if (h.sh_flags & SHF_WRITE)
                    p.p_flags |= PF_W;
            }
        }
        off -= off_adjust;

        if (p.p_type == PT_LOAD && !is_core(file)) {
            bool check_addresses = true;
            for (size_t k = 1; k < m.sections.size(); ++k)
                if (m.sections[k]->vma == m.sections[k - 1]->vma && m.sections[k]->size && m.sections[k - 1]->size)
                    check_addresses = false;
            for (ruk_section* section : m.sections) {
                const ruk_elf_section_header& h = header_of(section);
                const bool tbss = h.sh_type == SHT_NOBITS && (h.sh_flags & SHF_TLS);
                if (!tbss && !ruk_elf_section_in_segment(h, p, check_addresses)) {
                    ruk_file_error(file, "section `%s' can't be allocated in segment %d", ruk_display_name(section), j);
                    print_segment_map(m);
                }
            }
        }
    }
    elf.next_file_pos = off;
    return true;
}

bool ruk_elf_assign_file_positions_for_non_load_sections(ruk_file* file, ruk_link_info*)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_position off = elf.next_file_pos;
    const ruk_vma maxpagesize = std::max<ruk_vma>(elf_backend(file).max_page_size, 1);
    for (uint32_t index = 1; index < elf.output_headers.size(); ++index) {
        ruk_elf_section_header& h = *elf.output_headers[index];
        ruk_section* section = h.library_section;
        if ((section && section->filepos != 0) || (h.sh_type == SHT_NOBITS && h.contents.empty())) {
            RUK_ASSERT(!section || h.sh_offset == section->filepos);
            continue;
        }
        if (h.sh_flags & SHF_ALLOC) {
            if (h.sh_size != 0)
                ruk_file_error(file, "warning: allocated section `%s' not in segment", section_name_of(h));
            const uint64_t alignment = demand_paged(file) && h.sh_size != 0 ? maxpagesize : h.sh_addralign;
            off += offset_adjust(h.sh_addr, static_cast<uint64_t>(off), alignment);
        } else if (((h.sh_type == SHT_REL || h.sh_type == SHT_RELA) && !section) || index == elf.symtab_index ||
                   index == elf.symtab_shndx_index || index == elf.strtab_index) {
            h.sh_offset = -1;
            continue;
        } else if (h.sh_addralign > 1) {
            off = (off + h.sh_addralign - 1) / h.sh_addralign * h.sh_addralign;
        }
        h.sh_offset = off;
        if (section)
            section->filepos = off;
        if (h.sh_type != SHT_NOBITS)
            off += h.sh_size;
    }

    ruk_vma file_header_vaddr = 0, file_header_paddr = 0;
    ruk_vma program_headers_vaddr = elf_backend(file).max_page_size + sizes::ehdr_size, program_headers_paddr = 0;
    for (size_t j = 0; j < elf.segment_map.size(); ++j) {
        const ruk_elf_segment_map& m = elf.segment_map[j];
        const ruk_elf_program_header& p = elf.program_headers[j];
        if (p.p_type != PT_LOAD)
            continue;
        if (m.includes_file_header) {
            file_header_vaddr = p.p_vaddr;
            file_header_paddr = p.p_paddr;
            if (m.includes_program_headers) {
                program_headers_vaddr = p.p_vaddr + sizes::ehdr_size;
                program_headers_paddr = p.p_paddr + sizes::ehdr_size;
            }
        } else if (m.includes_program_headers) {
            program_headers_vaddr = p.p_vaddr;
            program_headers_paddr = p.p_paddr;
        }
    }

    for (size_t j = 0; j < elf.segment_map.size(); ++j) {
        const ruk_elf_segment_map& m = elf.segment_map[j];
        ruk_elf_program_header& p = elf.program_headers[j];
        if (m.p_type == PT_GNU_RELRO) {
            RUK_ASSERT(!m.includes_file_header && !m.includes_program_headers);
            const ruk_elf_program_header* load = nullptr;
            for (size_t k = 0; k < elf.segment_map.size() && !load; ++k) {
                const ruk_elf_program_header& candidate = elf.program_headers[k];
                if (candidate.p_type != PT_LOAD)
                    continue;
                if (elf.make_relro) {
                    const auto& sections = elf.segment_map[k].sections;
                    if (candidate.p_vaddr < elf.relro_end && elf.relro_end <= candidate.p_vaddr + candidate.p_filesz &&
                        !sections.empty() && sections.front()->vma >= elf.relro_start)
                        load = &candidate;
                } else if (candidate.p_paddr == p.p_paddr) {
                    load = &candidate;
                }
            }
            if (!load) {
                p = {};
                continue;
            }
            p.p_vaddr = load->p_vaddr;
            p.p_paddr = load->p_paddr;
            p.p_offset = load->p_offset;
            if (elf.make_relro)
                p.p_filesz = elf.relro_end - load->p_vaddr;
            else if (m.segment_size)
                p.p_filesz = *m.segment_size;
            else
                RUK_ABORT();
            p.p_memsz = p.p_filesz;
            if (!m.p_align)
                p.p_align = 1;
            if (!m.p_flags)
                p.p_flags = load->p_flags & ~PF_W;
        } else if (!m.sections.empty()) {
            if (m.p_type == PT_LOAD || (m.p_type == PT_NOTE && is_core(file)))
                continue;
            RUK_ASSERT(!m.includes_file_header && !m.includes_program_headers);
            p.p_offset = static_cast<uint32_t>(m.sections.front()->filepos);
            const ruk_section* last = nullptr;
            for (const ruk_section* section : m.sections)
                if (header_of(section).sh_type != SHT_NOBITS)
                    last = section;
            p.p_filesz =
                last ? static_cast<uint32_t>(last->filepos - m.sections.front()->filepos + header_of(last).sh_size) : 0;
        } else if (m.includes_file_header) {
            p.p_vaddr = file_header_vaddr;
            if (!m.p_paddr)
                p.p_paddr = file_header_paddr;
        } else if (m.includes_program_headers) {
            p.p_vaddr = program_headers_vaddr;
            if (!m.p_paddr)
                p.p_paddr = program_headers_paddr;
        }
    }
    elf.next_file_pos = off;
    return true;
}

bool ruk_elf_write_program_headers(ruk_file* file, ruk_link_info* link)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (const auto hook = elf_backend(file).modify_program_headers)
        if (!hook(file, link))
            return false;
    if (elf.program_headers.empty())
        return true;
    std::vector<byte> bytes;
    const byte_order order = file->target->header_order();
    for (const ruk_elf_program_header& header : elf.program_headers)
        ruk_elf_swap_out(bytes, order, header);
    return ruk_seek(file, sizes::ehdr_size) && ruk_write_all(file, bytes);
}

} // namespace kiv
