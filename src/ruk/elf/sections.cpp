// What each type of section header means, and the library section that is made of one.
#include "ruk/elf/sections.h"

#include "ruk/compression.h"
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/report.h"

#include <algorithm>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

// A sound file needs four or five: relocations, their target, its group's symbols, their extended indices.
constexpr int max_link_depth = 32;

constexpr std::string_view debugging_prefixes[] = {".debug", ".gnu.linkonce.wi.", ".line", ".stab", ".zdebug"};

bool is_symbol_table(const ruk_elf_section_header& header)
{
    return header.sh_type == SHT_SYMTAB || header.sh_type == SHT_DYNSYM;
}

uint32_t section_flags_of(const ruk_elf_section_header& header, std::string_view name)
{
    uint32_t flags = 0;
    auto add_if = [&](bool condition, uint32_t added) { flags |= condition ? added : 0; };
    const bool allocated = header.sh_flags & SHF_ALLOC;
    const bool loaded = allocated && header.sh_type != SHT_NOBITS;
    const bool code = header.sh_flags & SHF_EXECINSTR;
    const bool mergeable = header.sh_flags & SHF_MERGE;
    add_if(header.sh_type != SHT_NOBITS, ruk_section::HAS_CONTENTS);
    add_if(header.sh_type == SHT_GROUP, ruk_section::GROUP | ruk_section::EXCLUDE);
    add_if(allocated, ruk_section::ALLOC);
    add_if(loaded, ruk_section::LOAD);
    add_if(!(header.sh_flags & SHF_WRITE), ruk_section::READONLY);
    add_if(code, ruk_section::CODE);
    add_if(loaded && !code, ruk_section::DATA);
    add_if(mergeable, ruk_section::MERGE);
    add_if(mergeable && (header.sh_flags & SHF_STRINGS), ruk_section::STRINGS);
    add_if(header.sh_flags & SHF_TLS, ruk_section::THREAD_LOCAL);
    add_if(header.sh_flags & SHF_EXCLUDE, ruk_section::EXCLUDE);
    add_if(!allocated && std::ranges::any_of(debugging_prefixes, [&](auto prefix) { return name.starts_with(prefix); }),
           ruk_section::DEBUGGING);
    return flags;
}

bool range_holds(uint64_t outer_start, uint64_t outer_size, uint64_t start, uint64_t size)
{
    return start >= outer_start && start - outer_start + size <= outer_size;
}

bool segment_holds(const ruk_elf_program_header& segment, const ruk_elf_section_header& header)
{
    return segment.p_type == (header.sh_flags & SHF_TLS ? PT_TLS : PT_LOAD) &&
           (header.sh_type == SHT_NOBITS ||
            range_holds(segment.p_offset, segment.p_filesz, header.sh_offset, header.sh_size)) &&
           range_holds(segment.p_vaddr, segment.p_memsz, header.sh_addr, header.sh_size);
}

ruk_vma load_address_of(const ruk_elf_section_header& header, std::span<const ruk_elf_program_header> segments)
{
    // Some linkers leave every physical address zero, which would put several segments in one place.
    auto occupies_memory = [](auto& segment) { return segment.p_type == PT_LOAD && segment.p_memsz != 0; };
    if (std::ranges::none_of(segments, &ruk_elf_program_header::p_paddr) &&
        std::ranges::count_if(segments, occupies_memory) > 1)
        return header.sh_addr;

    for (const ruk_elf_program_header& segment : segments)
        if (segment_holds(segment, header))
            return segment.p_paddr + (header.sh_type == SHT_NOBITS
                                          ? header.sh_addr - segment.p_vaddr
                                          : static_cast<ruk_vma>(header.sh_offset - segment.p_offset));
    return header.sh_addr;
}

