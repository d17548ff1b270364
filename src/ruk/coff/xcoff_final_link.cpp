// Writing a linked XCOFF file: the file positions (with ".pad" sections for file alignment), the TOC anchor, every
// input's kept symbols, line numbers and relocated csects, the linker's own symbols with their loader symbols, glue
// code, TOC entries and function descriptors, the sorted relocations, and the contents of the linker's sections.
// The headers are written when the output is closed.
#include "ruk/coff/xcoff_link.h"

#include "ruk/report.h"

#include <algorithm>
#include <unordered_set>

namespace kiv {

bool coff_compute_section_file_positions(ruk_file* file);

namespace {

constexpr uint32_t glue_code[9] = {0x81820000, 0x90410014, 0x800c0000, 0x804c0004, 0x7c0903a6,
                                   0x4e800420, 0x00000000, 0x000c8000, 0x00000000};

int output_number(const ruk_section* section)
{
    if (!section || section == ruk_undefined_section())
        return 0;
    if (section == ruk_absolute_section())
        return -1;
    const ruk_section* out = section->output_section ? section->output_section : section;
    return out == ruk_absolute_section() ? -1 : out->target_index;
}

bool is_toc_csect(const ruk_section* section)
{
    const std::string_view name = section->name;
    return name == ".tc" || name == ".td" || name == ".tc0";
}

// The relocations that an output section gets, and the entries whose output index some of them still wait for.
struct xcoff_section_output {
    std::vector<coff_internal_reloc> relocs;
    std::vector<xcoff_link_entry*> pending;
    std::vector<std::pair<xcoff_link_entry*, size_t>> toc_pending; // wait for the entry's TOC symbol
};

class xcoff_final_link_context {
public:
    xcoff_final_link_context(ruk_file* output, ruk_link_info& link)
        : output(output), link(link), table(*xcoff_link_table_of(link)), out(*xcoff_data(output)),
          backend(coff_backend(output))
    {}

    bool run();

private:
    bool lay_out();
    bool place_sections();
    void insert_pads();
    bool xcoff_find_toc_anchor();
    bool xcoff_output_input_file(ruk_file* input);
    bool write_input_symbols(ruk_file* input, std::vector<coff_entry>& entries, std::vector<int32_t>& indexes,
                             uint32_t first_index, uint32_t end_index);
    bool rewrite_aux(ruk_file* input, const std::vector<coff_entry>& entries, const std::vector<int32_t>& indexes,
                     uint32_t i, uint32_t k, uint32_t end_index, coff_internal_aux& aux);
    bool copy_line_numbers(ruk_file* input, uint32_t index, uint32_t output_index, coff_internal_aux& aux);
    bool relocate_input_section(ruk_file* input, ruk_section* csect, const std::vector<int32_t>& indexes);
    bool name_reloc_symbol(ruk_file* input, ruk_section* csect, const std::vector<int32_t>& indexes,
                           coff_internal_reloc& reloc, xcoff_link_entry*& pending);
    bool xcoff_reloc_link_order(ruk_section* section, const ruk_link_order& order);
    bool xcoff_write_global_symbol(xcoff_link_entry* entry);
    void complete_loader_symbol(xcoff_link_entry* entry);
    void write_glue(const xcoff_link_entry* entry);
    bool write_own_toc_entry(xcoff_link_entry* entry);
    bool write_descriptor(xcoff_link_entry* entry);
    bool write_entry_symbol(xcoff_link_entry* entry);
    void fill_loader_symbol(xcoff_link_entry* entry, const ruk_file* source);
    void fill_input_loader_symbol(xcoff_link_entry* entry, const coff_internal_symbol& symbol,
                                  const coff_internal_aux& csect_aux, ruk_section* csect);
    bool write_relocations();
    bool write_linker_sections();
    bool xcoff_emit_loader_reloc(ruk_file* reference, ruk_section* out_section, const coff_internal_reloc& reloc,
                                 ruk_section* symbol_section, const xcoff_link_entry* entry);
    void put_symbol_name(coff_internal_symbol& symbol, std::string_view name);
    bool write_entries(std::span<const byte> bytes);
    bool write_csect_symbol(std::string_view name, ruk_vma value, int section_number, uint8_t symbol_type,
                            uint8_t mapping_class, uint32_t length);
    void append_symbol(std::vector<byte>& buffer, const coff_internal_symbol& symbol);
    void append_csect_aux(std::vector<byte>& buffer, const coff_internal_symbol& symbol, const coff_internal_aux& aux);
    xcoff_section_output& output_of(ruk_section* out_section) { return sections[out_section->target_index]; }
    void add_reloc(ruk_section* out_section, const coff_internal_reloc& reloc, xcoff_link_entry* pending);
    ruk_section* section_numbered(int number) const;

