// Carrying what only ELF knows across a copy of a file: section types and flags, groups, link-order targets, the
// special indices of symbols and the program headers; and printing an ELF file's private data.
#include "ruk/elf/backend.h"
#include "ruk/elf/symbols.h"
#include "ruk/elf/writer.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <algorithm>
#include <set>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

constexpr uint32_t os_and_processor_flags = 0xfff00000;

bool both_elf(const ruk_file* input, const ruk_file* output)
{
    return find_elf_data(input) && find_elf_data(output);
}

void init_section(ruk_section* input, ruk_section* output, ruk_link_info* link)
{
    ruk_elf_section_data& in = *elf_section_data(input);
    ruk_elf_section_data* out = elf_section_data(output);
    RUK_ASSERT(out != nullptr);
    if (!out)
        return;
    const bool final_link = link && !link->relocatable_output;
    const uint32_t ignorable = ruk_section::LINK_ONCE | ruk_section::LINK_DUPLICATES | ruk_section::RELOC;
    if (out->this_hdr.sh_type == SHT_NULL &&
        (input->flags == output->flags || (final_link && ((input->flags ^ output->flags) & ~ignorable) == 0)))
        out->this_hdr.sh_type = in.this_hdr.sh_type;
    out->this_hdr.sh_flags |= in.this_hdr.sh_flags & os_and_processor_flags;
    const bool linker_group = in.sec_group && in.sec_group->has(ruk_section::LINKER_CREATED);
    if (!final_link && !linker_group) {
        out->this_hdr.sh_flags |= in.this_hdr.sh_flags & SHF_GROUP;
        out->next_in_group = in.next_in_group;
        out->group = in.group;
    }
    if (in.this_hdr.sh_flags & SHF_LINK_ORDER) {
        out->this_hdr.sh_flags |= SHF_LINK_ORDER;
        out->linked_to = in.linked_to;
    }
    output->use_rela_p = input->use_rela_p;
}

// Whether the input section lies in the segment, by its offsets and addresses.
bool in_segment(const ruk_section* section, const ruk_elf_program_header& segment)
{
    return ruk_elf_section_in_segment(elf_section_data(section)->this_hdr, segment, true);
}

bool same_placement(const ruk_section* input)
{
    const ruk_section* output = input->output_section;
    return output && output->flags == input->flags && output->lma == input->lma && output->vma == input->vma &&
           output->size == input->size && output->rawsize == input->rawsize &&
           output->alignment_power == input->alignment_power;
}

bool must_rewrite(const ruk_file* input, const ruk_file* output)
{
    if (input->target != output->target || elf_backend(output).flags.zero_segment_paddr)
        return true;
    const ruk_elf_file_data& elf = elf_data(input);
    for (const ruk_elf_program_header& segment : elf.program_headers) {
        if ((segment.p_type == PT_INTERP || segment.p_type == PT_DYNAMIC) && segment.p_paddr == 0 &&
            segment.p_memsz == 0)
            return true;
        for (const ruk_section* section : input->sections)
            if (in_segment(section, segment) && !same_placement(section))
                return true;
    }
    // A section with bytes in two loadable segments would be given two places in the file, and one segment would
    // load what is not the section; laid out anew, the overlapping segments are merged.
    for (const ruk_section* section : input->sections) {
        if (section->size == 0 || elf_section_data(section)->this_hdr.sh_type == SHT_NOBITS)
            continue;
        const auto loads = std::ranges::count_if(elf.program_headers, [&](const ruk_elf_program_header& segment) {
            return segment.p_type == PT_LOAD && in_segment(section, segment);
        });
        if (loads > 1)
            return true;
    }
    std::set<const ruk_section*> copied;
    for (const ruk_section* section : input->sections)
        copied.insert(section->output_section);
    return std::ranges::any_of(output->sections, [&](const ruk_section* section) { return !copied.contains(section); });
}

bool paddr_is_valid(const ruk_elf_file_data& elf)
{
    return std::ranges::any_of(elf.program_headers, [](auto& segment) { return segment.p_paddr != 0; });
}

bool covers_program_headers(const ruk_elf_header& header, const ruk_elf_program_header& segment)
{
    return segment.p_offset <= header.e_phoff && uint64_t{segment.p_offset} + segment.p_filesz >=
                                                     uint64_t{header.e_phoff} + header.e_phnum * header.e_phentsize;
}