// A file may have been opened to see its debugging sections all inflated, or all compressed. A section that the
// section header marks compressed in a kind that cannot be inflated is refused: its bytes are no plain contents.
bool adjust_compression(ruk_file* file, ruk_section* section)
{
    const std::string name = section->name;
    const bool named_compressed = name.starts_with(".zdebug_");
    if (!(file->flags & (FILE_COMPRESS | FILE_DECOMPRESS)) ||
        !(section->header_compressed || named_compressed || name.starts_with(".debug_")))
        return true;

    const bool compressed = ruk_is_section_compressed(file, section);
    if (compressed && (file->flags & FILE_DECOMPRESS)) {
        if (!ruk_init_section_decompress_status(file, section)) {
            if (const auto header = ruk_read_compression_header(file, section);
                header && header->kind != ruk_compress_zlib)
                ruk_file_error(file, "section %s is compressed in a kind (%u) that cannot be inflated", name,
                               header->kind);
            else
                ruk_file_error(file, "unable to initialize decompress status for section %s", name);
            return false;
        }
        if (named_compressed)
            ruk_rename_section(file, section, "." + name.substr(2));
    } else if (!compressed && (file->flags & FILE_COMPRESS) && section->size != 0) {
        if (!ruk_init_section_compress_status(file, section)) {
            ruk_file_error(file, "unable to initialize compress status for section %s", name);
            return false;
        }
        if (!named_compressed)
            ruk_rename_section(file, section, ".z" + name.substr(1));
    }
    return true;
}

// Notes that make no sense do not spoil the object.
bool read_note_section(ruk_file* file, ruk_section* section)
{
    const std::optional<std::vector<byte>> notes = ruk_malloc_and_get_section(file, section);
    if (notes)
        ruk_elf_parse_notes(file, *notes, section->filepos);
    return notes.has_value();
}

} // namespace

ruk_elf_section_builder::ruk_elf_section_builder(ruk_file* file)
    : file(file), elf(elf_data(file)), headers(elf.section_headers), visited(headers.size())
{}

const char* ruk_elf_section_builder::name_of(uint32_t index)
{
    return ruk_elf_string_from_elf_section(file, elf.header.e_shstrndx, headers[index].sh_name);
}

ruk_section* ruk_elf_section_builder::make_section(uint32_t index)
{
    ruk_elf_section_header& header = headers[index];
    if (header.library_section)
        return header.library_section;
    const char* name = name_of(index);
    ruk_section* section = name ? ruk_make_section_anyway(file, name) : nullptr;
    if (!section)
        return nullptr;
    header.library_section = section;
    ruk_elf_section_data& data = *elf_section_data(section);
    data.this_hdr = header;
    data.this_index = index;

    section->filepos = header.sh_offset;
    ruk_set_section_vma(section, header.sh_addr);
    section->size = header.sh_size;
    section->alignment_power = ruk_log2(header.sh_addralign);
    section->flags = section_flags_of(header, name);
    section->header_compressed = header.sh_flags & SHF_COMPRESSED;
    if (section->has(ruk_section::MERGE))
        section->entsize = header.sh_entsize;
    if (section->has(ruk_section::ALLOC))
        section->lma = load_address_of(header, elf.program_headers);

    if ((header.sh_flags & SHF_GROUP) && !join_group(index, section))
        return nullptr;
    if (std::string_view(name).starts_with(".gnu.linkonce") && !data.next_in_group)
        section->flags |= ruk_section::LINK_ONCE;
    if (const auto hook = elf_backend(file).section_flags_hook; hook && !hook(section->flags, header))
        return nullptr;
    if (header.sh_type == SHT_NOTE && !read_note_section(file, section))
        return nullptr;
    if ((section->has(ruk_section::DEBUGGING) || section->header_compressed) && !adjust_compression(file, section))
        return nullptr;
    return section;
}

bool ruk_elf_section_builder::section_from_shdr(uint32_t index)
{
    if (index >= headers.size() || depth == max_link_depth)
        return false;
    if (index == SHN_UNDEF || visited[index])
        return true;
    visited[index] = true;
    ++depth;
    const bool made = name_of(index) && dispatch(index);
    --depth;
    return made;
}

