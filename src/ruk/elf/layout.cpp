// Laying an ELF output out, once, before its first byte is written: the ELF header, a section header for every
// section, their numbers and links, the contents of groups, and every file position.
#include "ruk/elf/backend.h"
#include "ruk/elf/link.h"
#include "ruk/elf/writer.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

constexpr uint32_t file_alignment = 4;

bool is_relocatable(const ruk_file* file)
{
    return !(file->flags & (FILE_EXEC_P | FILE_DYNAMIC)) && file->format != ruk_format::core;
}

bool has_symbols(const ruk_file* file)
{
    return file->symcount > 0 || !file->outsymbols.empty();
}

// Whether this layout makes a symbol table of its own.
bool makes_symbol_table(const ruk_file* file, const ruk_link_info* link)
{
    if (link)
        return false;
    return has_symbols(file) || (is_relocatable(file) && (file->flags & FILE_HAS_RELOC));
}

// OFF rounded up to ALIGNMENT; -1 when that does not fit.
ruk_position align_position(ruk_position off, uint32_t alignment)
{
    if (alignment <= 1)
        return off;
    const ruk_position rounded = (off + alignment - 1) / alignment * alignment;
    return rounded < off ? -1 : rounded;
}

bool prepare_header(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    elf.output_strtab = std::make_unique<ruk_elf_strtab>();
    ruk_elf_header& header = elf.header;
    header.e_ident = {};
    header.e_ident[0] = 0x7f;
    header.e_ident[1] = 'E';
    header.e_ident[2] = 'L';
    header.e_ident[3] = 'F';
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = file->target->header_order() == byte_order::big ? ELFDATA2MSB : ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    if (file->flags & FILE_DYNAMIC)
        header.e_type = ET_DYN;
    else if (file->flags & FILE_EXEC_P)
        header.e_type = ET_EXEC;
    else if (file->format == ruk_format::core)
        header.e_type = ET_CORE;
    else
        header.e_type = ET_REL;
    header.e_machine =
        file->arch_info->arch == ruk_architecture::unknown ? uint16_t{EM_NONE} : elf_backend(file).machine;
    header.e_version = EV_CURRENT;
    header.e_entry = file->start_address;
    header.e_phoff = header.e_phentsize = header.e_phnum = 0;
    header.e_ehsize = sizes::ehdr_size;
    header.e_shentsize = sizes::shdr_size;

    ruk_elf_strtab& names = *elf.output_strtab;
    elf.symtab_header.sh_name = static_cast<uint32_t>(names.add(".symtab", false));
    elf.strtab_header.sh_name = static_cast<uint32_t>(names.add(".strtab", false));
    elf.shstrtab_header.sh_name = static_cast<uint32_t>(names.add(".shstrtab", false));
    return true;
}

uint32_t reloc_shdr_name(ruk_file* file, const ruk_section* section, bool use_rela)
{
    const char* name = ruk_copy_string(file, string_printf("%s%s", use_rela ? ".rela" : ".rel", section->name));
    return static_cast<uint32_t>(elf_data(file).output_strtab->add(name, false));
}

bool init_reloc_shdr(ruk_file* file, ruk_elf_section_header*& slot, const ruk_section* section, bool use_rela)
{
    RUK_ASSERT(slot == nullptr);
    ruk_elf_section_header* header = file->memory.make<ruk_elf_section_header>();
    header->sh_name = reloc_shdr_name(file, section, use_rela);
    header->sh_type = use_rela ? SHT_RELA : SHT_REL;
    header->sh_entsize = use_rela ? sizes::rela_size : sizes::rel_size;
    header->sh_addralign = file_alignment;
    slot = header;
    return true;
}

uint32_t entry_size_for(const ruk_file* file, ruk_elf_section_header& header)
{
    const ruk_elf_backend& backend = elf_backend(file);
    const ruk_elf_file_data& elf = elf_data(file);
    switch (header.sh_type) {
    case SHT_RELA: return backend.flags.may_use_rela ? sizes::rela_size : header.sh_entsize;
    case SHT_REL: return backend.flags.may_use_rel ? sizes::rel_size : header.sh_entsize;
    case SHT_HASH: return sizes::word_size;
    case SHT_DYNAMIC: return sizes::dyn_size;
    case SHT_DYNSYM: return sizes::sym_size;
    case SHT_GROUP: return sizes::word_size;
    case SHT_GNU_HASH: return sizes::word_size;
    case SHT_GNU_versym: return sizes::versym_size;
    case SHT_GNU_verdef:
    case SHT_GNU_verneed: {
        const uint32_t count = header.sh_type == SHT_GNU_verdef ? elf.verdef_count : elf.verneed_count;
        if (header.sh_info == 0)
            header.sh_info = count;
        else
            RUK_ASSERT(count == 0 || header.sh_info == count);
        return 0;
    }
    default: return header.sh_entsize;
    }
}

