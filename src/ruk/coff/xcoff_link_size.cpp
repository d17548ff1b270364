// Sizing an XCOFF link once every input is in: marking and collection, the loader symbols, the ".loader" section
// whose tables the final link fills, the contents of the linker's own sections, and which input symbols reach the
// output.
#include "ruk/coff/xcoff_link.h"

#include "ruk/report.h"

namespace kiv {

namespace {

// Builds the loader symbol for __rtinit by hand, ahead of the others, because its index is fixed.
// Marking must succeed first; a link without an entry of that name fails with an error message.
bool set_up_rtinit(ruk_file* output, ruk_link_info& link, xcoff_loader_builder& builder)
{
    xcoff_link_entry* entry = xcoff_entry(ruk_link_hash_lookup(*link.link_hash, "__rtinit", ruk_hash_mode::find, true));
    if (!entry) {
        ruk_error_handler("error: undefined symbol __rtinit");
        return false;
    }
    if (!xcoff_keep_symbol(link, entry))
        return false;
    entry->flags |= XLF_DEFINED | XLF_RUNTIME_INIT;
    entry->loader_symbol = output->memory.make<xcoff_loader_symbol>();
    entry->loader_symbol->section_number = 2;
    entry->loader_symbol->type = XTY_SD;
    entry->loader_symbol->mapping_class = XMC_RW;
    RUK_ASSERT(builder.count == 0);
    // In XCOFF, loader symbol indexes 0 to 2 stand for .text, .data and .bss, so 3 is the first
    // real symbol. That holds only while the builder is still empty, hence the assertion above,
    // and the count of 1 below makes later symbols follow this one.
    entry->loader_index = 3;
    builder.count = 1;
    xcoff_put_loader_symbol_name(builder, *entry->loader_symbol, "__rtinit");
    entry->flags |= XLF_DEFINED | XLF_MARKED | XLF_LOADER_SYMBOL_BUILT;
    return true;
}

// Runs the marking walk from the requested roots, or over all input sections when nothing is
// collected. Either way the walk settles loader_reloc_count and the sizes of the linker's own
// sections, so it has to precede the sizing of the loader section.
bool mark(ruk_link_info& link, const xcoff_sizing_request& request, xcoff_loader_builder& builder)
{
    xcoff_link_table& table = *xcoff_link_table_of(link);
    if (link.relocatable_output || !request.garbage_collect) {
        // With this false, symbol_selection::keep does not test section marks. A relocatable link
        // takes this path even if collection was requested.
        table.garbage_collected = false;
        // The entry point is one even when nothing is collected, or the output would have none.
        return xcoff_mark_everything(link) &&
               (!request.entry || xcoff_keep_symbol_named(link, request.entry, XLF_ENTRY));
    }
    // A root name that is not in the hash table is no failure: xcoff_keep_symbol_named returns
    // true for it.
    if (request.entry && !xcoff_keep_symbol_named(link, request.entry, XLF_ENTRY))
        return false;
    if (request.init && !xcoff_keep_symbol_named(link, request.init, 0))
        return false;
    if (request.fini && !xcoff_keep_symbol_named(link, request.fini, 0))
        return false;
    if (request.auto_export) {
        // The callback returns true even when keeping a symbol fails, so the failure has to be
        // picked up from builder.failed after the walk.
        ruk_link_hash_traverse(
            table, [&](ruk_link_hash_entry& entry) { return xcoff_keep_auto_exports(xcoff_entry(&entry), builder); });
        if (builder.failed)
            return false;
    }
    // All roots must be marked by now, since this sets the size and relocation count of unmarked
    // input sections to zero, and a section marked afterwards would stay empty.
    xcoff_discard_unkept_sections(link);
    table.garbage_collected = true;
    return true;
}

// The header and the import and string tables; the symbols and relocations are written by the final link.
bool build_loader_section(xcoff_link_table& table, const xcoff_sizing_request& request,
                          const xcoff_loader_builder& builder)
{
    const uint32_t loader_count = builder.count;
    const std::vector<byte>& strings = builder.strings;
    // The import table opens with an entry made of the library path and two empty strings, and the
    // 3 counts their terminators. With the path "/usr/lib" that is 8 + 3 = 11 bytes; an import
    // with an empty path, file "libx.a" and member "shr.o" adds 0 + 6 + 5 + 3 = 14, giving a
    // length of 25 and a count of 2.
    uint64_t import_length = request.library_path.size() + 3;
    for (const xcoff_import_record& record : table.imports)
        import_length += record.path.size() + record.file.size() + record.member.size() + 3;
    xcoff_loader_header& header = table.loader_header;
    header.version = 1;
    header.symbol_count = loader_count;
    header.reloc_count = table.loader_reloc_count;
    header.import_length = static_cast<uint32_t>(import_length);
    header.import_count = static_cast<uint32_t>(1 + table.imports.size());
    // The parts lie back to back: header, symbols, relocations, import table, strings. Each offset
    // builds on the one before, so the symbol and relocation counts must be final here.
    header.symbol_offset = xcoff_loader_header_size;
    header.reloc_offset = xcoff_loader_header_size + loader_count * xcoff_loader_symbol_size;
    header.import_offset = header.reloc_offset + table.loader_reloc_count * xcoff_loader_reloc_size;
    header.string_length = static_cast<uint32_t>(strings.size());
    // Without strings the offset is 0 rather than the end of the import table.
    header.string_offset = strings.empty() ? 0 : header.import_offset + header.import_length;
    const uint64_t size = uint64_t(header.import_offset) + import_length + strings.size();
    if (size > UINT32_MAX)
        return ruk_fail(ruk_error_type::file_too_big);
    ruk_section* loader = table.loader_section;
    // The zero fill matters: put below copies no terminator but steps one byte past the text,
    // relying on that byte being zero already.
    loader->contents.assign(size, 0);
    loader->size = static_cast<uint32_t>(size);
    xcoff_write_loader_header(header, loader->contents);
    size_t at = header.import_offset;
    auto put = [&](std::string_view text) {
        std::copy(text.begin(), text.end(), loader->contents.begin() + at);
        at += text.size() + 1;
    };
    put(request.library_path);
    put("");
    put("");
    for (const xcoff_import_record& record : table.imports) {
        put(record.path);
        put(record.file);
        put(record.member);
    }
    RUK_ASSERT(at == header.import_offset + header.import_length);
    std::ranges::copy(strings, loader->contents.begin() + at);
    return true;
}

// Whether an input's symbol reaches the output.
class symbol_selection {
public:
    symbol_selection(ruk_link_info& link, xcoff_link_table& table) : link(link), table(table) {}