void copy_program_headers(const ruk_file* input, ruk_file* output)
{
    const ruk_elf_file_data& in = elf_data(input);
    const bool paddr_valid = paddr_is_valid(in);
    bool headers_taken = false;
    std::vector<ruk_elf_segment_map> map;
    for (const ruk_elf_program_header& segment : in.program_headers) {
        ruk_elf_segment_map entry{.p_type = segment.p_type, .p_flags = segment.p_flags};
        if (paddr_valid)
            entry.p_paddr = segment.p_paddr;
        entry.p_align = segment.p_align;
        if (segment.p_type == PT_GNU_RELRO)
            entry.segment_size = segment.p_memsz;
        entry.includes_file_header = segment.p_offset == 0 && segment.p_filesz >= in.header.e_ehsize;
        if (!(headers_taken && segment.p_type == PT_LOAD)) {
            entry.includes_program_headers = covers_program_headers(in.header, segment);
            if (entry.includes_program_headers && segment.p_type == PT_LOAD)
                headers_taken = true;
        }
        for (ruk_section* section : input->sections) {
            if (!in_segment(section, segment) || !section->output_section)
                continue;
            entry.sections.push_back(section->output_section);
            if (section->has(ruk_section::ALLOC) && entry.p_paddr) {
                const ruk_elf_section_header& header = elf_section_data(section)->this_hdr;
                const uint64_t inside = section->has(ruk_section::LOAD) ? header.sh_offset - segment.p_offset
                                                                        : section->vma - segment.p_vaddr;
                if (uint64_t{section->lma - segment.p_paddr} != inside)
                    entry.p_paddr.reset();
            }
        }
        if (!entry.sections.empty()) {
            const ruk_section* lowest =
                *std::ranges::min_element(entry.sections, {}, [](const ruk_section* s) { return s->lma; });
            if (entry.includes_file_header)
                entry.reserved_header_size = lowest->vma - segment.p_vaddr;
            else if (!entry.includes_program_headers && entry.p_paddr)
                entry.vaddr_offset = lowest->lma - segment.p_paddr;
        } else if (!entry.includes_file_header && !entry.includes_program_headers && entry.p_paddr) {
            entry.vaddr_offset = 0;
        }
        map.push_back(std::move(entry));
    }
    elf_data(output).segment_map = std::move(map);
}

// Whether a section that was copied goes into the rewritten segment: by its address, or, for a note, by its place
// in the file.
bool belongs_to(const ruk_section* section, const ruk_elf_program_header& segment)
{
    const ruk_elf_section_header& header = elf_section_data(section)->this_hdr;
    const bool tls = section->has(ruk_section::THREAD_LOCAL);
    if (segment.p_type == PT_GNU_STACK || (segment.p_type == PT_TLS && !tls) ||
        (tls && segment.p_type != PT_LOAD && segment.p_type != PT_TLS))
        return false;
    if (segment.p_type == PT_DYNAMIC && section->size == 0 && section->vma == segment.p_vaddr &&
        std::string_view(section->name) != ".dynamic")
        return false;
    if (section->has(ruk_section::ALLOC)) {
        const bool empty_tls = tls && !section->has(ruk_section::HAS_CONTENTS) && segment.p_type != PT_TLS;
        const uint64_t size = empty_tls ? 0 : section->size;
        if (segment.p_paddr != 0)
            return section->lma >= segment.p_paddr && section->lma - segment.p_paddr + size <= segment.p_memsz;
        return section->vma >= segment.p_vaddr && section->vma - segment.p_vaddr + size <= segment.p_memsz;
    }
    return header.sh_type == SHT_NOTE && segment.p_type == PT_NOTE && !tls && header.sh_offset >= segment.p_offset &&
           header.sh_offset + int64_t{section->size} <= int64_t{segment.p_offset} + segment.p_filesz;
}

bool contained_by_lma(const ruk_section* section, ruk_vma start, uint32_t size)
{
    return section->lma >= start && uint64_t{section->lma} - start + section->size <= size;
}

bool contained_by_vma(const ruk_section* section, ruk_vma start, uint32_t size)
{
    return section->vma >= start && uint64_t{section->vma} - start + section->size <= size;
}

