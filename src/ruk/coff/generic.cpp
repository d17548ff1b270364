// The reading side of the COFF family: recognising an object, loading its symbol table with the names that it keeps
// in the string table or the ".debug" section, and the symbol operations of the vector.
#include "ruk/coff/coff.h"

#include "ruk/report.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

bool is_function_type(const coff_private_data& data, uint16_t type)
{
    return (type & data.derived_mask) == (2u << data.derived_shift);
}

ruk_section* section_of_header(ruk_file* file, const coff_section_header& header, int number)
{
    const ruk_coff_backend& backend = coff_backend(file);
    std::string name(reinterpret_cast<const char*>(header.name.data()), header.name.size());
    name.resize(std::strlen(name.c_str()));
    if (backend.long_section_names && name.starts_with('/') && name.size() > 1) {
        const std::string digits = name.substr(1, 7);
        if (std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
            if (const char* long_name = coff_string_at(file, std::stoul(digits)))
                name = long_name;
    }
    ruk_section* section = ruk_make_section_anyway(file, name);
    if (!section)
        return nullptr;
    section->vma = header.virtual_address;
    section->lma = header.physical_address;
    section->size = header.size;
    section->filepos = header.contents_position;
    section->rel_filepos = header.reloc_position;
    section->line_filepos = header.line_position;
    section->reloc_count = header.reloc_count;
    section->lineno_count = header.line_count;
    section->target_index = number;
    backend.set_section_alignment(file, section, header);
    uint32_t flags = 0;
    if (!backend.section_flags_from_header(file, header, section->name, section, &flags))
        return nullptr;
    if (flags & ruk_section::COFF_SHARED_LIBRARY)
        section->lineno_count = 0;
    if (section->reloc_count)
        flags |= ruk_section::RELOC;
    if (section->filepos)
        flags |= ruk_section::HAS_CONTENTS;
    section->flags = flags;
    return section;
}

// The name of a file entry: inline in its first auxiliary entry, or in the string table.
const char* file_entry_name(ruk_file* file, coff_private_data& data, const coff_entry& aux)
{
    const ruk_coff_backend& backend = coff_backend(file);
    const auto& bytes = aux.aux.file_name;
    if (load_u32(bytes.data(), byte_order::big) != 0 || bytes[0] != 0) {
        const size_t limit = std::min<size_t>(backend.file_name_length, bytes.size());
        const size_t length = std::find(bytes.begin(), bytes.begin() + limit, 0) - bytes.begin();
        return data.entry_names.emplace_back(reinterpret_cast<const char*>(bytes.data()), length).c_str();
    }
    const char* name = coff_string_at(file, load_u32(bytes.data() + 4, byte_order::big));
    return name ? name : "";
}

const char* debug_name(ruk_file* file, coff_private_data& data, uint32_t offset)
{
    if (!data.debug_names) {
        ruk_section* debug = ruk_get_section_by_name(file, ".debug");
        if (!debug) {
            ruk_set_error(ruk_error_type::no_debug_section);
            return "";
        }
        const ruk_position kept = ruk_tell(file);
        const auto contents = ruk_get_full_section_contents(file, debug);
        ruk_seek(file, kept);
        std::vector<byte>& names = data.debug_names.emplace();
        if (contents)
            names.assign(contents->begin(), contents->end());
        names.push_back(0); // so that a name that the section does not end still ends
    }
    if (offset >= data.debug_names->size())
        return "";
    return reinterpret_cast<const char*>(data.debug_names->data() + offset);
}

const char* entry_name(ruk_file* file, const ruk_coff_backend& backend, coff_private_data& data, coff_entry& entry,
                       bool& failed)
{
    const coff_internal_symbol& symbol = entry.symbol;
    if (load_u32(symbol.name.data(), byte_order::big) != 0) {
        const size_t length = std::find(symbol.name.begin(), symbol.name.end(), 0) - symbol.name.begin();
        return data.entry_names.emplace_back(reinterpret_cast<const char*>(symbol.name.data()), length).c_str();
    }
    const uint32_t offset = load_u32(symbol.name.data() + 4, byte_order::big);
    if (offset == 0)
        return "";
    if (backend.name_in_debug_section && backend.name_in_debug_section(symbol))
        return debug_name(file, data, offset);
    const char* name = coff_string_at(file, offset);
    if (!name && !data.strings)
        failed = true;
    return name ? name : "";
}

void link_aux(const ruk_coff_backend& backend, const coff_private_data& data, std::span<coff_entry> table,
              const coff_entry& symbol, int aux_index, coff_entry& aux)
{
    if (backend.link_aux_entry && backend.link_aux_entry(table, symbol, aux_index, aux))
        return;
    const uint8_t storage_class = symbol.symbol.storage_class;
    if (storage_class == C_FILE || (storage_class == C_STAT && symbol.symbol.type == 0))
        return;
    auto in_table = [&](int32_t index) { return index > 0 && static_cast<uint32_t>(index) < table.size(); };
    if (is_function_type(data, symbol.symbol.type) || storage_class == C_STRTAG || storage_class == C_UNTAG ||
        storage_class == C_ENTAG || storage_class == C_BLOCK || storage_class == C_FCN) {
        if (in_table(aux.aux.end_index))
            aux.fix_end = true;
    } else if (in_table(aux.aux.tag_index)) {
        aux.fix_tag = true;
    }
}

} // namespace

