// Writing an ELF output: its symbol table, its relocations, the tables built in memory, and the headers.
#include "ruk/elf/backend.h"
#include "ruk/elf/writer.h"
#include "ruk/link/link_info.h"
#include "ruk/reloc.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

uint32_t output_index_of(const ruk_symbol* symbol)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(symbol->udata));
}

void set_output_index(ruk_symbol* symbol, size_t index)
{
    symbol->udata = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}

// The section whose slot a section symbol may fill: its own, or the output section that it went to unmoved.
const ruk_section* home_in(const ruk_file* file, const ruk_section* section)
{
    if (!section || section == ruk_absolute_section())
        return nullptr;
    if (section->owner == file)
        return section;
    if (section->output_section && section->output_section->owner == file && section->output_offset == 0)
        return section->output_section;
    return nullptr;
}

uint32_t reserved_index(const ruk_elf_file_data& elf, uint32_t carried)
{
    switch (carried) {
    case 0xffffff40: return elf.symtab_index;
    case 0xffffff41: return elf.dynsym_index;
    case 0xffffff42: return elf.strtab_index;
    case 0xffffff43: return elf.shstrtab_index;
    case 0xffffff44: return elf.symtab_shndx_index;
    default: return carried;
    }
}

uint32_t common_alignment(uint32_t size)
{
    if (size >= 16)
        return 16;
    uint32_t alignment = 1;
    while (alignment < size)
        alignment <<= 1;
    return alignment;
}

uint8_t symbol_type(const ruk_symbol* symbol, const ruk_section* section)
{
    const uint32_t flags = symbol->flags;
    uint8_t type = STT_NOTYPE;
    if (flags & SYM_THREAD_LOCAL)
        type = STT_TLS;
    else if (flags & SYM_INDIRECT_FUNCTION)
        type = STT_GNU_IFUNC;
    else if (flags & SYM_FUNCTION)
        type = STT_FUNC;
    else if (flags & SYM_OBJECT)
        type = STT_OBJECT;
    else if (flags & SYM_RELC)
        type = STT_RELC;
    else if (flags & SYM_SRELC)
        type = STT_SRELC;
    if (section && section->has(ruk_section::THREAD_LOCAL))
        type = STT_TLS;
    return type;
}

uint8_t symbol_info(ruk_file* file, const ruk_symbol* symbol, uint8_t type)
{
    const uint32_t flags = symbol->flags;
    const ruk_section* section = symbol->section;
    if (flags & SYM_SECTION_SYM)
        return ruk_elf_symbol_counts_as_global(file, symbol) ? (STB_GLOBAL << 4) | STT_SECTION : STT_SECTION;
    if (section && section->has(ruk_section::IS_COMMON))
        return static_cast<uint8_t>((STB_GLOBAL << 4) | type);
    if (section == ruk_undefined_section())
        return static_cast<uint8_t>(((flags & SYM_WEAK) ? STB_WEAK : STB_GLOBAL) << 4 | type);
    if (flags & SYM_FILE)
        return STT_FILE;
    uint8_t binding = STB_LOCAL;
    if (flags & SYM_LOCAL)
        binding = STB_LOCAL;
    else if (flags & SYM_UNIQUE)
        binding = STB_GNU_UNIQUE;
    else if (flags & SYM_WEAK)
        binding = STB_WEAK;
    else if (flags & SYM_GLOBAL)
        binding = STB_GLOBAL;
    return static_cast<uint8_t>(binding << 4 | type);
}