    ruk_file* output;
    ruk_link_info& link;
    xcoff_link_table& table;
    xcoff_private_data& out;
    const ruk_coff_backend& backend;
    ruk_string_table strings;
    std::vector<xcoff_section_output> sections; // by target index
    int32_t last_file_index = -1;
    coff_internal_symbol last_file{};
    ruk_file* last_file_input = nullptr;
    int32_t toc_anchor_index = -1;
    size_t loader_symbols = 0;      // offset of the loader symbol table in the ".loader" contents
    size_t loader_reloc_cursor = 0; // of the next loader relocation
    ruk_position line_area_position = 0;
    ruk_position symbol_table_position = 0;
    uint32_t symbol_count = 0;
    // Include symbols of the input being written, whose values are line-number positions: the input position and
    // the place of the output entry in the buffer.
    std::vector<std::pair<uint32_t, size_t>> pending_includes;
    std::vector<byte>* symbol_buffer = nullptr;
    std::unordered_set<const ruk_file*> begun;
};

ruk_section* xcoff_final_link_context::section_numbered(int number) const
{
    for (ruk_section* section : output->sections)
        if (section->target_index == number)
            return section;
    return nullptr;
}

// Loaded sections with contents are padded to the file alignment in turns: the first gets a ".pad" in front of it,
// the next none, the one after that one again, and so on; a ".pad" that is already there starts the count anew.
void xcoff_final_link_context::insert_pads()
{
    const std::vector<ruk_section*> order(output->sections.begin(), output->sections.end());
    bool pad_next = true;
    for (ruk_section* section : order) {
        if (std::string_view(section->name) == ".pad") {
            pad_next = false;
            continue;
        }
        if (!section->has(ruk_section::HAS_CONTENTS | ruk_section::LOAD))
            continue;
        if (!pad_next) {
            pad_next = true;
            continue;
        }
        pad_next = false;
        ruk_section* pad = ruk_make_section_anyway_with_flags(output, ".pad", ruk_section::HAS_CONTENTS);
        if (!pad)
            continue;
        pad->alignment_power = 0;
        pad->size = 0;
        pad->output_section = pad;
        output->sections.move_before(pad, section);
    }
}

bool xcoff_final_link_context::place_sections()
{
    if (output->output_has_begun) {
        if (table.file_alignment)
            RUK_ABORT();
    } else if (table.file_alignment) {
        insert_pads();
        int number = 1;
        for (ruk_section* section : output->sections)
            section->target_index = number++;
        uint64_t offset = backend.file_header_size + 72;
        for (const ruk_section* section : output->sections) {
            const bool overflows =
                xcoff_reloc_count_overflow(section->reloc_count) || xcoff_line_count_overflow(section->lineno_count);
            offset += backend.section_header_size * (overflows ? 2 : 1);
        }
        for (ruk_section* section : output->sections) {
            const uint64_t align = uint64_t(1) << std::min(section->alignment_power, 31u);
            if (std::string_view(section->name) == ".pad") {
                RUK_ASSERT(section->size == 0);
                const uint64_t pad = (table.file_alignment - offset % table.file_alignment) % table.file_alignment;
                section->size = static_cast<uint32_t>(pad);
                section->flags |= ruk_section::HAS_CONTENTS;
                offset += pad;
            } else if (section->flags & ruk_section::HAS_CONTENTS) {
                offset += (section->size + align - 1) / align * align;
            }
        }
    }
    return output->output_has_begun || coff_compute_section_file_positions(output);
}

// Counts the relocations of each output section, places the contents, and gives relocations and line numbers
// their areas in front of the symbol table.
bool xcoff_final_link_context::lay_out()
{
    for (ruk_section* section : output->sections) {
        section->reloc_count = 0;
        for (const ruk_link_order* order = section->map_head; order; order = order->next) {
            if (order->type == ruk_link_order::kind::indirect) {
                order->section->linker_mark = true;
                section->reloc_count += order->section->reloc_count;
            } else if (order->is_reloc()) {
                ++section->reloc_count;
            }
        }
    }
    if (!place_sections())
        return false;
    sections.assign(output->section_count() + 2, {});

    uint64_t position = out.reloc_base;
    for (ruk_section* section : output->sections) {
        if (section->reloc_count) {
            section->flags |= ruk_section::RELOC;
            section->rel_filepos = link.strip == ruk_strip_mode::all ? 0 : position;
            if (link.strip != ruk_strip_mode::all)
                position += uint64_t(section->reloc_count) * backend.reloc_entry_size;
        } else {
            section->rel_filepos = 0;
        }
    }
    line_area_position = position;
    for (ruk_section* section : output->sections) {
        section->line_filepos = section->lineno_count ? position : 0;
        position += uint64_t(section->lineno_count) * backend.line_entry_size;
        section->reloc_count = section->lineno_count = 0;
    }
    symbol_table_position = position;

    return true;
}

bool xcoff_final_link_context::run()
{
    if (link.make_shared)
        output->flags |= FILE_DYNAMIC;
    std::vector<byte>* loader = table.loader_section ? &table.loader_section->contents : nullptr;
    if (loader) {
        loader_symbols = table.loader_header.symbol_offset;
        loader_reloc_cursor = loader_symbols + table.loader_header.symbol_count * xcoff_loader_symbol_size;
    }

    if (!lay_out())
        return false;
    if (!xcoff_find_toc_anchor())
        return false;
    for (ruk_section* section : output->sections) {
        for (const ruk_link_order* order = section->map_head; order; order = order->next) {
            bool done = true;
            if (order->type == ruk_link_order::kind::indirect && order->section->owner &&
                order->section->owner->target == output->target) {
                ruk_file* input = order->section->owner;
                if (!begun.contains(input)) {
                    begun.insert(input);
                    if (!(input->flags & FILE_DYNAMIC) || link.link_static) {
                        done = xcoff_output_input_file(input);
                        xcoff_release_entries(link, input);
                    }
                }
            } else if (order->type == ruk_link_order::kind::section_reloc) {
                RUK_ABORT();
            } else if (order->type == ruk_link_order::kind::symbol_reloc) {
                done = xcoff_reloc_link_order(section, *order);
            } else {
                done = ruk_default_link_order(output, link, section, *order);
            }
            if (!done)
                return false;
        }
    }
    if (last_file_index >= 0) {
        // The last file has no successor.
        last_file.value = 0xffffffff;
        std::vector<byte> bytes(backend.symbol_entry_size);
        backend.write_symbol_entry(last_file, bytes);
        if (!ruk_seek(output, symbol_table_position + ruk_position(last_file_index) * backend.symbol_entry_size) ||
            !ruk_write_all(output, bytes))
            return false;
    }

    bool written = true;
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& entry) {
        written = xcoff_write_global_symbol(xcoff_entry(&entry));
        return written;
    });
    if (!written || !write_relocations())
        return false;
    if (loader) {
        RUK_ASSERT(loader_reloc_cursor == table.loader_header.import_offset);
        ruk_section* section = table.loader_section;
        if (section->output_section &&
            !ruk_set_section_contents(output, section->output_section, *loader, section->output_offset))
            return false;
    }
    if (!write_linker_sections())
        return false;

    // The string table, behind the symbols.
    std::vector<byte> size(4);
    store_u32(size.data(), byte_order::big, strings.size() + 4);
    if (!ruk_seek(output, symbol_table_position + ruk_position(symbol_count) * backend.symbol_entry_size) ||
        !ruk_write_all(output, size) || !strings.emit(output))
        return false;
    if (ruk_section* debug = table.debug_section; debug && debug->output_section && debug->size) {
        RUK_ASSERT(debug->output_section->size - debug->output_offset >= table.debug_strings.size());
        if (!ruk_set_section_contents(output, debug->output_section, table.debug_strings.contents(byte_order::big),
                                      debug->output_offset))
            return false;
    }
    out.entry_count = symbol_count;
    out.symbol_table_position = symbol_count ? symbol_table_position : 0;
    out.linked_symbols = true;
    output->symcount = 0;
    output->outsymbols.clear();
    return true;
}

bool xcoff_final_link_context::write_linker_sections()
{
    for (ruk_section* section : {table.linkage_section, table.toc_section, table.descriptor_section}) {
        if (!section || section->size == 0 || !section->output_section)
            continue;
        section->contents.resize(section->size);
        if (!ruk_set_section_contents(output, section->output_section, section->contents, section->output_offset))
            return false;
    }
    return true;
}