// A thread-local section without contents takes its size from what the link put into it.
void size_thread_local(ruk_section* section, ruk_elf_section_header& header)
{
    if (section->size != 0 || section->has(ruk_section::HAS_CONTENTS) || !section->map_tail)
        return;
    header.sh_size = section->map_tail->offset + section->map_tail->size;
    if (header.sh_size != 0)
        header.sh_type = SHT_NOBITS;
}

bool fake_section(ruk_file* file, ruk_section* section, ruk_link_info* link)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_elf_section_data& data = *elf_section_data(section);
    ruk_elf_section_header& header = data.this_hdr;

    header.sh_name = static_cast<uint32_t>(elf.output_strtab->add(section->name, false));
    if (header.sh_name == ruk_elf_strtab::failed)
        return false;
    header.sh_flags = 0;
    header.sh_addr = section->has(ruk_section::ALLOC) || section->user_set_vma ? section->vma : 0;
    header.sh_addralign = section->alignment_power < 32 ? uint32_t{1} << section->alignment_power : 0;
    header.sh_offset = 0;
    header.sh_size = section->size;
    header.library_section = section;
    header.sh_link = 0;
    header.contents = {};

    const uint32_t wanted = section->has(ruk_section::GROUP)                             ? SHT_GROUP
                            : ruk_elf_default_section_type(section->flags) == SHT_NOBITS ? SHT_NOBITS
                                                                                         : SHT_PROGBITS;
    if (header.sh_type == SHT_NULL) {
        header.sh_type = wanted;
    } else if (header.sh_type == SHT_NOBITS && wanted == SHT_PROGBITS && section->has(ruk_section::ALLOC)) {
        ruk_error_handler("warning: section `%s' type changed to PROGBITS", ruk_display_name(section));
        header.sh_type = SHT_PROGBITS;
    }
    header.sh_entsize = entry_size_for(file, header);

    if (section->has(ruk_section::ALLOC))
        header.sh_flags |= SHF_ALLOC;
    if (!section->has(ruk_section::READONLY))
        header.sh_flags |= SHF_WRITE;
    if (section->has(ruk_section::CODE))
        header.sh_flags |= SHF_EXECINSTR;
    if (section->has(ruk_section::MERGE)) {
        header.sh_flags |= SHF_MERGE;
        header.sh_entsize = section->entsize;
        if (section->has(ruk_section::STRINGS))
            header.sh_flags |= SHF_STRINGS;
    }
    if (!section->has(ruk_section::GROUP) && data.group)
        header.sh_flags |= SHF_GROUP;
    if (section->has(ruk_section::THREAD_LOCAL)) {
        header.sh_flags |= SHF_TLS;
        size_thread_local(section, header);
    }
    if (section->has(ruk_section::EXCLUDE) && !section->has(ruk_section::GROUP))
        header.sh_flags |= SHF_EXCLUDE;

    if (section->has(ruk_section::RELOC)) {
        // Headers left by a layout that failed name themselves again in this layout's table of names.
        if (data.rel_hdr)
            data.rel_hdr->sh_name = reloc_shdr_name(file, section, false);
        if (data.rela_hdr)
            data.rela_hdr->sh_name = reloc_shdr_name(file, section, true);
        // A link that keeps its inputs' relocations may keep both kinds for one section.
        const bool keeps = link && (link->relocatable_output || link->emit_relocations) &&
                           (data.rel_count || data.rela_count);
        if (keeps) {
            if (data.rel_count && !data.rel_hdr && !init_reloc_shdr(file, data.rel_hdr, section, false))
                return false;
            if (data.rela_count && !data.rela_hdr && !init_reloc_shdr(file, data.rela_hdr, section, true))
                return false;
        } else if (!data.rel_hdr && !data.rela_hdr) {
            if (!init_reloc_shdr(file, section->use_rela_p ? data.rela_hdr : data.rel_hdr, section,
                                 section->use_rela_p))
                return false;
        }
    }

    const bool was_nobits = header.sh_type == SHT_NOBITS;
    if (const auto hook = elf_backend(file).fake_sections_hook)
        hook(header, section);
    if (was_nobits && section->size != 0)
        header.sh_type = SHT_NOBITS;
    return true;
}