// A note of a core file, which has no address and goes by its place in the file.
bool core_note(const ruk_file* input, const ruk_section* section, const ruk_elf_program_header& segment)
{
    const ruk_elf_section_header& header = elf_section_data(section)->this_hdr;
    return input->format == ruk_format::core && segment.p_type == PT_NOTE && section->vma == 0 &&
           header.sh_offset >= segment.p_offset &&
           header.sh_offset + int64_t{section->size} <= int64_t{segment.p_offset} + segment.p_filesz;
}

uint64_t page_up(uint64_t address, ruk_vma page)
{
    return (address + page - 1) / page * page;
}

// What the headers that a segment covers take at its start.
uint32_t covered_size(const ruk_elf_header& header, const ruk_elf_segment_map& entry)
{
    return (entry.includes_file_header ? header.e_ehsize : 0) +
           (entry.includes_program_headers ? header.e_phnum * header.e_phentsize : 0);
}

bool contradiction(const ruk_file* input)
{
    ruk_file_error(input, "the sections of a segment cannot be laid out where the segment starts");
    ruk_set_error(ruk_error_type::bad_value);
    return false;
}

// The layout of a copy whose sections moved: each input segment keeps the sections that went out of it. A segment
// whose sections no longer fit where it was is split: each new segment takes, in order, the sections that still fit
// within the old segment's size from its start, up to a skipped page or an overlap.
bool rewrite_program_headers(ruk_file* input, ruk_file* output)
{
    ruk_elf_file_data& in = elf_data(input);
    std::vector<ruk_elf_program_header> segments = in.program_headers;
    const ruk_vma maxpagesize = std::max<ruk_vma>(elf_backend(output).max_page_size, 1);
    const bool paddr_valid = paddr_is_valid(in);
    const bool zero_paddr = elf_backend(output).flags.zero_segment_paddr;
    for (ruk_section* section : input->sections)
        section->segment_mark = false;

    for (size_t i = 0; i < segments.size(); ++i) {
        ruk_elf_program_header& segment = segments[i];
        if (segment.p_type == PT_INTERP && segment.p_vaddr == 0 && segment.p_paddr == 0 && segment.p_memsz == 0 &&
            segment.p_filesz != 0) {
            for (const ruk_section* section : input->sections) {
                const ruk_elf_section_header& header = elf_section_data(section)->this_hdr;
                if (section->has(ruk_section::HAS_CONTENTS) && section->size != 0 &&
                    header.sh_offset >= segment.p_offset &&
                    header.sh_offset + int64_t{section->size} <= int64_t{segment.p_offset} + segment.p_filesz) {
                    segment.p_vaddr = section->vma;
                    break;
                }
            }
        }
        if (segment.p_type == PT_GNU_RELRO) {
            segment.p_type = PT_NULL;
            continue;
        }
        if (segment.p_type != PT_LOAD)
            continue;
        for (size_t k = 0; k < i && segment.p_type == PT_LOAD; ++k) {
            ruk_elf_program_header& earlier = segments[k];
            if (earlier.p_type != PT_LOAD)
                continue;
            auto end = [](const ruk_elf_program_header& p, ruk_vma start) {
                return uint64_t{start} + std::max(p.p_filesz, p.p_memsz);
            };
            const bool overlap =
                segment.p_vaddr < end(earlier, earlier.p_vaddr) && earlier.p_vaddr < end(segment, segment.p_vaddr) &&
                segment.p_paddr < end(earlier, earlier.p_paddr) && earlier.p_paddr < end(segment, segment.p_paddr);
            if (!overlap)
                continue;
            ruk_elf_program_header& kept = earlier.p_vaddr < segment.p_vaddr ? earlier : segment;
            ruk_elf_program_header& gone = &kept == &earlier ? segment : earlier;
            const uint64_t kept_end = end(kept, kept.p_vaddr), gone_end = end(gone, gone.p_vaddr);
            if (gone_end > kept_end) {
                kept.p_filesz += static_cast<uint32_t>(gone_end - kept_end);
                kept.p_memsz += static_cast<uint32_t>(gone_end - kept_end);
            }
            gone.p_type = PT_NULL;
            if (&gone == &segment) {
                i = static_cast<size_t>(-1); // the pass starts again, without the header that went
                break;
            }
        }
    }

    std::vector<ruk_elf_segment_map> map;
    bool headers_taken = false;
    std::optional<size_t> holds_headers;
    for (const ruk_elf_program_header& segment : segments) {
        if (segment.p_type == PT_NULL)
            continue;
        // A section already in a loadable segment goes into no other one.
        auto unmarked = [&](const ruk_section* section) {
            return segment.p_type != PT_LOAD || !section->segment_mark;
        };
        std::vector<ruk_section*> members;
        for (ruk_section* section : input->sections)
            if (section->output_section && unmarked(section) && belongs_to(section, segment))
                members.push_back(section);
        ruk_elf_segment_map entry{.p_type = segment.p_type, .p_flags = segment.p_flags};
        const auto first_inside = std::ranges::find_if(input->sections, [&](const ruk_section* section) {
            return unmarked(section) && belongs_to(section, segment);
        });
        if (paddr_valid && !(first_inside != input->sections.end() && !(*first_inside)->output_section))
            entry.p_paddr = segment.p_paddr;
        entry.includes_file_header = segment.p_offset == 0 && segment.p_filesz >= in.header.e_ehsize;
        if (!(headers_taken && segment.p_type == PT_LOAD)) {
            entry.includes_program_headers = covers_program_headers(in.header, segment);
            headers_taken |= entry.includes_program_headers && segment.p_type == PT_LOAD;
        }
        if (members.empty()) {
            if (segment.p_type == PT_LOAD)
                ruk_file_error(input, "warning: Empty loadable segment detected, is this intentional ?\n");
            map.push_back(std::move(entry));
            continue;
        }

        // The output sections in the order of the input's.
        std::vector<ruk_section*> outputs;
        for (ruk_section* section : members)
            outputs.push_back(section->output_section);
        auto mark = [&](size_t k) {
            if (segment.p_type == PT_LOAD)
                members[k]->segment_mark = true;
        };
        if (!paddr_valid && segment.p_vaddr != 0 && !zero_paddr && outputs.front()->lma != 0 &&
            outputs.front()->vma == segment.p_vaddr + covered_size(in.header, entry))
            entry.p_paddr = segment.p_vaddr;

        // Which sections still lie where the segment was.
        const ruk_vma start = entry.p_paddr.value_or(0);
        auto fits = [&](size_t k, ruk_vma from) {
            return contained_by_lma(outputs[k], from, segment.p_memsz) || core_note(input, members[k], segment);
        };
        std::optional<ruk_vma> lowest;
        const ruk_section* suggested = nullptr;
        for (size_t k = 0; k < outputs.size(); ++k) {
            const bool here = fits(k, start) || (zero_paddr && contained_by_vma(outputs[k], start, segment.p_memsz));
            if (here)
                lowest = std::min(lowest.value_or(outputs[k]->lma), outputs[k]->lma);
            else if (!suggested)
                suggested = outputs[k];
        }
        if (!suggested) {
            entry.sections = outputs;
            for (size_t k = 0; k < outputs.size(); ++k)
                mark(k);
            if (entry.p_paddr && !zero_paddr && !entry.includes_file_header && !entry.includes_program_headers &&
                *lowest != *entry.p_paddr)
                entry.vaddr_offset = *lowest - *entry.p_paddr;
            map.push_back(std::move(entry));
            continue;
        }

        // Otherwise the segment starts at the lowest section that still fits, below the headers it covers when
        // they fit there.
        ruk_vma paddr = lowest.value_or(suggested->lma);
        if (entry.includes_file_header) {
            if (paddr >= in.header.e_ehsize)
                paddr -= in.header.e_ehsize;
            else
                entry.includes_file_header = entry.includes_program_headers = false;
        }
        if (entry.includes_program_headers) {
            const uint32_t size = in.header.e_phnum * in.header.e_phentsize;
            if (paddr >= size) {
                paddr -= size;
                holds_headers = map.size();
            } else {
                entry.includes_program_headers = false;
            }
        }
        entry.p_paddr = paddr;

        // Each pass fills one segment with the sections that fit in it, up to a skipped page or an overlap; the
        // first section left out is where the next one starts.
        std::vector<size_t> left(outputs.size());
        for (size_t k = 0; k < left.size(); ++k)
            left[k] = k;
        ruk_elf_segment_map current = std::move(entry);
        while (true) {
            const ruk_section* next = nullptr;
            std::vector<size_t> still_left;
            for (const size_t k : left) {
                ruk_section* section = outputs[k];
                if (!fits(k, *current.p_paddr)) {
                    if (!next)
                        next = section;
                    still_left.push_back(k);
                    continue;
                }
                if (current.sections.empty()) {
                    if (section->lma != *current.p_paddr + covered_size(in.header, current))
                        return contradiction(input);
                } else {
                    const ruk_section* previous = current.sections.back();
                    const uint64_t previous_end = uint64_t{previous->lma} + previous->size;
                    if (page_up(previous_end, maxpagesize) < page_up(section->lma, maxpagesize) ||
                        previous_end > section->lma) {
                        if (!next)
                            next = section;
                        still_left.push_back(k);
                        continue;
                    }
                }
                current.sections.push_back(section);
                mark(k);
            }
            RUK_ASSERT(!current.sections.empty());
            if (current.sections.empty())
                return contradiction(input);
            map.push_back(std::move(current));
            if (still_left.empty())
                break;
            left = std::move(still_left);
            current = {.p_type = segment.p_type, .p_flags = segment.p_flags, .p_paddr = next->lma};
        }
    }
    // The segment that holds the program headers makes room for those that were added.
    if (holds_headers && map.size() > in.header.e_phnum)
        *map[*holds_headers].p_paddr -= static_cast<ruk_vma>((map.size() - in.header.e_phnum) * in.header.e_phentsize);
    elf_data(output).segment_map = std::move(map);
    return true;
}