bool ruk_elf_section_builder::dispatch(uint32_t index)
{
    const ruk_elf_section_header& header = headers[index];
    switch (header.sh_type) {
    case SHT_NULL:
    case SHT_SHLIB: return true;
    case SHT_PROGBITS:
    case SHT_HASH:
    case SHT_NOTE:
    case SHT_NOBITS:
    case SHT_INIT_ARRAY:
    case SHT_FINI_ARRAY:
    case SHT_PREINIT_ARRAY:
    case SHT_GNU_HASH:
    case SHT_GNU_LIBLIST: return make_section(index);
    case SHT_DYNAMIC: return read_dynamic(index);
    case SHT_SYMTAB: return read_symbol_table(index, elf.symtab_index);
    case SHT_DYNSYM: return read_symbol_table(index, elf.dynsym_index);
    case SHT_SYMTAB_SHNDX: claim(elf.symtab_shndx_index, index); return true;
    case SHT_STRTAB: return read_string_table(index);
    case SHT_REL:
    case SHT_RELA: return read_relocations(index);
    case SHT_GNU_verdef: elf.verdef_index = index; return make_section(index);
    case SHT_GNU_verneed: elf.verneed_index = index; return make_section(index);
    case SHT_GNU_versym:
        elf.versym_index = index;
        return header.sh_entsize == sizes::versym_size && make_section(index);
    case SHT_GROUP: return read_group(index);
    }
    if (header.sh_type != SHT_GNU_ATTRIBUTES && header.sh_type != elf_backend(file).attributes_section_type)
        return read_unknown(index);
    ruk_section* section = make_section(index);
    if (const auto bytes = section ? ruk_malloc_and_get_section(file, section) : std::nullopt)
        ruk_elf_parse_attributes(file, *bytes);
    return section;
}

// A file has one table of each kind.
void ruk_elf_section_builder::claim(uint32_t& table_index, uint32_t index)
{
    if (table_index != 0)
        ruk_file_error(file, "warning: section `%s' takes the place of section `%s'", name_of(index),
                       name_of(table_index));
    table_index = index;
}

// Some linkers leave the link to the strings unset; the dynamic symbols know where those are.
bool ruk_elf_section_builder::read_dynamic(uint32_t index)
{
    if (!make_section(index))
        return false;
    if (headers[headers[index].sh_link].sh_type != SHT_STRTAB) {
        const auto dynsym = elf.dynsym_index != 0 ? headers.begin() + elf.dynsym_index
                                                  : std::ranges::find(headers.begin() + 1, headers.end(), SHT_DYNSYM,
                                                                      &ruk_elf_section_header::sh_type);
        if (dynsym != headers.end())
            headers[index].sh_link = dynsym->sh_link;
    }
    return true;
}

bool ruk_elf_section_builder::read_symbol_table(uint32_t index, uint32_t& table_index)
{
    ruk_elf_section_header& header = headers[index];
    if (header.sh_entsize != sizes::sym_size)
        return false;
    if (uint64_t{header.sh_info} * header.sh_entsize > header.sh_size) {
        header.sh_info = 0;
        return header.sh_size == 0;
    }
    claim(table_index, index);
    file->flags |= FILE_HAS_SYMS;
    if (header.sh_type == SHT_DYNSYM)
        return make_section(index);
    const bool is_mapped = (header.sh_flags & SHF_ALLOC) && (file->flags & FILE_DYNAMIC);
    return (!is_mapped || make_section(index)) && read_extended_indices_of(index);
}

// They are needed as soon as the symbols are, which a group may want before the walk has got that far.
bool ruk_elf_section_builder::read_extended_indices_of(uint32_t symtab)
{
    for (size_t step = 1; step < headers.size(); ++step) {
        const auto index = static_cast<uint32_t>((symtab + step) % headers.size());
        if (headers[index].sh_type == SHT_SYMTAB_SHNDX && headers[index].sh_link == symtab)
            return section_from_shdr(index);
    }
    return true;
}

// The names of sections and of static symbols are no section of their own.
bool ruk_elf_section_builder::read_string_table(uint32_t index)
{
    auto names_static_symbols = [&] { return elf.symtab_index != 0 && headers[elf.symtab_index].sh_link == index; };
    auto names_dynamic_symbols = [&] { return elf.dynsym_index != 0 && headers[elf.dynsym_index].sh_link == index; };
    if (index == elf.header.e_shstrndx)
        return true;
    const bool may_be_claimed = elf.symtab_index == 0 || elf.dynsym_index == 0;
    for (uint32_t user = 1; may_be_claimed && user < headers.size(); ++user) {
        if (names_static_symbols() || names_dynamic_symbols())
            break;
        if (headers[user].sh_link == index && (user == index || !section_from_shdr(user)))
            return false;
    }
    return names_static_symbols() || make_section(index);
}