ruk_section* by_name(const ruk_file* file, std::string_view name)
{
    return ruk_get_section_by_name(file, name);
}

uint32_t index_of_named(const ruk_file* file, std::string_view name)
{
    const ruk_section* section = by_name(file, name);
    return section ? elf_section_data(section)->this_index : 0;
}

// The index that a section with SHF_LINK_ORDER links to; nothing when the layout is to stop.
std::optional<uint32_t> link_order_target(ruk_file* file, ruk_section* section)
{
    ruk_elf_section_data& data = *elf_section_data(section);
    ruk_section* target = data.linked_to;
    if (!target) {
        if (const auto handler = elf_backend(file).link_order_error_handler)
            handler(file, section);
        return data.this_hdr.sh_link;
    }
    if (target->owner == file)
        return elf_section_data(target)->this_index;
    const ruk_section* output = target->output_section;
    const bool discarded = output == ruk_absolute_section() && target->sec_info_type != ruk_section_info_type::merged &&
                           target->sec_info_type != ruk_section_info_type::just_symbols;
    if (discarded) {
        ruk_file_error(file, "sh_link of section `%s' points to discarded section `%s' of `%s'",
                       ruk_display_name(section), ruk_display_name(target), ruk_display_name(target->owner));
        output = target->kept_section ? target->kept_section->output_section : nullptr;
        if (!output)
            return ruk_fail_none(ruk_error_type::bad_value);
    }
    const ruk_elf_section_data* placed = output && output->owner == file ? elf_section_data(output) : nullptr;
    if (!placed) {
        ruk_file_error(file, "sh_link of section `%s' points to removed section `%s' of `%s'",
                       ruk_display_name(section), ruk_display_name(target), ruk_display_name(target->owner));
        return ruk_fail_none(ruk_error_type::bad_value);
    }
    return placed->this_index;
}

void link_by_type(ruk_file* file, ruk_elf_section_header& header, ruk_section* section)
{
    switch (header.sh_type) {
    case SHT_DYNSYM:
    case SHT_DYNAMIC:
    case SHT_GNU_verdef:
    case SHT_GNU_verneed:
        if (by_name(file, ".dynstr"))
            header.sh_link = index_of_named(file, ".dynstr");
        break;
    case SHT_STRTAB: {
        const std::string_view name = section->name;
        if (name.starts_with(".stab") && name.ends_with("str")) {
            if (ruk_section* stabs = by_name(file, name.substr(0, name.size() - 3))) {
                ruk_elf_section_header& stab_header = elf_section_data(stabs)->this_hdr;
                stab_header.sh_link = elf_section_data(section)->this_index;
                if (stab_header.sh_entsize == 0)
                    stab_header.sh_entsize = 4 + 2 * sizes::address_bits / 8;
            }
        }
        break;
    }
    case SHT_RELA:
    case SHT_REL: {
        if (by_name(file, ".dynsym"))
            header.sh_link = index_of_named(file, ".dynsym");
        const std::string_view name = section->name;
        const size_t prefix = header.sh_type == SHT_RELA ? 5 : 4;
        if (name.size() > prefix)
            if (ruk_section* target = by_name(file, name.substr(prefix)))
                header.sh_info = elf_section_data(target)->this_index;
        break;
    }
    case SHT_HASH:
    case SHT_GNU_HASH:
    case SHT_GNU_versym:
        if (by_name(file, ".dynsym"))
            header.sh_link = index_of_named(file, ".dynsym");
        break;
    case SHT_GNU_LIBLIST: {
        const char* strings = section->has(ruk_section::ALLOC) ? ".dynstr" : ".gnu.libstr";
        if (by_name(file, strings))
            header.sh_link = index_of_named(file, strings);
        break;
    }
    case SHT_GROUP: header.sh_link = elf_data(file).symtab_index; break;
    default: break;
    }
}

