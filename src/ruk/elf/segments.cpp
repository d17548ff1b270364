// The sections that stand for the segments of a core file.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/sections.h"
#include "utility/format.h"

namespace kiv {

namespace {

const char* segment_type_name(uint32_t type)
{
    switch (type) {
    case PT_NULL: return "null";
    case PT_LOAD: return "load";
    case PT_DYNAMIC: return "dynamic";
    case PT_INTERP: return "interp";
    case PT_NOTE: return "note";
    case PT_SHLIB: return "shlib";
    case PT_PHDR: return "phdr";
    case PT_GNU_EH_FRAME: return "eh_frame_hdr";
    case PT_GNU_STACK: return "stack";
    case PT_GNU_RELRO: return "relro";
    default: return nullptr;
    }
}

// The part of the segment from OFFSET on.
ruk_section* make_part(ruk_file* file, const std::string& name, const ruk_elf_program_header& segment, uint32_t offset)
{
    ruk_section* section = ruk_make_section(file, name);
    if (!section)
        return nullptr;
    section->vma = segment.p_vaddr + offset;
    section->lma = segment.p_paddr + offset;
    section->filepos = ruk_position{segment.p_offset} + offset;
    if (segment.p_type == PT_LOAD)
        section->flags |= segment.p_flags & PF_X ? ruk_section::ALLOC | ruk_section::CODE : ruk_section::ALLOC;
    if (!(segment.p_flags & PF_W))
        section->flags |= ruk_section::READONLY;
    return section;
}

} // namespace

bool ruk_elf_make_section_from_phdr(ruk_file* file, const ruk_elf_program_header& segment, uint32_t index,
                                    std::string_view type_name)
{
    const bool has_tail = segment.p_memsz > segment.p_filesz;
    const bool split = has_tail && segment.p_filesz != 0;
    auto name = [&](const char* part) { return string_printf("%s%d%s", type_name, index, split ? part : ""); };

    if (segment.p_filesz != 0) {
        ruk_section* stored = make_part(file, name("a"), segment, 0);
        if (!stored)
            return false;
        stored->size = segment.p_filesz;
        stored->alignment_power = ruk_log2(segment.p_align);
        stored->flags |= ruk_section::HAS_CONTENTS;
        if (segment.p_type == PT_LOAD)
            stored->flags |= ruk_section::LOAD;
    }
    if (has_tail) {
        ruk_section* tail = make_part(file, name("b"), segment, segment.p_filesz);
        if (!tail)
            return false;
        // Memory that a core file leaves out is unchanged, not zero: size 0 sends the reader to the executable.
        const bool left_out = segment.p_type == PT_LOAD && file->format == ruk_format::core;
        tail->size = left_out ? 0 : segment.p_memsz - segment.p_filesz;
        const ruk_vma natural = tail->vma & -tail->vma;
        tail->alignment_power = ruk_log2(natural == 0 || natural > segment.p_align ? segment.p_align : natural);
    }
    return true;
}

bool ruk_elf_section_from_phdr(ruk_file* file, const ruk_elf_program_header& segment, uint32_t index)
{
    const char* type_name = segment_type_name(segment.p_type);
    if (!type_name)
        return elf_backend(file).section_from_segment_hook(file, segment, index, "proc");
    if (!ruk_elf_make_section_from_phdr(file, segment, index, type_name))
        return false;
    if (segment.p_type != PT_NOTE || segment.p_filesz == 0)
        return true;
    const std::optional<std::vector<byte>> notes = ruk_read_block(file, segment.p_offset, segment.p_filesz);
    return notes && ruk_elf_parse_notes(file, *notes, segment.p_offset);
}

} // namespace kiv