// The ELF form of one output symbol; false when its section cannot be named.
bool convert_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_elf_sym& out)
{
    const ruk_elf_file_data& elf = elf_data(file);
    const ruk_elf_symbol* origin = ruk_as_elf_symbol(symbol);
    const ruk_section* section = symbol->section;
    const bool is_common = !(symbol->flags & SYM_SECTION_SYM) && section && section->has(ruk_section::IS_COMMON);
    if (is_common) {
        out.st_size = symbol->value;
        out.st_value =
            origin && origin->internal.st_value != 0 ? origin->internal.st_value : common_alignment(symbol->value);
        out.st_shndx = ruk_elf_section_index(file, section);
    } else {
        if (!section)
            section = ruk_undefined_section();
        out.st_value = symbol->value + section->output_offset;
        if (section->output_section)
            section = section->output_section;
        if (file->flags & (FILE_EXEC_P | FILE_DYNAMIC))
            out.st_value += section->vma;
        out.st_size = origin ? origin->internal.st_size : 0;
        if (origin && section == ruk_absolute_section() && origin->internal.st_shndx != 0) {
            out.st_shndx = reserved_index(elf, origin->internal.st_shndx);
        } else {
            out.st_shndx = ruk_elf_section_index(file, section);
            if (out.st_shndx == SHN_BAD) {
                const ruk_section* same = ruk_get_section_by_name(file, section->name);
                if (!same) {
                    ruk_error_handler("Unable to find equivalent output section for symbol '%s' from section '%s'",
                                      *symbol->name ? symbol->name : "<Local sym>", section->name);
                    return ruk_fail(ruk_error_type::invalid_operation);
                }
                out.st_shndx = ruk_elf_section_index(file, same);
                RUK_ASSERT(out.st_shndx != SHN_BAD);
            }
        }
    }
    uint8_t type = symbol_type(symbol, symbol->section);
    if (origin && elf_backend(file).symbol_type_hook)
        type = elf_backend(file).symbol_type_hook(origin->internal, type);
    out.st_info = symbol_info(file, symbol, type);
    out.st_other = origin ? origin->internal.st_other : 0;
    out.st_target_internal = origin ? origin->internal.st_target_internal : 0;
    return true;
}

bool place_relocation_sections(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_position off = elf.next_file_pos;
    for (uint32_t index = 1; index < elf.output_headers.size(); ++index) {
        ruk_elf_section_header& header = *elf.output_headers[index];
        if ((header.sh_type != SHT_REL && header.sh_type != SHT_RELA) || header.sh_offset != -1)
            continue;
        if (header.sh_addralign > 1)
            off = (off + header.sh_addralign - 1) / header.sh_addralign * header.sh_addralign;
        header.sh_offset = off;
        if (header.library_section)
            header.library_section->filepos = off;
        if (header.sh_type != SHT_NOBITS)
            off += header.sh_size;
    }
    elf.next_file_pos = off;
    return ruk_elf_output_fits(file, off);
}

bool write_headers(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    const byte_order order = file->target->header_order();
    std::vector<byte> bytes;
    ruk_elf32_swap_ehdr_out(bytes, order, elf.header);
    if (!ruk_seek(file, 0) || !ruk_write_all(file, bytes))
        return false;

    bytes.clear();
    ruk_elf_section_header first = *elf.output_headers.at(0);
    if (elf.header.e_shnum >= SHN_FILE_LORESERVE)
        first.sh_size = elf.header.e_shnum;
    if (elf.header.e_shstrndx >= SHN_FILE_LORESERVE)
        first.sh_link = elf.header.e_shstrndx;
    if (elf.header.e_phnum >= PN_XNUM)
        first.sh_info = elf.header.e_phnum;
    ruk_elf_swap_out(bytes, order, first);
    for (size_t index = 1; index < elf.output_headers.size(); ++index)
        ruk_elf_swap_out(bytes, order, *elf.output_headers[index]);
    return ruk_seek(file, elf.header.e_shoff) && ruk_write_all(file, bytes);
}

// What the library's queries on sections by ELF index see of an output.
void keep_section_headers(ruk_elf_file_data& elf)
{
    elf.section_headers.clear();
    for (const ruk_elf_section_header* header : elf.output_headers)
        elf.section_headers.push_back(*header);
}

} // namespace

uint32_t ruk_elf_section_index(ruk_file* file, const ruk_section* section)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    if (data && data->this_index != 0)
        return data->this_index;
    const auto hook = elf_backend(file).section_index_hook;
    uint32_t candidate = SHN_BAD;
    if (section == ruk_absolute_section())
        candidate = SHN_ABS;
    else if (section->has(ruk_section::IS_COMMON))
        candidate = SHN_COMMON;
    else if (section == ruk_undefined_section())
        candidate = SHN_UNDEF;
    if (candidate != SHN_BAD) {
        uint32_t index = candidate;
        return hook && hook(file, section, index) ? index : candidate;
    }
    uint32_t index = SHN_BAD;
    if (hook && hook(file, section, index))
        return index;
    ruk_set_error(ruk_error_type::nonrepresentable_section);
    return SHN_BAD;
}