bool number_sections(ruk_file* file, ruk_link_info* link)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_elf_strtab& names = *elf.output_strtab;
    names.clear_all_refs();
    uint32_t count = 1;

    const bool groups_first = !link || link->relocatable_output;
    for (ruk_section* section : file->sections) {
        ruk_elf_section_data& data = *elf_section_data(section);
        data.this_index = 0;
        if (groups_first && section->has(ruk_section::GROUP) && !section->has(ruk_section::LINKER_CREATED))
            data.this_index = count++;
    }
    for (ruk_section* section : file->sections) {
        ruk_elf_section_data& data = *elf_section_data(section);
        const bool is_group = section->has(ruk_section::GROUP);
        if (is_group && section->has(ruk_section::LINKER_CREATED))
            continue; // a link's own groups are not written
        if (!is_group || !groups_first)
            data.this_index = count++;
        names.addref(data.this_hdr.sh_name);
        data.rel_index = data.rela_index = 0;
        if (data.rel_hdr) {
            data.rel_index = count++;
            names.addref(data.rel_hdr->sh_name);
        }
        if (data.rela_hdr) {
            data.rela_index = count++;
            names.addref(data.rela_hdr->sh_name);
        }
    }

    elf.shstrtab_index = count++;
    names.addref(elf.shstrtab_header.sh_name);
    elf.header.e_shstrndx = elf.shstrtab_index;

    elf.symtab_index = elf.symtab_shndx_index = elf.strtab_index = 0;
    if (has_symbols(file) || (!link && is_relocatable(file) && (file->flags & FILE_HAS_RELOC))) {
        elf.symtab_index = count++;
        names.addref(elf.symtab_header.sh_name);
        if (count > 0xfefe) {
            elf.symtab_shndx_index = count++;
            elf.symtab_shndx_header.sh_name = static_cast<uint32_t>(names.add(".symtab_shndx", false));
        }
        elf.strtab_index = count++;
        names.addref(elf.strtab_header.sh_name);
    }
    if (count > 0xfffffeff) {
        ruk_file_error(file, "too many sections: %u", count);
        return false;
    }

    names.finalize();
    elf.shstrtab_header.sh_size = static_cast<uint32_t>(names.size());
    elf.header.e_shnum = count;

    std::vector<ruk_elf_section_header*>& headers = elf.output_headers;
    headers.assign(count, nullptr);
    elf.null_header = {};
    headers[0] = &elf.null_header;
    headers[elf.shstrtab_index] = &elf.shstrtab_header;
    if (elf.symtab_index) {
        headers[elf.symtab_index] = &elf.symtab_header;
        headers[elf.strtab_index] = &elf.strtab_header;
        elf.symtab_header.sh_link = elf.strtab_index;
    }
    if (elf.symtab_shndx_index) {
        headers[elf.symtab_shndx_index] = &elf.symtab_shndx_header;
        elf.symtab_shndx_header.sh_link = elf.symtab_index;
    }

    for (ruk_section* section : file->sections) {
        ruk_elf_section_data& data = *elf_section_data(section);
        if (data.this_index == 0)
            continue;
        headers[data.this_index] = &data.this_hdr;
        for (auto [header, index] :
             {std::pair(data.rel_hdr, data.rel_index), std::pair(data.rela_hdr, data.rela_index)})
            if (header) {
                headers[index] = header;
                header->sh_link = elf.symtab_index;
                header->sh_info = data.this_index;
            }
    }

    for (ruk_section* section : file->sections) {
        ruk_elf_section_data& data = *elf_section_data(section);
        if (data.this_index == 0)
            continue;
        ruk_elf_section_header& header = data.this_hdr;
        if (header.sh_flags & SHF_LINK_ORDER) {
            const std::optional<uint32_t> target = link_order_target(file, section);
            if (!target)
                return false;
            header.sh_link = *target;
        }
        link_by_type(file, header, section);
    }

    for (uint32_t index = 1; index < count; ++index) {
        if (!headers[index])
            headers[index] = &elf.null_header;
        else
            headers[index]->sh_name = names.offset(headers[index]->sh_name);
    }
    return true;
}

uint32_t output_index_of(const ruk_symbol* symbol)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(symbol->udata));
}

// The signature of a group is a symbol of the same name, or else the group's own section symbol.
uint32_t group_signature_index(ruk_file* file, ruk_section* section)
{
    const ruk_elf_section_data& data = *elf_section_data(section);
    if (data.group)
        for (const ruk_symbol* symbol : file->outsymbols)
            if (!(symbol->flags & SYM_SECTION_SYM) && std::string_view(symbol->name) == data.group)
                return output_index_of(symbol);
    const std::vector<ruk_symbol*>& own = elf_data(file).section_symbols;
    const uint32_t index = data.this_index;
    RUK_ASSERT(index < own.size());
    return index < own.size() && own[index] ? output_index_of(own[index]) : 0;
}

