// Reading and printing ELF symbols. Each table is read once; later requests get the same symbols.
#include "ruk/elf/symbols.h"

#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/report.h"

#include <algorithm>

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

std::optional<std::vector<byte>> read_entries(ruk_file* file, const ruk_elf_section_header& table, uint32_t first,
                                              uint32_t count, uint32_t size)
{
    return ruk_read_block(file, table.sh_offset + ruk_position{first} * size, uint64_t{count} * size);
}

// The objects of a compiler's plug-in keep their common symbols in a section of their own.
ruk_section* common_section_of(ruk_file* file)
{
    if (!(file->flags & FILE_PLUGIN))
        return ruk_common_section();
    if (ruk_section* existing = ruk_get_section_by_name(file, "COMMON"))
        return existing;
    return ruk_make_section_with_flags(
        file, "COMMON", ruk_section::ALLOC | ruk_section::IS_COMMON | ruk_section::KEEP | ruk_section::EXCLUDE);
}

ruk_section* section_of(ruk_file* file, uint32_t index)
{
    if (index == SHN_UNDEF)
        return ruk_undefined_section();
    if (index == SHN_COMMON)
        return common_section_of(file);
    ruk_section* section = ruk_section_from_elf_index(file, index);
    return section ? section : ruk_absolute_section();
}

uint32_t binding_flags(const ruk_elf_sym& symbol)
{
    switch (symbol.binding()) {
    case STB_LOCAL: return SYM_LOCAL;
    case STB_GLOBAL: return symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_COMMON ? 0 : uint32_t{SYM_GLOBAL};
    case STB_WEAK: return SYM_WEAK;
    case STB_GNU_UNIQUE: return SYM_UNIQUE;
    default: return 0;
    }
}

uint32_t type_flags(const ruk_elf_sym& symbol)
{
    switch (symbol.type()) {
    case STT_OBJECT:
    case STT_COMMON: return SYM_OBJECT;
    case STT_FUNC: return SYM_FUNCTION;
    case STT_SECTION: return SYM_SECTION_SYM | SYM_DEBUGGING;
    case STT_FILE: return SYM_FILE | SYM_DEBUGGING;
    case STT_TLS: return SYM_THREAD_LOCAL;
    case STT_RELC: return SYM_RELC;
    case STT_SRELC: return SYM_SRELC;
    case STT_GNU_IFUNC: return SYM_INDIRECT_FUNCTION;
    default: return 0;
    }
}

// `names` is the string table that the symbol table links to, looked up once for all its symbols.
bool convert_symbol(ruk_file* file, uint32_t table, std::string_view names, const ruk_elf_sym& internal,
                    ruk_elf_symbol& symbol)
{
    symbol.internal = internal;
    symbol.owner = file;
    symbol.name = internal.st_name != 0 && internal.st_name < names.size() ? &names[internal.st_name]
                                                                           : ruk_elf_sym_name(file, table, internal);
    symbol.flags = binding_flags(internal) | type_flags(internal);
    symbol.section = section_of(file, internal.st_shndx);
    if (!symbol.section)
        return false;
    // The value of a common symbol is its alignment in the file, but its size in the library.
    symbol.value = internal.st_shndx == SHN_COMMON ? internal.st_size : internal.st_value;
    if (file->flags & (FILE_EXEC_P | FILE_DYNAMIC))
        symbol.value -= symbol.section->vma;
    return true;
}

// Empty when the COUNT dynamic symbols have no versions.
std::optional<std::vector<byte>> read_symbol_versions(ruk_file* file, uint32_t count)
{
    const ruk_elf_file_data& elf = elf_data(file);
    if (!elf.versions_read && !ruk_elf_read_version_tables(file, false))
        return std::nullopt;
    if (elf.versym_index == 0 || count == 0)
        return std::vector<byte>();
    const ruk_elf_section_header& table = elf.section_headers[elf.versym_index];
    if (table.sh_size / sizes::versym_size == count)
        return read_entries(file, table, 0, count, sizes::versym_size);
    ruk_error_handler("%s: version count (%ld) does not match symbol count (%ld)", file->filename,
                      table.sh_size / sizes::versym_size, count);
    return std::vector<byte>();
}