int64_t ruk_elf_symbol_index(ruk_file* file, ruk_symbol* symbol)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (output_index_of(symbol) == 0 && (symbol->flags & SYM_SECTION_SYM) && symbol->section) {
        if (symbol->section == ruk_absolute_section())
            return 0;
        const ruk_section* section = symbol->section->owner == file ? symbol->section : symbol->section->output_section;
        const ruk_elf_section_data* data = section && section->owner == file ? elf_section_data(section) : nullptr;
        if (data && data->this_index < elf.section_symbols.size() && elf.section_symbols[data->this_index])
            set_output_index(symbol, output_index_of(elf.section_symbols[data->this_index]));
    }
    if (output_index_of(symbol) == 0) {
        ruk_file_error(file, "symbol `%s' required but not present", symbol->name);
        ruk_set_error(ruk_error_type::no_symbols);
        return -1;
    }
    return output_index_of(symbol);
}

bool ruk_elf_symbol_counts_as_global(ruk_file* file, const ruk_symbol* symbol)
{
    if (const auto hook = elf_backend(file).symbol_is_global)
        return hook(file, symbol);
    return (symbol->flags & (SYM_GLOBAL | SYM_WEAK | SYM_UNIQUE)) || symbol->section == ruk_undefined_section() ||
           (symbol->section && symbol->section->has(ruk_section::IS_COMMON));
}

bool ruk_elf_order_output_symbols(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    uint32_t highest = 0;
    for (const ruk_section* section : file->sections)
        highest = std::max(highest, elf_section_data(section)->this_index);
    elf.section_symbols.assign(file->sections.empty() ? 1 : highest + 1, nullptr);

    for (ruk_symbol* symbol : file->outsymbols) {
        if (!(symbol->flags & SYM_SECTION_SYM) || symbol->value != 0)
            continue;
        if (const ruk_section* home = home_in(file, symbol->section)) {
            const uint32_t index = elf_section_data(home)->this_index;
            if (index < elf.section_symbols.size())
                elf.section_symbols[index] = symbol;
        }
    }

    std::vector<ruk_symbol*> locals, globals;
    auto classify = [&](ruk_symbol* symbol) {
        if (ruk_elf_symbol_counts_as_global(file, symbol)) {
            globals.push_back(symbol);
        } else {
            const bool stray_section_symbol = (symbol->flags & SYM_SECTION_SYM) && !home_in(file, symbol->section) &&
                                              symbol->section != ruk_absolute_section();
            if (!stray_section_symbol)
                locals.push_back(symbol);
        }
    };
    for (ruk_symbol* symbol : file->outsymbols)
        classify(symbol);
    for (ruk_section* section : file->sections) {
        const uint32_t index = elf_section_data(section)->this_index;
        if (index != 0 && index < elf.section_symbols.size() && !elf.section_symbols[index] && section->symbol) {
            elf.section_symbols[index] = section->symbol;
            classify(section->symbol);
        }
    }

    elf.local_symbol_count = static_cast<uint32_t>(locals.size());
    elf.global_symbol_count = static_cast<uint32_t>(globals.size());
    locals.insert(locals.end(), globals.begin(), globals.end());
    for (size_t i = 0; i < locals.size(); ++i)
        set_output_index(locals[i], i + 1);
    file->outsymbols = std::move(locals);
    file->symcount = static_cast<uint32_t>(file->outsymbols.size());
    return true;
}