// A link marks a group whose signature is a global symbol; the symbol's place in the output is known only once the
// globals are written. The input group that the first member came from names the symbol.
std::optional<uint32_t> linked_signature_index(ruk_section* group, ruk_link_info* link)
{
    ruk_elf_link_hash_table* table = link ? ruk_elf_hash_table(*link) : nullptr;
    const ruk_section* first = elf_section_data(group)->next_in_group;
    const ruk_elf_section_data* first_data = first ? elf_section_data(first) : nullptr;
    const ruk_section* input_group = first_data ? first_data->sec_group : nullptr;
    if (!table || !input_group || !input_group->owner || !elf_section_data(input_group))
        return std::nullopt;
    ruk_file* input = input_group->owner;
    const ruk_elf_file_data& elf = elf_data(input);
    uint32_t slot = elf_section_data(input_group)->this_hdr.sh_info;
    if (!elf.bad_symtab && elf.symtab_index != 0) {
        const uint32_t locals = elf.section_headers[elf.symtab_index].sh_info;
        if (slot < locals)
            return std::nullopt;
        slot -= locals;
    }
    const ruk_elf_symbol_hashes hashes = table->of(input).symbol_hashes;
    ruk_elf_link_hash_entry* entry = slot < hashes.size() && hashes[slot] ? hashes[slot]->real_entry() : nullptr;
    if (!entry || entry->symtab_index < 0)
        return std::nullopt;
    return static_cast<uint32_t>(entry->symtab_index);
}

} // namespace

bool ruk_elf_set_group_contents(ruk_file* file, ruk_section* section, ruk_link_info* link)
{
    if (!section->has(ruk_section::GROUP) || section->has(ruk_section::LINKER_CREATED))
        return true;
    ruk_elf_section_data& data = *elf_section_data(section);
    ruk_elf_section_header& header = data.this_hdr;

    const bool made_here = section->contents.empty();
    std::span<byte> contents;
    if (made_here) {
        contents = file->memory.make_array<byte>(section->size);
    } else {
        std::span<byte> own(section->contents);
        contents = file->memory.copy_array(own);
    }

    // The members are written from the end backwards, which gives them the order of the input's list.
    const byte_order order = file->target->header_order();
    size_t at = contents.size();
    bool fits = contents.size() >= sizes::word_size;
    if (ruk_section* first = data.next_in_group) {
        ruk_section* member = first;
        do {
            const ruk_section* written = made_here ? member->output_section : member;
            if (!written && member->owner == file)
                written = member;
            const ruk_elf_section_data* member_data = written ? elf_section_data(written) : nullptr;
            if (written && written != ruk_absolute_section() && member_data) {
                if (at < 2 * sizes::word_size) {
                    fits = false;
                    break;
                }
                at -= sizes::word_size;
                store_u32(contents.data() + at, order, member_data->this_index);
            }
            member = elf_section_data(member)->next_in_group;
        } while (member && member != first);
    }
    if (!fits || at != sizes::word_size) {
        // Only a group that its input misdescribed comes here: its members are not those that its size counts.
        ruk_error_handler("%s: group section `%s' does not hold its members", ruk_display_name(file),
                          ruk_display_name(section));
        return ruk_fail(ruk_error_type::bad_value);
    }
    store_u32(contents.data(), order, section->has(ruk_section::LINK_ONCE) ? uint32_t{GRP_COMDAT} : 0u);

    if (header.sh_info == 0) {
        header.sh_info = group_signature_index(file, section);
    } else if (header.sh_info == ruk_elf_global_signature) {
        const std::optional<uint32_t> index = linked_signature_index(section, link);
        if (!index) {
            ruk_error_handler("%s: the signature of group section `%s' is not in the output", ruk_display_name(file),
                              ruk_display_name(section));
            return ruk_fail(ruk_error_type::bad_value);
        }
        header.sh_info = *index;
    }
    header.contents = contents;
    return true;
}