void xcoff_final_link_context::put_symbol_name(coff_internal_symbol& symbol, std::string_view name)
{
    symbol.name = {};
    if (name.size() <= 8) {
        std::copy(name.begin(), name.end(), symbol.name.begin());
        return;
    }
    store_u32(symbol.name.data() + 4, byte_order::big, strings.add(name, true) + 4);
}

void xcoff_final_link_context::append_symbol(std::vector<byte>& buffer, const coff_internal_symbol& symbol)
{
    const size_t at = buffer.size();
    buffer.resize(at + backend.symbol_entry_size);
    backend.write_symbol_entry(symbol, std::span(buffer).subspan(at));
}

void xcoff_final_link_context::append_csect_aux(std::vector<byte>& buffer, const coff_internal_symbol& symbol,
                                                const coff_internal_aux& aux)
{
    const size_t at = buffer.size();
    buffer.resize(at + backend.aux_entry_size);
    backend.write_aux_entry(aux, symbol.type, symbol.storage_class, 0, 1, std::span(buffer).subspan(at));
}

// Entries go at the end of the symbol table.
bool xcoff_final_link_context::write_entries(std::span<const byte> bytes)
{
    if (!ruk_seek(output, symbol_table_position + ruk_position(symbol_count) * backend.symbol_entry_size) ||
        !ruk_write_all(output, bytes))
        return false;
    symbol_count += static_cast<uint32_t>(bytes.size() / backend.symbol_entry_size);
    return true;
}

bool xcoff_final_link_context::xcoff_find_toc_anchor()
{
    ruk_vma start = 0xffffffff, end = 0;
    ruk_section* start_section = nullptr;
    std::vector<ruk_section*> tocs;
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        for (ruk_section* section : input->sections)
            if (section->gc_mark && is_toc_csect(section) && section->output_section) {
                tocs.push_back(section);
                const ruk_vma address = xcoff_output_address(section);
                if (address < start) {
                    start = address;
                    start_section = section;
                }
                end = std::max<ruk_vma>(end, address + section->size);
            }
    if (tocs.empty()) {
        out.toc = 0xffffffff;
        return true;
    }
    ruk_vma anchor = start;
    ruk_section* anchor_section = start_section;
    if (end - start > 0x7fff) {
        ruk_vma best = end;
        ruk_section* best_section = nullptr;
        for (ruk_section* section : tocs) {
            const ruk_vma address = xcoff_output_address(section);
            if (address < best && uint64_t(address) + 0x8000 >= end) {
                best = address;
                best_section = section;
            }
        }
        if (uint64_t(start) + 0x8000 < best) {
            ruk_error_handler("TOC overflow: 0x%lx > 0x10000; try -mminimal-toc when compiling",
                              static_cast<unsigned long>(end - start));
            return ruk_fail(ruk_error_type::file_too_big);
        }
        anchor = best;
        anchor_section = best_section ? best_section : start_section;
    }
    out.toc = anchor;
    out.toc_section = output_number(anchor_section);
    // A stripped output keeps no symbol at all; no relocation is written that could name the anchor.
    if (link.strip == ruk_strip_mode::all)
        return true;
    toc_anchor_index = static_cast<int32_t>(symbol_count);
    return write_csect_symbol("TOC", anchor, out.toc_section, XTY_SD, XMC_TC0, 0);
}

// A csect symbol of the linker's own, with its csect entry, at the end of the symbol table.
bool xcoff_final_link_context::write_csect_symbol(std::string_view name, ruk_vma value, int section_number,
                                                  uint8_t symbol_type, uint8_t mapping_class, uint32_t length)
{
    coff_internal_symbol symbol;
    put_symbol_name(symbol, name);
    symbol.value = value;
    symbol.section_number = static_cast<int16_t>(section_number);
    symbol.storage_class = C_HIDEXT;
    symbol.aux_count = 1;
    coff_internal_aux aux;
    aux.symbol_type = symbol_type;
    aux.mapping_class = mapping_class;
    aux.csect_length = length;
    std::vector<byte> buffer;
    append_symbol(buffer, symbol);
    append_csect_aux(buffer, symbol, aux);
    return write_entries(buffer);
}

// The import, export and entry bits of an entry's loader symbol.
uint8_t loader_symbol_flags(const xcoff_link_entry& entry)
{
    const bool shared = entry.flags & XLF_DEFINED_SHARED, regular = entry.flags & XLF_DEFINED;
    uint8_t flags = 0;
    if ((shared && !regular) || (entry.flags & XLF_IMPORTED))
        flags |= 0x40;
    if ((shared && regular) || (entry.flags & XLF_EXPORTED))
        flags |= 0x10;
    if (entry.flags & XLF_ENTRY)
        flags |= 0x20;
    return flags;
}

uint32_t import_file_of(const ruk_file* source)
{
    const xcoff_private_data* data = source ? xcoff_data(source) : nullptr;
    return data ? data->import_file_id : 0;
}

// Writes the entry's loader symbol into its slot of the ".loader" contents; an import names the import file of
// SOURCE, the file that defines or refers to it, unless it was given one.
void xcoff_final_link_context::fill_loader_symbol(xcoff_link_entry* entry, const ruk_file* source)
{
    xcoff_loader_symbol& symbol = *entry->loader_symbol;
    RUK_ASSERT(entry->loader_index >= 3);
    if (symbol.import_index == 0xffffffff)
        symbol.import_index = 0;
    else if (symbol.import_index == 0 && (symbol.type & 0x40))
        symbol.import_index = import_file_of(source);
    symbol.parameter_check = 0;
    const size_t at = loader_symbols + size_t(entry->loader_index - 3) * xcoff_loader_symbol_size;
    std::vector<byte>& contents = table.loader_section->contents;
    if (at + xcoff_loader_symbol_size <= contents.size())
        xcoff_write_loader_symbol(symbol, std::span(contents).subspan(at, xcoff_loader_symbol_size));
    if ((entry->flags & XLF_ENTRY) && entry->is_defined())
        out.entry_section = output_number(entry->section);
    entry->loader_symbol = nullptr;
}