bool ruk_elf_section_builder::read_relocations(uint32_t index)
{
    ruk_elf_section_header& header = headers[index];
    if (header.sh_entsize != (header.sh_type == SHT_REL ? sizes::rel_size : sizes::rela_size))
        return false;
    // Some assemblers link to the wrong section, which is harmless while there is only one choice.
    const bool unlinked = !(file->flags & (FILE_EXEC_P | FILE_DYNAMIC));
    const auto others = std::span(headers).subspan(1);
    if (unlinked && !is_symbol_table(headers[header.sh_link]) && std::ranges::count_if(others, is_symbol_table) == 1)
        header.sh_link = static_cast<uint32_t>(&*std::ranges::find_if(others, is_symbol_table) - headers.data());
    if (is_symbol_table(headers[header.sh_link]) && !section_from_shdr(header.sh_link))
        return false;

    const uint32_t target_type = headers[header.sh_info].sh_type;
    const bool relocates_a_section = header.sh_link != 0 && header.sh_link == elf.symtab_index && header.sh_info != 0 &&
                                     target_type != SHT_REL && target_type != SHT_RELA;
    return relocates_a_section ? attach_relocations(index) : make_section(index) != nullptr;
}

bool ruk_elf_section_builder::attach_relocations(uint32_t index)
{
    const ruk_elf_section_header& header = headers[index];
    ruk_section* target = section_from_shdr(header.sh_info) ? headers[header.sh_info].library_section : nullptr;
    if (!target)
        return false;
    ruk_elf_section_data& data = *elf_section_data(target);
    claim(header.sh_type == SHT_RELA ? data.rela_index : data.rel_index, index);
    target->reloc_count = 0;
    for (uint32_t table : {data.rel_index, data.rela_index})
        if (table != 0)
            target->reloc_count += headers[table].sh_size / headers[table].sh_entsize;
    target->flags |= ruk_section::RELOC;
    target->rel_filepos = header.sh_offset;
    if (header.sh_type == SHT_RELA && header.sh_size != 0)
        target->use_rela_p = true;
    file->flags |= FILE_HAS_RELOC;
    return true;
}

bool ruk_elf_section_builder::read_unknown(uint32_t index)
{
    if (elf_backend(file).section_from_header_hook(*this, index))
        return true;
    const ruk_elf_section_header& header = headers[index];
    const char* kind = "";
    if (header.sh_type >= SHT_LOUSER) {
        if (!(header.sh_flags & SHF_ALLOC))
            return make_section(index);
        kind = "allocated, application specific ";
    } else if (header.sh_type >= SHT_LOPROC) {
        kind = "processor specific ";
    } else if (header.sh_type >= SHT_LOOS) {
        if (!(header.sh_flags & SHF_OS_NONCONFORMING))
            return make_section(index);
        kind = "OS specific ";
    }
    ruk_file_error(file, "don't know how to handle %ssection `%s' [0x%8x]", kind, name_of(index), header.sh_type);
    return false;
}

bool ruk_elf_section_builder::setup_sections()
{
    bool sound = true;
    for (ruk_section* section : file->sections) {
        ruk_elf_section_data& data = *elf_section_data(section);
        const uint32_t link = data.this_hdr.sh_link;
        if (!(data.this_hdr.sh_flags & SHF_LINK_ORDER))
            continue;
        data.linked_to = ruk_section_from_elf_index(file, link);
        if (link == 0) {
            ruk_file_error(file, "warning: sh_link not set for section `%s'", ruk_display_name(section));
        } else if (!data.linked_to) {
            ruk_file_error(file, "sh_link [%d] in section `%s' is incorrect", link, ruk_display_name(section));
            sound = false;
        }
    }
    return link_groups() && sound;
}

bool ruk_elf_make_sections(ruk_file* file)
{
    ruk_elf_section_builder builder(file);
    for (uint32_t index = 1; index < elf_data(file).section_headers.size(); ++index)
        if (!builder.section_from_shdr(index))
            return false;
    return builder.setup_sections() || ruk_fail(ruk_error_type::wrong_format);
}

bool ruk_elf_section_from_shdr_default(ruk_elf_section_builder& builder, uint32_t index)
{
    return builder.make_section(index);
}

} // namespace kiv