bool ruk_elf_write_symbol_table(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    const size_t count = file->outsymbols.size();
    std::unique_ptr<ruk_string_table> strings = ruk_elf_stringtab_init();

    ruk_elf_section_header& table = elf.symtab_header;
    table.sh_type = SHT_SYMTAB;
    table.sh_entsize = sizes::sym_size;
    table.sh_info = elf.local_symbol_count + 1;
    table.sh_size = static_cast<uint32_t>(sizes::sym_size * (count + 1));
    table.sh_addralign = 4;
    elf.strtab_header.sh_type = SHT_STRTAB;

    const byte_order order = file->target->header_order();
    std::vector<byte> bytes;
    std::vector<byte> extended;
    const bool has_extended = elf.symtab_shndx_index != 0;
    ruk_elf_swap_out(bytes, order, ruk_elf_sym{});
    if (has_extended)
        ruk_elf_append(extended, order, 4, 0);

    const bool name_sections =
        elf_backend(file).name_local_section_symbols && elf_backend(file).name_local_section_symbols(file);
    for (size_t i = 0; i < count; ++i) {
        const ruk_symbol* named = file->outsymbols[i];
        ruk_elf_sym symbol;
        if (!convert_symbol(file, named, symbol))
            return false;
        const bool local_section = (named->flags & SYM_SECTION_SYM) && !ruk_elf_symbol_counts_as_global(file, named);
        symbol.st_name = !local_section || name_sections ? strings->add(named->name, true) : 0;
        const std::optional<uint32_t> index = ruk_elf32_swap_symbol_out(bytes, order, symbol);
        if (has_extended)
            ruk_elf_append(extended, order, 4, index.value_or(0));
    }
    table.contents = file->memory.copy_array(bytes);
    if (has_extended) {
        ruk_elf_section_header& words = elf.symtab_shndx_header;
        words.contents = file->memory.copy_array(extended);
        words.sh_size = static_cast<uint32_t>(extended.size());
        words.sh_addralign = 4;
        words.sh_entsize = 4;
        words.sh_type = SHT_SYMTAB_SHNDX;
    }

    ruk_elf_section_header& names = elf.strtab_header;
    names.sh_size = static_cast<uint32_t>(strings->size());
    names.sh_type = SHT_STRTAB;
    names.sh_flags = 0;
    names.sh_addr = 0;
    names.sh_entsize = 0;
    names.sh_link = 0;
    names.sh_info = 0;
    names.sh_addralign = 1;
    elf.symbol_strtab = std::move(strings);
    return true;
}

namespace {

// A kind for the same job among this file's own: by width, and whether it counts from the place.
const ruk_reloc_howto* own_kind_for(ruk_file* file, const ruk_reloc_howto& foreign)
{
    static constexpr std::pair<unsigned, ruk_reloc_code> pc_relative[] = {
        {8, RUK_RELOC_8_PCREL},   {12, RUK_RELOC_12_PCREL}, {16, RUK_RELOC_16_PCREL},
        {24, RUK_RELOC_24_PCREL}, {32, RUK_RELOC_32_PCREL}, {64, RUK_RELOC_64_PCREL},
    };
    static constexpr std::pair<unsigned, ruk_reloc_code> absolute[] = {
        {8, RUK_RELOC_8},   {14, RUK_RELOC_14}, {16, RUK_RELOC_16},
        {26, RUK_RELOC_26}, {32, RUK_RELOC_32}, {64, RUK_RELOC_64},
    };
    const std::span<const std::pair<unsigned, ruk_reloc_code>> codes =
        foreign.pc_relative ? std::span(pc_relative) : std::span(absolute);
    const auto code = std::ranges::find(codes, foreign.bit_size, &std::pair<unsigned, ruk_reloc_code>::first);
    return code == codes.end() ? nullptr : ruk_reloc_type_lookup(file, code->second);
}

// Gives a relocation against a symbol of a file of another format the kind of this file that does its job.
bool ruk_elf_validate_reloc(ruk_file* file, ruk_reloc_entry& entry)
{
    if (!entry.symbol->owner || entry.symbol->owner->target == file->target)
        return true;
    const ruk_reloc_howto& foreign = *entry.howto;
    const ruk_reloc_howto* own = own_kind_for(file, foreign);
    if (!own) {
        ruk_file_error(file, "unsupported relocation type %s", foreign.name ? foreign.name : "");
        return ruk_fail(ruk_error_type::bad_value);
    }
    // Where one kind's addend counts from the start of the section and the other's from the place, the place's
    // address moves between them.
    if (own->pc_relative_offset && !foreign.pc_relative_offset)
        entry.addend += entry.address;
    else if (!own->pc_relative_offset && foreign.pc_relative_offset)
        entry.addend -= entry.address;
    entry.howto = own;
    return true;
}

} // namespace