// The loader symbol of an external symbol whose final definition this input holds.
void xcoff_final_link_context::fill_input_loader_symbol(xcoff_link_entry* entry, const coff_internal_symbol& symbol,
                                                        const coff_internal_aux& csect_aux, ruk_section* csect)
{
    xcoff_loader_symbol& loader = *entry->loader_symbol;
    if (symbol.section_number > 0 && csect) {
        loader.section_number = static_cast<int16_t>(output_number(csect));
        loader.value = symbol.value + xcoff_output_address(csect) - csect->vma;
    } else {
        loader.section_number = symbol.section_number;
        loader.value = symbol.value;
    }
    // "__rtinit" is a plain csect to the run-time linker, as the linker's own path writes it.
    if (entry->flags & XLF_RUNTIME_INIT)
        loader.type = XTY_SD;
    else
        loader.type = static_cast<uint8_t>((csect_aux.symbol_type & 7) | loader_symbol_flags(*entry) |
                                           (symbol.storage_class == C_WEAKEXT ? 0x08 : 0));
    loader.mapping_class = csect_aux.mapping_class;
    fill_loader_symbol(entry, entry->is_defined() && entry->section ? entry->section->owner : entry->referrer);
}

bool xcoff_final_link_context::xcoff_output_input_file(ruk_file* input)
{
    std::vector<coff_entry>* loaded = coff_load_symbol_entries(input);
    if (!loaded)
        return false;
    const xcoff_entries_kept kept(input);
    std::vector<coff_entry>& entries = *loaded;
    xcoff_private_data& data = *xcoff_data(input);
    const uint32_t count = static_cast<uint32_t>(entries.size());
    data.csects.resize(count);
    data.link_entries.resize(count);
    data.debug_indexes.resize(count, -2);
    data.line_counts.resize(count);
    std::vector<int32_t> indexes(count, -1);
    const uint32_t first_index = symbol_count;
    uint32_t next = first_index;

    for (uint32_t i = 0; i < count; i += 1 + entries[i].symbol.aux_count) {
        const coff_internal_symbol& symbol = entries[i].symbol;
        const uint8_t storage_class = symbol.storage_class;
        const coff_internal_aux* csect_aux = xcoff_csect_aux(entries, i);
        xcoff_link_entry* hash = data.link_entries[i];
        ruk_section* csect = data.csects[i];
        const bool external = xcoff_is_external_class(storage_class);
        if (external && hash && hash->loader_symbol && csect_aux && xcoff_final_definition_p(input, hash, csect))
            fill_input_loader_symbol(hash, symbol, *csect_aux, csect);
        if (data.debug_indexes[i] == -2)
            continue;
        indexes[i] = static_cast<int32_t>(next);
        if (external) {
            RUK_ASSERT(hash != nullptr);
            if (hash)
                hash->output_index = static_cast<int32_t>(next);
        } else if (storage_class == C_HIDEXT && csect_aux && csect_aux->mapping_class == XMC_TC && hash) {
            RUK_ASSERT(!(hash->flags & XLF_OWN_TOC_ENTRY) && hash->toc_section);
            hash->toc_offset = static_cast<int32_t>(next);
        }
        next += 1 + symbol.aux_count;
    }
    if (!write_input_symbols(input, entries, indexes, first_index, next))
        return false;

    for (ruk_section* section : input->sections) {
        if (!section->linker_mark || !(section->flags & ruk_section::HAS_CONTENTS) || section->size == 0 ||
            (section->flags & ruk_section::IN_MEMORY) || !section->output_section)
            continue;
        if (!relocate_input_section(input, section, indexes))
            return false;
    }
    return true;
}

bool xcoff_final_link_context::copy_line_numbers(ruk_file* input, uint32_t index, uint32_t output_index,
                                                 coff_internal_aux& aux)
{
    xcoff_private_data& data = *xcoff_data(input);
    const uint32_t count = data.line_counts[index];
    ruk_section* csect = data.csects[index];
    const xcoff_csect_data* record = xcoff_csect_of(csect);
    if (count == 0 || !record || !record->enclosing || !csect->output_section) {
        aux.line_pointer = 0;
        return true;
    }
    ruk_section* enclosing = record->enclosing;
    const unsigned size = backend.line_entry_size;
    if (aux.line_pointer < enclosing->line_filepos)
        return ruk_fail(ruk_error_type::bad_value);
    auto raw = ruk_read_block(input, aux.line_pointer, uint64_t(count) * size);
    if (!raw)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        coff_internal_line line;
        const auto bytes = std::span(*raw).subspan(k * size, size);
        backend.read_line_entry(bytes, line);
        if (k == 0)
            line.address = output_index;
        else
            line.address += xcoff_output_address(csect) - csect->vma;
        backend.write_line_entry(line, bytes);
    }
    ruk_section* out_section = csect->output_section;
    const ruk_position at = out_section->line_filepos + ruk_position(out_section->lineno_count) * size;
    if (!ruk_seek(output, at) || !ruk_write_all(output, *raw))
        return false;
    out_section->lineno_count += count;
    // Include symbols that point into the lines just copied follow them.
    const uint64_t range_end = uint64_t(aux.line_pointer) + uint64_t(count) * size;
    for (auto [value, place] : pending_includes) {
        if (value < aux.line_pointer || value >= range_end)
            continue;
        const auto bytes = std::span(*symbol_buffer).subspan(place, backend.symbol_entry_size);
        coff_internal_symbol include;
        backend.read_symbol_entry(bytes, include);
        include.value = static_cast<uint32_t>(value - aux.line_pointer + at);
        backend.write_symbol_entry(include, bytes);
    }
    aux.line_pointer = static_cast<uint32_t>(at);
    return true;
}