// Without the null symbol.
std::optional<std::span<ruk_elf_symbol>> ruk_elf32_read_symbol_table(ruk_file* file, bool dynamic)
{
    const ruk_elf_file_data& elf = elf_data(file);
    const ruk_elf_backend& backend = elf_backend(file);
    const uint32_t table = dynamic ? elf.dynsym_index : elf.symtab_index;
    const uint32_t count = table == 0 ? 0 : elf.section_headers[table].sh_size / sizes::sym_size;
    const auto version_bytes = dynamic ? read_symbol_versions(file, count) : std::vector<byte>();
    const auto internal = version_bytes ? ruk_elf_get_elf_syms(file, table, 0, count) : std::nullopt;
    if (!internal)
        return std::nullopt;

    const size_t wanted = std::max(count, 1u) - 1;
    std::span<ruk_elf_symbol> symbols;
    if (dynamic) {
        symbols = file->memory.make_array<ruk_elf_symbol>(wanted);
    } else {
        elf_data(file).symbol_storage.assign(wanted, ruk_elf_symbol());
        symbols = elf_data(file).symbol_storage;
    }
    byte_cursor versions = elf_cursor(file, *version_bytes);
    versions.skip(sizes::versym_size);
    const std::string_view names =
        symbols.empty() ? std::string_view() : ruk_elf_string_table(file, elf.section_headers[table].sh_link);
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (!convert_symbol(file, table, names, (*internal)[i + 1], symbols[i]))
            return std::nullopt;
        if (dynamic)
            symbols[i].flags |= SYM_DYNAMIC;
        symbols[i].version = versions.u16();
        if (backend.symbol_hook)
            backend.symbol_hook(symbols[i]);
    }
    if (backend.symbol_table_hook)
        backend.symbol_table_hook(file, symbols);
    return symbols;
}

std::optional<ruk_symbol_table> canonicalize(ruk_file* file, bool dynamic)
{
    auto& cached = dynamic ? elf_data(file).dynamic_symbols : elf_data(file).symbols;
    if (!cached && !(cached = ruk_elf32_read_symbol_table(file, dynamic)))
        return std::nullopt;
    ruk_symbol_table table;
    table.reserve(cached->size());
    for (ruk_elf_symbol& symbol : *cached)
        table.push_back(&symbol);
    (dynamic ? file->dynsymcount : file->symcount) = static_cast<uint32_t>(table.size());
    return table;
}

std::string version_column(const ruk_file* file, uint16_t version)
{
    const ruk_elf_file_data& elf = elf_data(file);
    if (elf.versym_index == 0 || (elf.verdef_index == 0 && elf.verneed_index == 0))
        return "";
    const char* name = ruk_elf_version_name(file, version & VERSYM_VERSION);
    return version & VERSYM_HIDDEN ? string_printf(" %-12s", string_printf("(%s)", name))
                                   : string_printf("  %-11s", name);
}

std::string visibility_column(uint8_t other)
{
    switch (other) {
    case STV_DEFAULT: return "";
    case STV_INTERNAL: return " .internal";
    case STV_HIDDEN: return " .hidden";
    case STV_PROTECTED: return " .protected";
    default: return string_printf(" 0x%02x", other);
    }
}

std::string full_description(const ruk_file* file, const ruk_symbol* symbol)
{
    std::string text;
    const auto hook = elf_backend(file).print_symbol_hook;
    const char* name = hook ? hook(text, symbol) : nullptr;
    if (!name)
        text = ruk_print_symbol_vandf(symbol);

    const ruk_elf_symbol* known = ruk_as_elf_symbol(symbol);
    const ruk_elf_symbol elf = known ? *known : ruk_elf_symbol();
    const bool common = symbol->section && symbol->section->has(ruk_section::IS_COMMON);
    string_appendf(text, " %s\t%08lx%s%s %s", symbol->section ? symbol->section->name : "(*none*)",
                   common ? elf.internal.st_value : elf.internal.st_size, version_column(file, elf.version),
                   visibility_column(elf.internal.st_other), name ? name : symbol->name);
    return text;
}

} // namespace

uint32_t ruk_elf_entry_count(const ruk_elf_section_header& table)
{
    return table.sh_entsize ? table.sh_size / table.sh_entsize : 0;
}

uint32_t ruk_elf_symbol_count(const ruk_file* file)
{
    const ruk_elf_file_data& elf = elf_data(file);
    return elf.symtab_index ? ruk_elf_entry_count(elf.section_headers[elf.symtab_index]) : 0;
}

std::optional<std::vector<ruk_elf_sym>> ruk_elf_get_elf_syms(ruk_file* file, uint32_t table, uint32_t first,
                                                             uint32_t count)
{
    std::vector<ruk_elf_sym> symbols;
    if (count == 0)
        return symbols;
    const ruk_elf_file_data& elf = elf_data(file);
    const ruk_elf_section_header& index_table = elf.section_headers[elf.symtab_shndx_index];
    const bool extended = table == elf.symtab_index && elf.symtab_shndx_index != 0 && index_table.sh_size != 0;
    const auto records = read_entries(file, elf.section_headers[table], first, count, sizes::sym_size);
    const auto indices =
        extended ? read_entries(file, index_table, first, count, sizes::word_size) : std::vector<byte>();
    if (!records || !indices)
        return std::nullopt;

    symbols.reserve(count);
    byte_cursor index_in = elf_cursor(file, *indices);
    for (byte_cursor in = elf_cursor(file, *records); !in.at_end();) {
        const auto symbol = ruk_elf32_swap_symbol_in(in, extended ? std::optional(index_in.u32()) : std::nullopt);
        if (!symbol) {
            ruk_error_handler("%s symbol number %lu references nonexistent SHT_SYMTAB_SHNDX section",
                              ruk_display_name(file), first + symbols.size());
            return ruk_fail_none(ruk_error_type::bad_value);
        }
        symbols.push_back(*symbol);
    }
    return symbols;
}