const ruk_coff_backend& coff_backend(const ruk_file* file)
{
    return *file->target->coff_backend;
}

coff_private_data* coff_data(const ruk_file* file)
{
    return dynamic_cast<coff_private_data*>(file->format_data.get());
}

coff_symbol* coff_symbol_view(const ruk_symbol* symbol)
{
    if (!symbol || !symbol->owner)
        return nullptr;
    const ruk_flavour flavour = symbol->owner->flavour();
    if ((flavour != ruk_flavour::coff && flavour != ruk_flavour::xcoff) || !coff_data(symbol->owner))
        return nullptr;
    return static_cast<coff_symbol*>(const_cast<ruk_symbol*>(symbol));
}

const ruk_target* coff_object_check(ruk_file* file)
{
    const ruk_coff_backend& backend = coff_backend(file);
    std::vector<byte> bytes(backend.file_header_size);
    if (ruk_read(file, bytes) != static_cast<int64_t>(bytes.size())) {
        if (ruk_get_error() != ruk_error_type::system_call)
            ruk_set_error(ruk_error_type::wrong_format);
        return nullptr;
    }
    coff_file_header header;
    backend.read_file_header(bytes, header);
    if (!backend.check_file_header(header) || header.opt_header_size > backend.opt_header_size)
        return ruk_fail_null(ruk_error_type::wrong_format);

    coff_opt_header opt;
    const bool has_opt = header.opt_header_size != 0;
    if (has_opt) {
        std::vector<byte> opt_bytes(backend.opt_header_size);
        if (ruk_read(file, std::span(opt_bytes).first(header.opt_header_size)) != header.opt_header_size) {
            if (ruk_get_error() != ruk_error_type::system_call)
                ruk_set_error(ruk_error_type::wrong_format);
            return nullptr;
        }
        backend.read_opt_header(opt_bytes, opt);
    }

    uint32_t flags = file->flags;
    if (!(header.flags & COFF_F_RELFLG))
        flags |= FILE_HAS_RELOC;
    if (header.flags & COFF_F_EXEC)
        flags |= FILE_EXEC_P | FILE_D_PAGED;
    if (!(header.flags & COFF_F_LNNO))
        flags |= FILE_HAS_LINENO;
    if (!(header.flags & COFF_F_LSYMS))
        flags |= FILE_HAS_LOCALS;
    if (header.symbol_count)
        flags |= FILE_HAS_SYMS;
    file->flags = flags;
    file->symcount = header.symbol_count;
    file->start_address = has_opt ? opt.entry : 0;

    coff_private_data* data = backend.make_private_from_headers(file, header, has_opt ? &opt : nullptr);
    if (!data)
        return nullptr;
    data->recognized = true;

    const uint64_t headers_size = uint64_t(header.section_count) * backend.section_header_size;
    const auto headers = ruk_read_block(file, backend.file_header_size + header.opt_header_size, headers_size);
    if (!headers)
        return ruk_get_error() == ruk_error_type::file_truncated ? ruk_fail_null(ruk_error_type::wrong_format)
                                                                 : nullptr;
    if (!backend.set_arch_from_header(file, header))
        return nullptr;
    for (unsigned number = 1; number <= header.section_count; ++number) {
        coff_section_header section;
        backend.read_section_header(
            std::span(*headers).subspan((number - 1) * backend.section_header_size, backend.section_header_size),
            section);
        if (!section_of_header(file, section, number))
            return nullptr;
    }
    return file->target;
}