    bool run(ruk_file* input);

private:
    bool keep(ruk_file* input, const coff_entry& entry, const coff_internal_aux* csect_aux, ruk_section* csect,
              xcoff_link_entry* hash, std::string_view debug_name);

    ruk_link_info& link;
    xcoff_link_table& table;
};

// Applies the tests in order, and the first one that rejects the symbol decides. It changes
// nothing itself; run records the result and claims the hash entry.
bool symbol_selection::keep(ruk_file* input, const coff_entry& entry, const coff_internal_aux* csect_aux,
                            ruk_section* csect, xcoff_link_entry* hash, std::string_view debug_name)
{
    const coff_internal_symbol& symbol = entry.symbol;
    const uint8_t storage_class = symbol.storage_class;
    if (!csect)
        return false;
    // The absolute and undefined sections are shared by all inputs and not collected, so their
    // symbols go on to the later tests.
    if (table.garbage_collected && csect != ruk_absolute_section() && csect != ruk_undefined_section() &&
        !xcoff_section_is_marked(csect))
        return false;
    if (storage_class == C_STAT)
        return false;
    const bool strip_all = link.strip == ruk_strip_mode::all;
    // The low three bits of the field hold the csect type and the upper five its alignment as a
    // power of two: 0x11 gives type 1, XTY_SD, with alignment 2, that is 4 bytes.
    const uint8_t csect_type = csect_aux ? csect_aux->symbol_type & 7 : 0;
    const bool external = xcoff_is_external_class(storage_class);
    if (strip_all || (storage_class == C_HIDEXT && csect_aux && csect_aux->mapping_class == XMC_TC0))
        return false;
    // One input's copy stands for an external symbol, which discarding locals leaves alone.
    if (external && !(hash && !(hash->flags & XLF_OUTPUT_CLAIMED) && xcoff_final_definition_p(input, hash, csect)))
        return false;
    // Hidden csect definitions survive the discarding of all locals; other non-external symbols do
    // not.
    if (!external && link.discard == ruk_discard_mode::all && !(storage_class == C_HIDEXT && csect_type == XTY_SD))
        return false;
    // Section number -2 is the one COFF gives to debugging symbols.
    if (link.strip == ruk_strip_mode::debugging && symbol.section_number == -2)
        return false;
    if (link.strip == ruk_strip_mode::some) {
        // A name held in .debug takes precedence over the entry's own, and a missing name is
        // looked up as an empty string. Without a keep_names table nothing passes.
        const std::string_view name = !debug_name.empty() ? debug_name : std::string_view(entry.name ? entry.name : "");
        if (!link.keep_names || !link.keep_names->lookup(name))
            return false;
    }
    if (link.discard == ruk_discard_mode::labels) {
        // Externals and csect definitions are kept before the name test, so one whose name looks
        // like a local label is not lost.
        if (xcoff_is_external_class(storage_class) || (storage_class == C_HIDEXT && csect_type == XTY_SD))
            return true;
        if (input->target->symbols.is_local_label_name(input, entry.name ? entry.name : ""))
            return false;
    }
    return true;
}

// Decides for each symbol of one input whether it is written, leaving the answer in debug_indexes:
// -2 for dropped, -1 for kept without a .debug name, otherwise the offset of its name in the
// output's debug strings.
bool symbol_selection::run(ruk_file* input)
{
    std::vector<coff_entry>* entries = coff_load_symbol_entries(input);
    if (!entries)
        return false;
    xcoff_private_data& data = *xcoff_data(input);
    data.debug_indexes.assign(entries->size(), 0);
    const ruk_coff_backend& backend = coff_backend(input);
    const bool debug_names = link.strip != ruk_strip_mode::debugging && link.strip != ruk_strip_mode::all &&
                             link.discard != ruk_discard_mode::all;
    // Auxiliary entries occupy slots of their own, so a symbol at index 5 with two of them is
    // followed by the one at 8. The index therefore stays the raw symbol table index that csects,
    // link_entries and line_counts share.
    for (uint32_t index = 0; index < entries->size(); index += 1 + (*entries)[index].symbol.aux_count) {
        const coff_entry& entry = (*entries)[index];
        const coff_internal_symbol& symbol = entry.symbol;
        const coff_internal_aux* csect_aux = xcoff_csect_aux(*entries, index);
        RUK_ASSERT(!xcoff_is_csect_class(symbol.storage_class) || csect_aux);
        std::string_view debug_name;
        // Four leading zero bytes mean the name is not stored inline but by offset; the backend
        // then tells whether that offset refers to .debug.
        if (debug_names && load_u32(symbol.name.data(), byte_order::big) == 0 && backend.name_in_debug_section &&
            backend.name_in_debug_section(symbol) && entry.name)
            debug_name = entry.name;
        ruk_section* csect = index < data.csects.size() ? data.csects[index] : nullptr;
        xcoff_link_entry* hash = index < data.link_entries.size() ? data.link_entries[index] : nullptr;
        if (!keep(input, entry, csect_aux, csect, hash, debug_name)) {
            data.debug_indexes[index] = -2;
            continue;
        }
        data.debug_indexes[index] =
            debug_name.empty() ? -1 : static_cast<int32_t>(table.debug_strings.add(debug_name, true));
        // Set only once the symbol has passed keep, so a rejected copy does not block a later
        // input's copy, while an accepted one makes keep turn down those that follow.
        if (hash)
            hash->flags |= XLF_OUTPUT_CLAIMED;
        // Line numbers are counted for kept symbols alone; dropped ones have left the loop body
        // above.
        if (csect && csect->output_section && index < data.line_counts.size())
            csect->output_section->lineno_count += data.line_counts[index];
    }
    // The names of its ".debug" now live in the output's.
    if (ruk_section* debug = ruk_get_section_by_name(input, ".debug"); debug && debug != table.debug_section)
        debug->size = 0;
    xcoff_release_entries(link, input);
    return true;
}

} // namespace

// Order matters throughout: __rtinit, marking, the loader symbols, the loader section, then symbol
// selection, as each step uses counts, marks or sizes left by those before it.
bool xcoff_size_dynamic_sections(ruk_file* output, ruk_link_info& link, const xcoff_sizing_request& request,
                                 std::array<ruk_section*, 6>& special_sections)
{
    // Cleared first, so that the early returns leave null pointers and not the caller's old
    // values.
    special_sections = {};
    if (output->flavour() != ruk_flavour::xcoff)
        return true;
    xcoff_link_table* table = xcoff_link_table_of(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    xcoff_private_data& data = *xcoff_data(output);
    data.max_data = request.max_data;
    data.max_stack = request.max_stack;
    data.module_type = request.module_type;
    table->text_read_only = request.text_read_only;
    table->file_alignment = request.file_alignment;
    table->runtime_linking = request.runtime_linking;

    xcoff_loader_builder builder{.output = output, .link = &link, .auto_export = request.auto_export};
    // Has to come before marking and the traversal below, while the builder holds no symbols.
    if (table->loader_section && (request.init || request.fini || request.runtime_linking) &&
        !set_up_rtinit(output, link, builder))
        return false;
    if (!mark(link, request, builder))
        return false;
    for (size_t i = 0; i < special_sections.size(); ++i) {
        ruk_section* csect = table->special_sections[i];
        // A special csect that collection left unmarked is reported as null.
        special_sections[i] = csect && (!table->garbage_collected || xcoff_section_is_marked(csect)) ? csect : nullptr;
    }
    if (!link.input_files)
        return true;
    // Marking is over, so the flags it set on the entries are settled; build_loader_section
    // afterwards takes its symbol count and strings from this builder.
    ruk_link_hash_traverse(*table, [&](ruk_link_hash_entry& entry) {
        if (!xcoff_post_gc_symbol(xcoff_entry(&entry), builder))
            builder.failed = true;
        return true;
    });
    if (builder.failed)
        return false;
    if (table->loader_section && !build_loader_section(*table, request, builder))
        return false;
    // Marking grows these sections as it defines glue code, TOC entries and descriptors, so their
    // buffers can be allocated only now. An empty one gets none.
    for (ruk_section* linker : {table->linkage_section, table->toc_section, table->descriptor_section})
        if (linker && linker->size)
            linker->contents.assign(linker->size, 0);

    symbol_selection selection(link, *table);
    for (ruk_file* input = link.input_files; input; input = input->link_next) {
        // Shared objects contribute no symbols of their own unless the link is static.
        if (input->target != output->target || ((input->flags & FILE_DYNAMIC) && !link.link_static))
            continue;
        if (!selection.run(input))
            return false;
    }
    // Each run may add names to debug_strings, so size and contents are taken after the last
    // input.
    if (table->debug_section && link.strip != ruk_strip_mode::all) {
        table->debug_section->size = table->debug_strings.size();
        table->debug_section->contents = table->debug_strings.contents(byte_order::big);
    }
    return true;
}

} // namespace kiv