void append_address(std::string& text, ruk_vma address)
{
    string_appendf(text, "%08x", address);
}

const char* dynamic_tag_name(uint32_t tag)
{
    static constexpr const char* low[] = {
        nullptr,        "NEEDED",  "PLTRELSZ", "PLTGOT",   "HASH",          "STRTAB",         "SYMTAB",
        "RELA",         "RELASZ",  "RELAENT",  "STRSZ",    "SYMENT",        "INIT",           "FINI",
        "SONAME",       "RPATH",   "SYMBOLIC", "REL",      "RELSZ",         "RELENT",         "PLTREL",
        "DEBUG",        "TEXTREL", "JMPREL",   "BIND_NOW", "INIT_ARRAY",    "FINI_ARRAY",     "INIT_ARRAYSZ",
        "FINI_ARRAYSZ", "RUNPATH", "FLAGS",    nullptr,    "PREINIT_ARRAY", "PREINIT_ARRAYSZ"};
    if (tag < std::size(low))
        return low[tag];
    switch (tag) {
    case 0x6ffffdf8: return "CHECKSUM";
    case 0x6ffffdf9: return "PLTPADSZ";
    case 0x6ffffdfa: return "MOVEENT";
    case 0x6ffffdfb: return "MOVESZ";
    case 0x6ffffdfc: return "FEATURE";
    case 0x6ffffdfd: return "POSFLAG_1";
    case 0x6ffffdfe: return "SYMINSZ";
    case 0x6ffffdff: return "SYMINENT";
    case 0x6ffffef5: return "GNU_HASH";
    case 0x6ffffefa: return "CONFIG";
    case 0x6ffffefb: return "DEPAUDIT";
    case 0x6ffffefc: return "AUDIT";
    case 0x6ffffefd: return "PLTPAD";
    case 0x6ffffefe: return "MOVETAB";
    case 0x6ffffeff: return "SYMINFO";
    case 0x6ffffff0: return "VERSYM";
    case 0x6ffffff9: return "RELACOUNT";
    case 0x6ffffffa: return "RELCOUNT";
    case 0x6ffffffb: return "FLAGS_1";
    case 0x6ffffffc: return "VERDEF";
    case 0x6ffffffd: return "VERDEFNUM";
    case 0x6ffffffe: return "VERNEED";
    case 0x6fffffff: return "VERNEEDNUM";
    case 0x7ffffffd: return "AUXILIARY";
    case 0x7ffffffe: return "USED";
    case 0x7fffffff: return "FILTER";
    default: return nullptr;
    }
}