ruk_section* coff_section_by_number(const ruk_file* file, int number)
{
    if (number == -1 || number == -2)
        return ruk_absolute_section();
    if (number > 0)
        for (ruk_section* section : file->sections)
            if (section->target_index == number)
                return section;
    return ruk_undefined_section();
}

const std::vector<byte>* coff_read_string_table(ruk_file* file)
{
    coff_private_data* data = coff_data(file);
    if (data->strings)
        return &*data->strings;
    if (data->symbol_table_position == 0)
        return ruk_fail_null(ruk_error_type::no_symbols);
    const ruk_position position =
        data->symbol_table_position + ruk_position(data->entry_count) * coff_backend(file).symbol_entry_size;
    std::array<byte, 4> size_bytes{};
    uint32_t size = 4;
    if (ruk_holds_block(file, position, 4)) {
        if (!ruk_read_at(file, position, size_bytes))
            return nullptr;
        size = load_u32(size_bytes.data(), file->target->header_order());
    }
    if (size < 4) {
        ruk_file_error(file, "bad string table size %u", size);
        return ruk_fail_null(ruk_error_type::bad_value);
    }
    std::optional<std::vector<byte>> block = size > 4 ? ruk_read_block(file, position, size) : std::vector<byte>(4);
    if (!block)
        return nullptr;
    block->push_back(0); // so that the last name ends even when the file does not end it
    data->strings = std::move(block);
    return &*data->strings;
}

const char* coff_string_at(ruk_file* file, uint32_t offset)
{
    RUK_ASSERT(offset >= 4);
    const std::vector<byte>* strings = coff_read_string_table(file);
    if (!strings || offset < 4 || offset >= strings->size())
        return nullptr;
    return reinterpret_cast<const char*>(strings->data() + offset);
}

std::vector<coff_entry>* coff_load_symbol_entries(ruk_file* file)
{
    coff_private_data* data = coff_data(file);
    if (data->entries_loaded)
        return &data->entries;
    const ruk_coff_backend& backend = coff_backend(file);
    data->entry_names.clear(); // of a load that failed
    const uint64_t size = uint64_t(data->entry_count) * backend.symbol_entry_size;
    if (size) {
        auto raw = ruk_read_block(file, data->symbol_table_position, size);
        if (!raw)
            return nullptr;
        data->raw_symbols = std::move(*raw);
    }
    std::vector<coff_entry> table(data->entry_count);
    auto raw_entry = [&](uint32_t index) {
        return std::span<const byte>(data->raw_symbols).subspan(index * backend.symbol_entry_size,
                                                                backend.symbol_entry_size);
    };
    for (uint32_t index = 0; index < table.size();) {
        coff_entry& symbol = table[index];
        backend.read_symbol_entry(raw_entry(index), symbol.symbol);
        // An auxiliary count that runs past the table is cut to what is there.
        const uint32_t count = std::min<uint32_t>(symbol.symbol.aux_count, table.size() - index - 1);
        symbol.symbol.aux_count = count;
        for (uint32_t aux = 0; aux < count; ++aux) {
            coff_entry& entry = table[index + 1 + aux];
            entry.is_aux = true;
            backend.read_aux_entry(raw_entry(index + 1 + aux), symbol.symbol.type, symbol.symbol.storage_class, aux,
                                   count, entry.aux);
            link_aux(backend, *data, table, symbol, aux, entry);
        }
        index += 1 + count;
    }
    data->raw_symbols.clear();
    data->raw_symbols.shrink_to_fit();

    for (uint32_t index = 0; index < table.size(); index += 1 + table[index].symbol.aux_count) {
        coff_entry& entry = table[index];
        bool failed = false;
        if (entry.symbol.storage_class == C_FILE && entry.symbol.aux_count > 0)
            entry.name = file_entry_name(file, *data, table[index + 1]);
        else
            entry.name = entry_name(file, backend, *data, entry, failed);
        if (failed)
            return nullptr;
    }
    data->entries = std::move(table);
    data->entries_loaded = true;
    return &data->entries;
}