const char* ruk_elf_sym_name(ruk_file* file, uint32_t table, const ruk_elf_sym& symbol, const ruk_section* section)
{
    const ruk_elf_file_data& elf = elf_data(file);
    const bool named_after_section =
        symbol.st_name == 0 && symbol.type() == STT_SECTION && symbol.st_shndx < elf.section_headers.size();
    const char* name =
        named_after_section
            ? ruk_elf_string_from_elf_section(file, elf.header.e_shstrndx, elf.section_headers[symbol.st_shndx].sh_name)
            : ruk_elf_string_from_elf_section(file, elf.section_headers[table].sh_link, symbol.st_name);
    if (!name)
        return "(null)";
    return !*name && section ? section->name : name;
}

std::optional<ruk_symbol_table> ruk_elf_canonicalize_symtab(ruk_file* file)
{
    return canonicalize(file, false);
}

std::optional<ruk_symbol_table> ruk_elf_canonicalize_dynamic_symtab(ruk_file* file)
{
    if (elf_data(file).dynsym_index == 0)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    return canonicalize(file, true);
}

bool ruk_elf_forget_symbols(ruk_file* file)
{
    ruk_elf_file_data* elf = find_elf_data(file);
    if (!elf || !elf->symbols)
        return true;
    const bool referred_to =
        !file->outsymbols.empty() || elf->stab_line_info || elf->dwarf1_line_info || elf->dwarf2_line_info ||
        std::ranges::any_of(file->sections, [](const ruk_section* section) { return !section->relocation.empty(); });
    if (referred_to)
        return false;
    elf->symbols.reset();
    elf->symbol_storage = std::vector<ruk_elf_symbol>();
    elf->last_function = {};
    return true;
}

ruk_symbol* ruk_elf_make_empty_symbol(ruk_file* file)
{
    ruk_symbol* symbol = file->memory.make<ruk_elf_symbol>();
    symbol->owner = file;
    return symbol;
}

bool ruk_elf_is_local_label_name(ruk_file*, std::string_view name)
{
    return name.starts_with(".L") || name.starts_with("..") || name.starts_with("_.L_");
}

std::string ruk_elf_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style)
{
    if (style == ruk_print_style::name)
        return symbol->name;
    if (style == ruk_print_style::more)
        return string_printf("elf %08lx %lx", symbol->value, symbol->flags);
    return full_description(file, symbol);
}

ruk_symbol* ruk_elf_make_plt_symbol(const ruk_reloc_entry& entry, ruk_section* section, ruk_vma address,
                                    int addend_digits)
{
    ruk_file* file = section->owner;
    const std::string addend = entry.addend == 0 ? "" : string_printf("+0x%0*x", addend_digits, entry.addend);
    uint32_t flags = entry.symbol->flags | SYM_SYNTHETIC;
    if (!(flags & SYM_LOCAL))
        flags |= SYM_GLOBAL;
    return file->memory.make<ruk_symbol>(ruk_symbol{.owner = file,
                                                    .name = ruk_copy_string(file, entry.symbol->name + addend + "@plt"),
                                                    .value = address - section->vma,
                                                    .flags = flags,
                                                    .section = section});
}

std::optional<ruk_symbol_table> ruk_elf_get_synthetic_symtab(ruk_file* file, ruk_symbol_span,
                                                             ruk_symbol_span dynamic_symbols)
{
    ruk_symbol_table made;
    const ruk_elf_backend& backend = elf_backend(file);
    if (!(file->flags & (FILE_EXEC_P | FILE_DYNAMIC)) || dynamic_symbols.empty() || !backend.plt_symbol_value)
        return made;
    const char* usual_name = backend.flags.rela_plts_and_copies ? ".rela.plt" : ".rel.plt";
    ruk_section* table =
        ruk_get_section_by_name(file, backend.plt_reloc_section_name ? backend.plt_reloc_section_name : usual_name);
    ruk_section* plt = ruk_get_section_by_name(file, ".plt");
    if (!table || !plt || !ruk_elf_is_dynamic_reloc_section(table))
        return made;

    const auto entries = ruk_elf32_read_reloc_table(file, table, dynamic_symbols, true);
    if (!entries)
        return std::nullopt;
    for (size_t i = 0; i < entries->size(); ++i)
        if (const std::optional<ruk_vma> address = backend.plt_symbol_value(i, plt, (*entries)[i]))
            made.push_back(ruk_elf_make_plt_symbol((*entries)[i], plt, *address, 1));
    return made;
}

} // namespace kiv