// Entry K of input symbol I in the output: names move to the output's string table, and the indexes of other
// symbols become their output indexes (0 for one that is not written).
bool xcoff_final_link_context::rewrite_aux(ruk_file* input, const std::vector<coff_entry>& entries,
                                           const std::vector<int32_t>& indexes, uint32_t i, uint32_t k,
                                           uint32_t end_index, coff_internal_aux& aux)
{
    const coff_internal_symbol& symbol = entries[i].symbol;
    const uint8_t storage_class = symbol.storage_class;
    const uint32_t count = static_cast<uint32_t>(entries.size());
    auto output_index = [&](uint32_t index) {
        return index < count && indexes[index] >= 0 ? static_cast<uint32_t>(indexes[index]) : 0;
    };
    if (storage_class == C_FILE) {
        if (load_u32(aux.file_name.data(), byte_order::big) == 0 &&
            load_u32(aux.file_name.data() + 4, byte_order::big) >= 4) {
            const char* long_name = coff_string_at(input, load_u32(aux.file_name.data() + 4, byte_order::big));
            store_u32(aux.file_name.data() + 4, byte_order::big, strings.add(long_name ? long_name : "", true) + 4);
        }
        return true;
    }
    const bool csect_symbol = xcoff_is_csect_class(storage_class);
    if (csect_symbol && k == symbol.aux_count) {
        aux.parameter_hash = 0;
        aux.section_hash_index = 0;
        aux.stab = 0;
        aux.section_stab = 0;
        if ((aux.symbol_type & 7) == XTY_LD)
            aux.csect_length = output_index(aux.csect_length);
        return true;
    }
    if (storage_class == C_STAT && symbol.type == 0)
        return true;
    const bool function = xcoff_is_function_type(symbol.type);
    if ((function || storage_class == C_STRTAG || storage_class == C_UNTAG || storage_class == C_ENTAG ||
         storage_class == C_BLOCK || storage_class == C_FCN) &&
        aux.end_index > 0 && uint32_t(aux.end_index) < count) {
        // The end is the next symbol that is written, or what follows this input's symbols.
        uint32_t j = static_cast<uint32_t>(aux.end_index);
        while (j < count && indexes[j] < 0)
            j += 1 + (entries[j].is_aux ? 0 : entries[j].symbol.aux_count);
        aux.end_index = static_cast<int32_t>(j < count ? uint32_t(indexes[j]) : end_index);
    }
    if (aux.tag_index > 0 && uint32_t(aux.tag_index) < count)
        aux.tag_index = static_cast<int32_t>(output_index(static_cast<uint32_t>(aux.tag_index)));
    if (k == 1 && function && csect_symbol && symbol.aux_count > 1 && aux.line_pointer != 0)
        return copy_line_numbers(input, i, static_cast<uint32_t>(indexes[i]), aux);
    return true;
}

bool xcoff_final_link_context::write_input_symbols(ruk_file* input, std::vector<coff_entry>& entries,
                                                   std::vector<int32_t>& indexes, uint32_t first_index,
                                                   uint32_t end_index)
{
    xcoff_private_data& data = *xcoff_data(input);
    const uint32_t count = static_cast<uint32_t>(entries.size());
    std::vector<byte> buffer;
    symbol_buffer = &buffer;
    pending_includes.clear();
    const unsigned entry_size = backend.symbol_entry_size;
    auto rewrite_in_buffer = [&](int32_t index, const coff_internal_symbol& symbol) {
        backend.write_symbol_entry(symbol, std::span(buffer).subspan((index - first_index) * entry_size, entry_size));
    };
    for (uint32_t i = 0; i < count; i += 1 + entries[i].symbol.aux_count) {
        if (indexes[i] < 0)
            continue;
        coff_internal_symbol symbol = entries[i].symbol;
        const uint8_t storage_class = symbol.storage_class;
        const std::string_view name = entries[i].name ? entries[i].name : "";
        if (load_u32(symbol.name.data(), byte_order::big) == 0 && load_u32(symbol.name.data() + 4, byte_order::big)) {
            if (data.debug_indexes[i] >= 0)
                store_u32(symbol.name.data() + 4, byte_order::big, static_cast<uint32_t>(data.debug_indexes[i]));
            else
                store_u32(symbol.name.data() + 4, byte_order::big, strings.add(name, true) + 4);
        }
        xcoff_link_entry* hash = data.link_entries[i];
        if (storage_class == C_EXT && hash && (hash->flags & XLF_RUNTIME_INIT))
            symbol.storage_class = C_HIDEXT;
        ruk_section* csect = data.csects[i];
        if (storage_class == C_FILE) {
            if (last_file_index >= 0 && last_file.value != uint32_t(indexes[i])) {
                last_file.value = static_cast<uint32_t>(indexes[i]);
                if (last_file_input == input) {
                    rewrite_in_buffer(last_file_index, last_file);
                } else {
                    std::vector<byte> bytes(entry_size);
                    backend.write_symbol_entry(last_file, bytes);
                    if (!ruk_seek(output, symbol_table_position + ruk_position(last_file_index) * entry_size) ||
                        !ruk_write_all(output, bytes))
                        return false;
                }
            }
            last_file_index = indexes[i];
            last_file_input = input;
        } else if (storage_class == C_BINCL || storage_class == C_EINCL) {
            pending_includes.emplace_back(symbol.value, buffer.size());
            symbol.value = static_cast<uint32_t>(line_area_position);
        } else if (storage_class == C_BSTAT) {
            symbol.value = symbol.value < count && indexes[symbol.value] >= 0 ? uint32_t(indexes[symbol.value]) : 0;
        } else if (storage_class != 140 && storage_class != 144 && symbol.section_number > 0 && csect) {
            symbol.section_number = static_cast<int16_t>(output_number(csect));
            symbol.value += xcoff_output_address(csect) - csect->vma;
        }
        if (storage_class == C_FILE)
            last_file = symbol;
        append_symbol(buffer, symbol);

        const uint32_t aux_count = symbol.aux_count;
        for (uint32_t k = 1; k <= aux_count && i + k < count; ++k) {
            coff_internal_aux aux = entries[i + k].aux;
            if (!rewrite_aux(input, entries, indexes, i, k, end_index, aux))
                return false;
            const size_t at = buffer.size();
            buffer.resize(at + backend.aux_entry_size);
            backend.write_aux_entry(aux, symbol.type, storage_class, static_cast<int>(k - 1),
                                    static_cast<int>(aux_count), std::span(buffer).subspan(at));
        }
    }
    // Until a later file says otherwise, this file's successor comes right after it.
    if (last_file_input == input && last_file_index >= 0) {
        last_file.value = end_index;
        rewrite_in_buffer(last_file_index, last_file);
    }
    symbol_buffer = nullptr;
    pending_includes.clear();
    if (!buffer.empty() && !write_entries(buffer))
        return false;
    RUK_ASSERT(symbol_count == end_index);
    return true;
}

void xcoff_final_link_context::add_reloc(ruk_section* out_section, const coff_internal_reloc& reloc,
                                         xcoff_link_entry* pending)
{
    xcoff_section_output& target = output_of(out_section);
    target.relocs.push_back(reloc);
    target.pending.push_back(pending);
    ++out_section->reloc_count;
}