bool is_string_tag(uint32_t tag)
{
    switch (tag) {
    case 1:
    case 14:
    case 15:
    case 29:
    case 0x6ffffefa:
    case 0x6ffffefb:
    case 0x6ffffefc:
    case 0x7ffffffd:
    case 0x7fffffff: return true;
    default: return false;
    }
}

void print_program_headers(const ruk_elf_file_data& elf, std::string& text)
{
    text += "\nProgram Header:\n";
    for (const ruk_elf_program_header& p : elf.program_headers) {
        const char* name = ruk_elf_segment_type_name(p.p_type);
        const std::string type = name ? name : string_printf("0x%x", p.p_type);
        string_appendf(text, "%8s off    0x", type);
        append_address(text, p.p_offset);
        text += " vaddr 0x";
        append_address(text, p.p_vaddr);
        text += " paddr 0x";
        append_address(text, p.p_paddr);
        string_appendf(text, " align 2**%u\n", ruk_log2(p.p_align));
        text += "         filesz 0x";
        append_address(text, p.p_filesz);
        text += " memsz 0x";
        append_address(text, p.p_memsz);
        string_appendf(text, " flags %c%c%c", p.p_flags & PF_R ? 'r' : '-', p.p_flags & PF_W ? 'w' : '-',
                       p.p_flags & PF_X ? 'x' : '-');
        if (const uint32_t rest = p.p_flags & ~uint32_t{PF_R | PF_W | PF_X})
            string_appendf(text, " %x", rest);
        text += '\n';
    }
}