bool ruk_elf_write_relocs(ruk_file* file, ruk_section* section)
{
    ruk_elf_section_data& data = *elf_section_data(section);
    ruk_elf_section_header* header = section->use_rela_p && data.rela_hdr ? data.rela_hdr
                                     : data.rel_hdr                       ? data.rel_hdr
                                                                          : data.rela_hdr;
    if (!header || section->orelocation.empty())
        return true;
    const bool rela = header->sh_type == SHT_RELA;
    const byte_order order = file->target->header_order();
    const ruk_vma base = file->flags & (FILE_EXEC_P | FILE_DYNAMIC) ? section->vma : 0;
    std::vector<byte> bytes;
    for (ruk_reloc_entry* entry : section->orelocation) {
        int64_t symbol = 0;
        if (entry->symbol) {
            symbol = ruk_elf_symbol_index(file, entry->symbol);
            if (symbol < 0)
                return false;
        }
        if (!entry->howto || (entry->symbol && !ruk_elf_validate_reloc(file, *entry)))
            return ruk_fail(ruk_error_type::bad_value);
        const uint32_t info = ruk_elf32_r_info(static_cast<uint32_t>(symbol), entry->howto->type);
        if (rela)
            ruk_elf_swap_out(bytes, order,
                             ruk_elf_rela{{base + entry->address, info}, static_cast<int32_t>(entry->addend)});
        else
            ruk_elf_swap_out(bytes, order, ruk_elf_rel{base + entry->address, info});
    }
    header->contents = file->memory.copy_array(bytes);
    header->sh_size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool ruk_elf_write_new_file(ruk_file* file)
{
    ruk_elf_file_data& elf = elf_data(file);
    if (!file->output_has_begun && !ruk_elf_compute_section_file_positions(file, nullptr))
        return false;
    if (elf.output_headers.empty())
        return ruk_fail(ruk_error_type::invalid_operation); // laid out by someone else, who writes it too
    for (ruk_section* section : file->sections)
        if (!ruk_elf_write_relocs(file, section))
            return false;
    if (!place_relocation_sections(file))
        return false;

    const ruk_elf_backend& backend = elf_backend(file);
    for (size_t index = 1; index < elf.output_headers.size(); ++index) {
        ruk_elf_section_header& header = *elf.output_headers[index];
        if (backend.section_processing_hook)
            backend.section_processing_hook(file, header);
        if (!header.contents.empty()) {
            const std::span<const byte> bytes =
                header.contents.first(std::min<size_t>(header.contents.size(), header.sh_size));
            if (!ruk_seek(file, header.sh_offset) || !ruk_write_all(file, bytes))
                return false;
        }
    }
    if (elf.output_strtab) {
        if (!ruk_seek(file, elf.shstrtab_header.sh_offset) || !elf.output_strtab->emit(file))
            return false;
        elf.output_strtab.reset();
    }
    if (backend.final_write_processing)
        backend.final_write_processing(file, elf.made_by_linker);
    if (!write_headers(file))
        return false;
    keep_section_headers(elf);
    return elf.after_write_hook ? elf.after_write_hook(file) : ruk_flush(file);
}

uint32_t ruk_elf_sizeof_headers(ruk_file* file, ruk_link_info* link)
{
    uint32_t size = sizes::ehdr_size;
    if (link && link->relocatable_output)
        return size;
    ruk_elf_file_data& elf = elf_data(file);
    if (!elf.program_header_size) {
        if (!elf.segment_map.empty()) {
            const uint32_t bytes = static_cast<uint32_t>(elf.segment_map.size()) * sizes::phdr_size;
            if (bytes != 0)
                elf.program_header_size = bytes;
            return size + bytes;
        }
        elf.program_header_size = ruk_elf_get_program_header_size(file, link);
    }
    return size + *elf.program_header_size;
}

} // namespace kiv