// The output symbol that an input relocation names: a TOC entry's symbol for a TOC-relative one, a global symbol's
// (perhaps not written yet, PENDING), the input symbol's own, or the TOC anchor for an input's anchor.
bool xcoff_final_link_context::name_reloc_symbol(ruk_file* input, ruk_section* csect,
                                                 const std::vector<int32_t>& indexes, coff_internal_reloc& reloc,
                                                 xcoff_link_entry*& pending)
{
    const xcoff_private_data& data = *xcoff_data(input);
    const std::vector<coff_entry>& entries = *coff_load_symbol_entries(input);
    const uint32_t index = reloc.symbol_index;
    if (index == 0xffffffff || index >= entries.size() || link.strip == ruk_strip_mode::all)
        return true;
    xcoff_link_entry* hash = index < data.link_entries.size() ? data.link_entries[index] : nullptr;
    xcoff_section_output& target = output_of(csect->output_section);
    if (hash && hash->mapping_class != XMC_TD && xcoff_is_toc_relative(reloc.type)) {
        RUK_ASSERT(hash->toc_section && !(hash->flags & XLF_OWN_TOC_ENTRY));
        if (hash->toc_offset != -1)
            reloc.symbol_index = static_cast<uint32_t>(hash->toc_offset);
        else
            target.toc_pending.emplace_back(hash, target.relocs.size());
    } else if (hash) {
        if (hash->output_index >= 0) {
            reloc.symbol_index = static_cast<uint32_t>(hash->output_index);
        } else {
            pending = hash;
            hash->output_index = -2;
        }
    } else if (indexes[index] >= 0) {
        reloc.symbol_index = static_cast<uint32_t>(indexes[index]);
    } else {
        const coff_entry& symbol = entries[index];
        const coff_internal_aux* aux = xcoff_csect_aux(entries, index);
        if (symbol.symbol.storage_class == C_HIDEXT && aux && (aux->symbol_type & 7) == XTY_SD &&
            aux->mapping_class == XMC_TC0 && toc_anchor_index >= 0) {
            reloc.symbol_index = static_cast<uint32_t>(toc_anchor_index);
        } else {
            const uint32_t address = reloc.address - (xcoff_output_address(csect) - csect->vma);
            reloc.symbol_index = 0;
            if (symbol.symbol.storage_class != C_DWARF &&
                !link.link_callbacks->report_unattached_reloc(symbol.name ? symbol.name : "", {input, csect, address}))
                return false;
        }
    }
    return true;
}

// Copies one csect's contents to the output with its relocations applied, and gives the output its relocations
// and the loader those that the program needs at run time.
bool xcoff_final_link_context::relocate_input_section(ruk_file* input, ruk_section* csect,
                                                      const std::vector<int32_t>& indexes)
{
    const xcoff_private_data& data = *xcoff_data(input);
    std::vector<byte> contents(csect->size);
    if (!ruk_get_section_contents(input, csect, contents, 0))
        return false;
    ruk_section* out_section = csect->output_section;
    if ((csect->flags & ruk_section::RELOC) && csect->reloc_count) {
        const auto relocs = xcoff_read_csect_relocs(input, csect, false);
        if (!relocs || !xcoff_ppc_relocate_section(output, link, input, csect, contents, *relocs))
            return false;
        for (const coff_internal_reloc& input_form : *relocs) {
            coff_internal_reloc reloc = input_form;
            reloc.address += xcoff_output_address(csect) - csect->vma;
            xcoff_link_entry* pending = nullptr;
            if (!name_reloc_symbol(input, csect, indexes, reloc, pending))
                return false;
            const uint32_t index = input_form.symbol_index;
            xcoff_link_entry* hash = index < data.link_entries.size() ? data.link_entries[index] : nullptr;
            if (!(csect->flags & ruk_section::DEBUGGING) && xcoff_reloc_needs_loader_entry(table, input_form, hash)) {
                ruk_section* symbol_section = nullptr;
                if (index == 0xffffffff)
                    symbol_section = nullptr;
                else if (!hash)
                    symbol_section = index < data.csects.size() ? data.csects[index] : nullptr;
                else if (hash->is_defined() || hash->type == ruk_link_hash_type::common)
                    symbol_section = hash->section;
                if (!xcoff_emit_loader_reloc(input, out_section, reloc, symbol_section, hash))
                    return false;
            }
            add_reloc(out_section, reloc, pending);
        }
    }
    return ruk_set_section_contents(output, out_section, contents, csect->output_offset);
}

bool xcoff_final_link_context::xcoff_emit_loader_reloc(ruk_file* reference, ruk_section* out_section,
                                                       const coff_internal_reloc& reloc, ruk_section* symbol_section,
                                                       const xcoff_link_entry* entry)
{
    xcoff_loader_reloc loader;
    loader.address = reloc.address;
    if (symbol_section) {
        const ruk_section* holder = symbol_section->output_section ? symbol_section->output_section : symbol_section;
        const std::string_view name = holder->name;
        if (name == ".text")
            loader.symbol_index = 0;
        else if (name == ".data")
            loader.symbol_index = 1;
        else if (name == ".bss")
            loader.symbol_index = 2;
        else {
            ruk_error_handler("%s: loader reloc in unrecognized section `%s'", ruk_display_name(reference),
                              std::string(name));
            return ruk_fail(ruk_error_type::nonrepresentable_section);
        }
    } else if (entry) {
        if (entry->loader_index < 0) {
            ruk_error_handler("%s: `%s' in loader reloc but not loader sym", ruk_display_name(reference),
                              std::string(entry->string));
            return ruk_fail(ruk_error_type::bad_value);
        }
        loader.symbol_index = static_cast<uint32_t>(entry->loader_index);
    } else {
        loader.symbol_index = 0xffffffff;
    }
    loader.type = static_cast<uint16_t>(reloc.size << 8 | reloc.type);
    loader.section_number = static_cast<int16_t>(out_section->target_index);
    if (table.text_read_only && std::string_view(out_section->name) == ".text") {
        ruk_error_handler("%s: loader reloc in read-only section %s", ruk_display_name(reference),
                          ruk_display_name(out_section));
        return ruk_fail(ruk_error_type::invalid_operation);
    }
    std::vector<byte>& contents = table.loader_section->contents;
    if (loader_reloc_cursor + xcoff_loader_reloc_size > contents.size())
        return ruk_fail(ruk_error_type::bad_value);
    xcoff_write_loader_reloc(loader, std::span(contents).subspan(loader_reloc_cursor, xcoff_loader_reloc_size));
    loader_reloc_cursor += xcoff_loader_reloc_size;
    return true;
}