bool print_dynamic(ruk_file* file, ruk_section* dynamic, std::string& text)
{
    text += "\nDynamic Section:\n";
    const std::optional<std::span<const byte>> bytes = ruk_get_full_section_contents(file, dynamic);
    const uint32_t index = ruk_get_elf_section_index(dynamic);
    if (!bytes || index == 0)
        return false;
    const uint32_t strings = elf_section_data(dynamic)->this_hdr.sh_link;
    const auto target_name = elf_backend(file).target_dynamic_tag_name;
    for (byte_cursor in = elf_cursor(file, *bytes); in.has(1, sizes::dyn_size);) {
        const auto entry = ruk_elf_swap_in<ruk_elf_dyn>(in);
        if (entry.d_tag == DT_NULL)
            break;
        const char* name = dynamic_tag_name(entry.d_tag);
        std::string own;
        if (!name && target_name && (name = target_name(entry.d_tag)) && !*name)
            name = nullptr;
        if (!name)
            name = (own = string_printf("0x%x", entry.d_tag)).c_str();
        string_appendf(text, "  %-20s ", name);
        if (is_string_tag(entry.d_tag)) {
            if (entry.d_val != 0) {
                const char* value = ruk_elf_string_from_elf_section(file, strings, entry.d_val);
                if (!value)
                    return false;
                text += value;
            }
        } else {
            text += "0x";
            append_address(text, entry.d_val);
        }
        text += '\n';
    }
    return true;
}

bool print_versions(ruk_file* file, std::string& text)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (!elf.versions_read && !ruk_elf_read_version_tables(file, false))
        return false;
    auto name_or_corrupt = [](const char* name) { return name && *name ? name : "<corrupt>"; };
    if (elf.verdef_index != 0) {
        text += "\nVersion definitions:\n";
        for (const ruk_elf_verdef& definition : elf.verdefs) {
            string_appendf(text, "%d 0x%2.2x 0x%8.8x %s\n", definition.vd_ndx, definition.vd_flags, definition.vd_hash,
                           name_or_corrupt(definition.vd_nodename));
            if (definition.auxiliaries.size() > 1) {
                text += '\t';
                for (size_t i = 1; i < definition.auxiliaries.size(); ++i)
                    string_appendf(text, "%s ", name_or_corrupt(definition.auxiliaries[i].vda_nodename));
                text += '\n';
            }
        }
    }
    if (elf.verneed_index != 0) {
        text += "\nVersion References:\n";
        for (const ruk_elf_verneed& need : elf.verneeds) {
            string_appendf(text, "  required from %s:\n", name_or_corrupt(need.vn_filename));
            for (const ruk_elf_vernaux& version : need.auxiliaries)
                string_appendf(text, "    0x%8.8x 0x%2.2x %2.2d %s\n", version.vna_hash, version.vna_flags,
                               version.vna_other, name_or_corrupt(version.vna_nodename));
        }
    }
    return true;
}

} // namespace