void coff_free_symbol_buffers(ruk_file* file)
{
    coff_private_data* data = coff_data(file);
    if (!data || !data->entries_loaded || data->keep_raw_symbols || data->symbols_read)
        return;
    data->entries = {};
    data->entry_names = {};
    data->entries_loaded = false;
}

std::optional<ruk_symbol_table> coff_canonicalize_symtab(ruk_file* file)
{
    if (!coff_backend(file).read_symbol_table(file))
        return std::nullopt;
    ruk_symbol_table table;
    for (coff_symbol& symbol : coff_data(file)->symbols)
        table.push_back(&symbol);
    return table;
}

ruk_symbol* coff_make_empty_symbol(ruk_file* file)
{
    coff_symbol* symbol = file->memory.make<coff_symbol>();
    symbol->owner = file;
    return symbol;
}

// The caller fills in the entries, of which a debugging symbol may need as many as ten.
ruk_symbol* coff_make_debug_symbol(ruk_file* file, std::span<const byte>)
{
    coff_symbol* symbol = file->memory.make<coff_symbol>();
    symbol->native = file->memory.make_array<coff_entry>(10).data();
    symbol->owner = file;
    symbol->flags = SYM_DEBUGGING;
    symbol->section = ruk_absolute_section();
    return symbol;
}

ruk_symbol_info_record coff_get_symbol_info(const ruk_symbol* symbol)
{
    ruk_symbol_info_record info = ruk_symbol_info(symbol);
    if (const coff_symbol* coff = coff_symbol_view(symbol); coff && coff->native && coff->native->fix_value)
        info.value = coff->native->symbol.value;
    return info;
}

ruk_line_number* coff_get_lineno(ruk_file*, const ruk_symbol* symbol)
{
    const coff_symbol* coff = coff_symbol_view(symbol);
    return coff ? coff->lineno : nullptr;
}

ruk_line_result coff_find_inliner_info(ruk_file* file)
{
    coff_private_data* data = coff_data(file);
    return data ? ruk_dwarf2_find_inliner_info(file, data->dwarf_lines) : std::nullopt;
}

std::optional<std::vector<coff_internal_reloc>> coff_read_internal_relocs(ruk_file* file, ruk_section* section,
                                                                         bool cache)
{
    auto* cached = dynamic_cast<coff_section_data*>(section->used_by_format.get());
    if (cached && cached->relocs_cached)
        return cached->relocs;
    std::vector<coff_internal_reloc> relocs;
    if (section->reloc_count) {
        const ruk_coff_backend& backend = coff_backend(file);
        const auto raw =
            ruk_read_block(file, section->rel_filepos, uint64_t(section->reloc_count) * backend.reloc_entry_size);
        if (!raw)
            return std::nullopt;
        relocs.resize(section->reloc_count);
        for (uint32_t i = 0; i < section->reloc_count; ++i)
            backend.read_reloc_entry(std::span(*raw).subspan(i * backend.reloc_entry_size, backend.reloc_entry_size),
                                     relocs[i]);
    }
    if (cache) {
        if (!cached) {
            section->used_by_format = std::make_unique<coff_section_data>();
            cached = static_cast<coff_section_data*>(section->used_by_format.get());
        }
        cached->relocs = relocs;
        cached->relocs_cached = true;
    }
    return relocs;
}

} // namespace kiv