// A relocation that the link asks for by a symbol's name, with its addend stored in place.
bool xcoff_final_link_context::xcoff_reloc_link_order(ruk_section* section, const ruk_link_order& order)
{
    const ruk_link_reloc_request& request = *order.reloc;
    const ruk_reloc_howto* howto = ruk_reloc_type_lookup(output, request.code);
    if (!howto)
        return ruk_fail(ruk_error_type::bad_value);
    const std::string_view name = request.name ? request.name : "";
    xcoff_link_entry* entry =
        xcoff_entry(ruk_wrapped_link_hash_lookup(output, link, name, ruk_hash_mode::find, true));
    if (!entry)
        return link.link_callbacks->report_unattached_reloc(name, {});
    ruk_section* symbol_section = nullptr;
    ruk_vma value = 0;
    if (entry->is_defined()) {
        symbol_section = entry->section;
        value = entry->value;
    } else if (entry->type == ruk_link_hash_type::common) {
        symbol_section = entry->section;
    }
    const ruk_vma addend = request.addend + (symbol_section ? xcoff_output_address(symbol_section) + value : 0);
    if (addend) {
        std::vector<byte> field(ruk_get_reloc_size(*howto));
        switch (ruk_relocate_contents(*howto, output, addend, field)) {
        case ruk_reloc_status::ok: break;
        case ruk_reloc_status::overflow:
            if (!link.link_callbacks->report_reloc_overflow(nullptr, name, howto->name, addend, {}))
                return false;
            break;
        default: RUK_ABORT();
        }
        if (!ruk_set_section_contents(output, section, field, order.offset))
            return false;
    }
    coff_internal_reloc reloc;
    reloc.address = section->vma + order.offset;
    xcoff_link_entry* pending = nullptr;
    if (entry->output_index >= 0) {
        reloc.symbol_index = static_cast<uint32_t>(entry->output_index);
    } else {
        pending = entry;
        entry->output_index = -2;
    }
    reloc.type = static_cast<uint16_t>(howto->type);
    reloc.size =
        static_cast<uint8_t>((howto->bit_size - 1) | (howto->overflow == ruk_overflow_kind::is_signed ? 0x80 : 0));
    add_reloc(section, reloc, pending);
    return !table.loader_section || xcoff_emit_loader_reloc(output, section, reloc, symbol_section, entry);
}

// The loader symbol of an entry that no input's symbol filled in: an import, or a definition of the linker's.
void xcoff_final_link_context::complete_loader_symbol(xcoff_link_entry* entry)
{
    xcoff_loader_symbol& loader = *entry->loader_symbol;
    const ruk_file* source = nullptr;
    if (entry->is_undefined()) {
        loader.value = 0;
        loader.section_number = 0;
        loader.type = XTY_ER;
        source = entry->referrer;
    } else if (entry->is_defined()) {
        loader.value = xcoff_output_address(entry->section) + entry->value;
        loader.section_number = static_cast<int16_t>(output_number(entry->section));
        loader.type = XTY_SD;
        source = entry->section ? entry->section->owner : nullptr;
    } else if (entry->type == ruk_link_hash_type::common) {
        loader.value = xcoff_output_address(entry->section);
        loader.section_number = static_cast<int16_t>(output_number(entry->section));
        loader.type = XTY_CM;
        source = entry->section ? entry->section->owner : nullptr;
    } else {
        RUK_ABORT();
    }
    loader.type |= loader_symbol_flags(*entry);
    if (entry->flags & XLF_RUNTIME_INIT)
        loader.type = XTY_SD;
    loader.mapping_class = entry->mapping_class;
    if (loader.type & 0x40) {
        // An import is absolute code, or a system call of the kind it was imported as.
        if (entry->is_defined() && loader.value != 0)
            loader.mapping_class = XMC_XO;
        else if ((entry->flags & XLF_SYSCALL32) && (entry->flags & XLF_SYSCALL64))
            loader.mapping_class = XMC_SV3264;
        else if (entry->flags & XLF_SYSCALL32)
            loader.mapping_class = XMC_SV;
        else if (entry->flags & XLF_SYSCALL64)
            loader.mapping_class = XMC_SV64;
    }
    fill_loader_symbol(entry, source);
}

// Glue code loads the descriptor's address from its TOC entry.
void xcoff_final_link_context::write_glue(const xcoff_link_entry* entry)
{
    const xcoff_link_entry* descriptor = entry->descriptor;
    uint32_t toc_offset = xcoff_output_address(descriptor->toc_section) - out.toc;
    if (descriptor->flags & XLF_OWN_TOC_ENTRY)
        toc_offset += static_cast<uint32_t>(descriptor->toc_offset);
    std::vector<byte>& contents = table.linkage_section->contents;
    if (entry->value + xcoff_glue_code_size > contents.size())
        return;
    for (size_t word = 0; word < std::size(glue_code); ++word)
        store_u32(&contents[entry->value + 4 * word], byte_order::big,
                  word == 0 ? glue_code[0] | (toc_offset & 0xffff) : glue_code[word]);
}

// The TOC entry that the linker made for an entry: its relocation, its loader relocation and its csect symbol.
bool xcoff_final_link_context::write_own_toc_entry(xcoff_link_entry* entry)
{
    ruk_section* out_section = entry->toc_section->output_section;
    coff_internal_reloc reloc;
    reloc.address = xcoff_output_address(entry->toc_section) + static_cast<uint32_t>(entry->toc_offset);
    reloc.type = R_POS;
    reloc.size = 31;
    // The relocation names the entry's own symbol, written after it.
    add_reloc(out_section, reloc, entry);
    if (entry->output_index < 0)
        entry->output_index = -2;
    RUK_ASSERT(entry->loader_index >= 0);
    if (!xcoff_emit_loader_reloc(output, out_section, reloc, nullptr, entry))
        return false;
    return link.strip == ruk_strip_mode::all ||
           write_csect_symbol(entry->string, reloc.address, out_section->target_index, XTY_SD | 2 << 3, XMC_TC,
                              xcoff_toc_entry_size);
}

// A descriptor that the linker made: the code's address and the TOC anchor, each relocated.
bool xcoff_final_link_context::write_descriptor(xcoff_link_entry* entry)
{
    xcoff_link_entry* code = entry->descriptor;
    RUK_ASSERT(code && code->is_defined());
    if (!code || !code->is_defined())
        return ruk_fail(ruk_error_type::bad_value);
    ruk_section* out_section = entry->section->output_section;
    const ruk_vma address = xcoff_output_address(entry->section) + entry->value;
    // The code word names the code's own symbol, and the TOC word the TOC anchor.
    coff_internal_reloc code_reloc;
    code_reloc.address = address;
    code_reloc.type = R_POS;
    code_reloc.size = 31;
    if (code->output_index >= 0)
        code_reloc.symbol_index = static_cast<uint32_t>(code->output_index);
    add_reloc(out_section, code_reloc, code->output_index >= 0 ? nullptr : code);
    if (code->output_index < 0)
        code->output_index = -2;
    if (!xcoff_emit_loader_reloc(output, out_section, code_reloc, code->section, nullptr))
        return false;
    std::vector<byte>& contents = table.descriptor_section->contents;
    if (entry->value + xcoff_function_descriptor_size <= contents.size()) {
        store_u32(&contents[entry->value], byte_order::big, code->value + xcoff_output_address(code->section));
        store_u32(&contents[entry->value + 4], byte_order::big, out.toc);
        store_u32(&contents[entry->value + 8], byte_order::big, 0);
    }
    coff_internal_reloc toc_reloc;
    toc_reloc.address = address + 4;
    toc_reloc.type = R_POS;
    toc_reloc.size = 31;
    toc_reloc.symbol_index = toc_anchor_index >= 0 ? static_cast<uint32_t>(toc_anchor_index) : 0;
    add_reloc(out_section, toc_reloc, nullptr);
    return xcoff_emit_loader_reloc(output, out_section, toc_reloc, section_numbered(out.toc_section), nullptr);
}