bool ruk_elf_init_private_section_data(ruk_section* input, ruk_section* output, ruk_link_info* link)
{
    if (both_elf(input->owner, output->owner))
        init_section(input, output, link);
    return true;
}

bool ruk_elf_copy_private_section_data(ruk_section* input, ruk_section* output)
{
    if (!both_elf(input->owner, output->owner))
        return true;
    const ruk_elf_section_header& in = elf_section_data(input)->this_hdr;
    ruk_elf_section_header& out = elf_section_data(output)->this_hdr;
    out.sh_entsize = in.sh_entsize;
    if (in.sh_type == SHT_SYMTAB || in.sh_type == SHT_DYNSYM || in.sh_type == SHT_GNU_verdef ||
        in.sh_type == SHT_GNU_verneed)
        out.sh_info = in.sh_info;
    init_section(input, output, nullptr);
    return true;
}

bool ruk_elf_copy_private_symbol_data(ruk_symbol* input, ruk_symbol* output)
{
    const ruk_elf_symbol* in = ruk_as_elf_symbol(input);
    if (!in || !ruk_as_elf_symbol(output) || input->section != ruk_absolute_section() || in->internal.st_shndx == 0)
        return true;
    const ruk_elf_file_data& elf = elf_data(input->owner);
    const uint32_t index = in->internal.st_shndx;
    uint32_t carried = index;
    if (index == elf.symtab_index && index != 0)
        carried = 0xffffff40;
    else if (index == elf.dynsym_index && index != 0)
        carried = 0xffffff41;
    else if (index == elf.strtab_index && index != 0)
        carried = 0xffffff42;
    else if (index == elf.header.e_shstrndx && index != 0)
        carried = 0xffffff43;
    else if (index == elf.symtab_shndx_index && index != 0)
        carried = 0xffffff44;
    static_cast<ruk_elf_symbol*>(output)->internal.st_shndx = carried;
    return true;
}

// DISCARDED is the output section of what a link throws away, or null when a file is copied: a copy keeps no output
// section for what it leaves out. A group that goes takes nothing of its members with it but their membership; a
// member that goes leaves a word fewer in its group.
void ruk_elf_fixup_group_sections(ruk_file* input, const ruk_section* discarded)
{
    for (ruk_section* group : input->sections) {
        ruk_elf_section_data& data = *elf_section_data(group);
        if (data.this_hdr.sh_type != SHT_GROUP || !data.next_in_group)
            continue;
        const bool group_goes = group->output_section == discarded;
        uint32_t removed = 0;
        ruk_section* first = data.next_in_group;
        ruk_section* member = first;
        do {
            ruk_section* placed = member->output_section;
            if (placed == discarded && !group_goes) {
                removed += sizes::word_size;
            } else if (placed && placed != discarded && group_goes) {
                if (ruk_elf_section_data* out = elf_section_data(placed)) {
                    out->this_hdr.sh_flags &= ~SHF_GROUP;
                    out->group = nullptr;
                }
            }
            member = elf_section_data(member)->next_in_group;
        } while (member && member != first);
        if (removed == 0)
            continue;
        if (discarded) {
            if (group->rawsize == 0)
                group->rawsize = group->size;
            group->size = group->rawsize - removed;
        } else {
            group->output_section->size -= removed;
        }
    }
}

bool ruk_elf_copy_private_header_data(ruk_file* input, ruk_file* output)
{
    if (!both_elf(input, output))
        return true;
    ruk_elf_file_data& out = elf_data(output);
    if (out.segment_map.empty() && !elf_data(input).program_headers.empty()) {
        if (must_rewrite(input, output)) {
            if (!rewrite_program_headers(input, output))
                return false;
        } else
            copy_program_headers(input, output);
    }
    ruk_elf_fixup_group_sections(input, nullptr);
    return true;
}

bool ruk_elf_print_private_file_data(ruk_file* file, std::string& text)
{
    ruk_elf_file_data* elf = find_elf_data(file);
    if (!elf)
        return true;
    if (!elf->program_headers.empty())
        print_program_headers(*elf, text);
    if (ruk_section* dynamic = ruk_get_section_by_name(file, ".dynamic"))
        if (!print_dynamic(file, dynamic, text))
            return false;
    if (elf->verdef_index != 0 || elf->verneed_index != 0)
        return print_versions(file, text);
    return true;
}

} // namespace kiv