namespace {

bool place_header(ruk_elf_section_header& header, ruk_position& off, bool align)
{
    if (align)
        off = align_position(off, header.sh_addralign);
    if (off < 0)
        return false;
    header.sh_offset = off;
    if (header.library_section)
        header.library_section->filepos = off;
    if (header.sh_type != SHT_NOBITS)
        off += header.sh_size;
    return true;
}

bool placed_later(const ruk_elf_file_data& elf, uint32_t index, const ruk_elf_section_header& header)
{
    const bool loose_relocs = (header.sh_type == SHT_REL || header.sh_type == SHT_RELA) && !header.library_section;
    return loose_relocs ||
           (index != 0 && (index == elf.symtab_index || index == elf.symtab_shndx_index || index == elf.strtab_index));
}

bool place_relocatable(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_position off = elf.header.e_ehsize;
    for (uint32_t index = 1; index < elf.output_headers.size(); ++index) {
        ruk_elf_section_header& header = *elf.output_headers[index];
        if (placed_later(elf, index, header))
            header.sh_offset = -1;
        else
            place_header(header, off, true);
    }
    elf.next_file_pos = off;
    return true;
}

bool finish_headers(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_position off = align_position(elf.next_file_pos, file_alignment);
    const ruk_position table = off;
    off += ruk_position{elf.header.e_shnum} * elf.header.e_shentsize;
    if (elf.symtab_index) {
        place_header(elf.symtab_header, off, true);
        if (elf.symtab_shndx_index && elf.symtab_shndx_header.sh_size != 0)
            place_header(elf.symtab_shndx_header, off, true);
        place_header(elf.strtab_header, off, true);
    }
    if (!ruk_elf_output_fits(file, off))
        return false;
    elf.header.e_shoff = static_cast<uint32_t>(table);
    elf.next_file_pos = off;
    return true;
}

bool write_symbol_strings(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (!elf.symbol_strtab)
        return true;
    const bool written = ruk_seek(file, elf.strtab_header.sh_offset) && elf.symbol_strtab->emit(file);
    elf.symbol_strtab.reset();
    return written;
}

} // namespace

bool ruk_elf_output_fits(ruk_file* file, ruk_position end)
{
    // A huge alignment, such as a section header or compression header may ask, is how an output gets so large.
    if (end <= ruk_position{1} << 32)
        return true;
    ruk_error_handler("%s: the output would take %lld bytes, more than a 32-bit file's offsets reach",
                      ruk_display_name(file), static_cast<long long>(end));
    return ruk_fail(ruk_error_type::file_too_big);
}

bool ruk_elf_compute_section_file_positions(ruk_file* file, ruk_link_info* link)
{
    if (file->output_has_begun)
        return true;
    ruk_elf_file_data& elf = elf_data(file);
    const ruk_elf_backend& backend = elf_backend(file);
    if (backend.begin_write_processing)
        backend.begin_write_processing(file, link);
    if (!prepare_header(file))
        return false;
    if (backend.post_process_headers)
        backend.post_process_headers(file, link);

    for (ruk_section* section : file->sections)
        if (!fake_section(file, section, link))
            return false;
    if (!number_sections(file, link))
        return false;

    const bool symbols_here = makes_symbol_table(file, link);
    if (symbols_here && (!ruk_elf_order_output_symbols(file) || !ruk_elf_write_symbol_table(file)))
        return false;
    if (!link)
        for (ruk_section* section : file->sections)
            if (!ruk_elf_set_group_contents(file, section, nullptr))
                return false;

    ruk_elf_section_header& names = elf.shstrtab_header;
    names.sh_type = SHT_STRTAB;
    names.sh_flags = 0;
    names.sh_addr = 0;
    names.sh_size = static_cast<uint32_t>(elf.output_strtab->size());
    names.sh_entsize = 0;
    names.sh_link = 0;
    names.sh_info = 0;
    names.sh_addralign = 1;

    if (is_relocatable(file)) {
        if (!place_relocatable(file))
            return false;
    } else if (!ruk_elf_assign_load_positions(file, link) ||
               !ruk_elf_assign_file_positions_for_non_load_sections(file, link) ||
               !ruk_elf_write_program_headers(file, link)) {
        return false;
    }
    if (!finish_headers(file) || !write_symbol_strings(file))
        return false;
    file->output_has_begun = true;
    return true;
}

bool ruk_elf_compute_file_positions(ruk_file* file)
{
    return ruk_elf_compute_section_file_positions(file, nullptr);
}

} // namespace kiv