// The entry's own symbol: an external reference, a common, or a csect with a label of the same name in it.
bool xcoff_final_link_context::write_entry_symbol(xcoff_link_entry* entry)
{
    entry->output_index = static_cast<int32_t>(symbol_count);
    coff_internal_symbol symbol;
    put_symbol_name(symbol, entry->string);
    symbol.aux_count = 1;
    coff_internal_aux aux;
    aux.mapping_class = entry->mapping_class;
    bool label = false;
    if (entry->is_undefined()) {
        symbol.storage_class = C_EXT;
        aux.symbol_type = XTY_ER;
    } else if (entry->is_defined() && entry->mapping_class == XMC_XO) {
        RUK_ASSERT(entry->section == ruk_absolute_section());
        symbol.value = entry->value;
        symbol.storage_class = C_EXT;
        aux.symbol_type = XTY_ER;
    } else if (entry->is_defined()) {
        symbol.value = xcoff_output_address(entry->section) + entry->value;
        symbol.section_number = static_cast<int16_t>(output_number(entry->section));
        symbol.storage_class = C_HIDEXT;
        aux.symbol_type = XTY_SD;
        if (entry->flags & XLF_HAS_SIZE)
            for (const xcoff_size_record& size : table.sizes)
                if (size.entry == entry) {
                    aux.csect_length = size.size;
                    break;
                }
        label = true;
    } else if (entry->type == ruk_link_hash_type::common) {
        symbol.value = xcoff_output_address(entry->section);
        symbol.section_number = static_cast<int16_t>(output_number(entry->section));
        symbol.storage_class = C_EXT;
        aux.symbol_type = XTY_CM;
        aux.csect_length = entry->value;
    } else {
        RUK_ABORT();
    }
    std::vector<byte> buffer;
    append_symbol(buffer, symbol);
    append_csect_aux(buffer, symbol, aux);
    if (label) {
        coff_internal_symbol global = symbol;
        global.storage_class = C_EXT;
        coff_internal_aux label_aux = aux;
        label_aux.symbol_type = XTY_LD;
        label_aux.csect_length = symbol_count;
        append_symbol(buffer, global);
        append_csect_aux(buffer, global, label_aux);
        entry->output_index = static_cast<int32_t>(symbol_count + 2);
    }
    return write_entries(buffer);
}

// What the linker writes for one global symbol that no input's symbol table carried to the output.
bool xcoff_final_link_context::xcoff_write_global_symbol(xcoff_link_entry* entry)
{
    if (entry->type == ruk_link_hash_type::warning && entry->real)
        entry = xcoff_entry(entry->real);
    if (entry->type == ruk_link_hash_type::fresh || entry->type == ruk_link_hash_type::indirect ||
        entry->type == ruk_link_hash_type::warning)
        return true;
    if (table.garbage_collected && !(entry->flags & XLF_MARKED))
        return true;
    if (entry->loader_symbol)
        complete_loader_symbol(entry);
    if (entry->is_defined() && entry->section == table.linkage_section && entry->descriptor)
        write_glue(entry);
    if ((entry->flags & XLF_OWN_TOC_ENTRY) && !write_own_toc_entry(entry))
        return false;
    if ((entry->flags & XLF_DESCRIPTOR) && entry->is_defined() && entry->section == table.descriptor_section &&
        !write_descriptor(entry))
        return false;

    if (entry->output_index >= 0 || link.strip == ruk_strip_mode::all)
        return true;
    // One that a relocation of the linker's names is written whatever the stripping asks.
    if (entry->output_index != -2) {
        if (link.strip == ruk_strip_mode::some && (!link.keep_names || !link.keep_names->lookup(entry->string)))
            return true;
        if (!(entry->flags & (XLF_REFERENCED | XLF_DEFINED)))
            return true;
    }
    return write_entry_symbol(entry);
}

bool xcoff_final_link_context::write_relocations()
{
    for (ruk_section* section : output->sections) {
        xcoff_section_output& each = output_of(section);
        if (link.strip == ruk_strip_mode::all) {
            section->reloc_count = 0;
            continue;
        }
        // A symbol that never got its output index is reported, and the relocation names entry 0.
        auto resolve = [&](const xcoff_link_entry* entry, int32_t& index, coff_internal_reloc& reloc) {
            if (index < 0) {
                if (!link.link_callbacks->report_unattached_reloc(entry->string, {nullptr, section, reloc.address}))
                    return false;
                index = 0;
            }
            reloc.symbol_index = static_cast<uint32_t>(index);
            return true;
        };
        for (size_t i = 0; i < each.relocs.size(); ++i)
            if (xcoff_link_entry* entry = each.pending[i]; entry && !resolve(entry, entry->output_index, each.relocs[i]))
                return false;
        for (auto [entry, at] : each.toc_pending)
            if (!resolve(entry, entry->toc_offset, each.relocs[at]))
                return false;
        std::ranges::sort(each.relocs, {}, &coff_internal_reloc::address);
        if (each.relocs.empty())
            continue;
        std::vector<byte> bytes(each.relocs.size() * backend.reloc_entry_size);
        for (size_t i = 0; i < each.relocs.size(); ++i)
            backend.write_reloc_entry(each.relocs[i],
                                      std::span(bytes).subspan(i * backend.reloc_entry_size, backend.reloc_entry_size));
        if (!ruk_seek(output, section->rel_filepos) || !ruk_write_all(output, bytes))
            return false;
    }
    return true;
}

} // namespace

bool xcoff_final_link(ruk_file* output, ruk_link_info& link)
{
    if (!xcoff_link_table_of(link) || !xcoff_data(output))
        return ruk_fail(ruk_error_type::invalid_operation);
    return xcoff_final_link_context(output, link).run();
}

} // namespace kiv
