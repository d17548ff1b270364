// The XCOFF link table: creating it, the list of import files, the records kept for archives, which copy of a
// symbol the output keeps, which symbols are exported on their own, and the loader symbol that each needs.
#include "ruk/coff/xcoff_link.h"

#include "ruk/archive.h"
#include "ruk/format.h"
#include "ruk/report.h"

namespace kiv {

// Null covers both a missing section and one whose format data is of another type, since
// dynamic_cast yields null there.
xcoff_csect_data* xcoff_csect_of(const ruk_section* section)
{
    return section ? dynamic_cast<xcoff_csect_data*>(section->used_by_format.get()) : nullptr;
}

void xcoff_release_entries(const ruk_link_info& link, ruk_file* input)
{
    if (!link.keep_input_memory)
        coff_free_symbol_buffers(input);
}

// A section placed in the output lies at the output section's vma plus its offset there: 0x1000
// and 0x40 give 0x1040. Without an output section its own vma stands.
ruk_vma xcoff_output_address(const ruk_section* section)
{
    if (!section || section == ruk_absolute_section() || section == ruk_undefined_section())
        return 0;
    return section->output_section ? section->output_section->vma + section->output_offset : section->vma;
}

bool xcoff_is_toc_relative(uint16_t type)
{
    return type == R_TOC || type == R_GL || type == R_TCL || type == R_TRL || type == R_TRLA;
}

// The csect entry is the last auxiliary entry of its symbol: a symbol at index 10 with two of them
// has it at index 12. With a count of zero the sum would name the symbol itself, hence the early
// null. The span must reach that far.
const coff_internal_aux* xcoff_csect_aux(std::span<const coff_entry> entries, uint32_t index)
{
    const coff_internal_symbol& symbol = entries[index].symbol;
    if (!xcoff_is_csect_class(symbol.storage_class) || symbol.aux_count == 0)
        return nullptr;
    return &entries[index + symbol.aux_count].aux;
}

xcoff_link_table* xcoff_link_table_of(ruk_link_info& link)
{
    return dynamic_cast<xcoff_link_table*>(link.link_hash);
}

// The cast is unchecked, so the entry must come from an xcoff_link_table.
xcoff_link_entry* xcoff_entry(ruk_link_hash_entry* entry)
{
    return static_cast<xcoff_link_entry*>(entry);
}

ruk_link_hash_table_ptr xcoff_link_table_create(ruk_file* output)
{
    auto table = ruk_link_hash_table_ptr(new xcoff_link_table);
    // A linked output always has the full auxiliary header, and the header size must know it before anything is
    // placed.
    if (xcoff_private_data* data = xcoff_data(output))
        data->full_aux_header = true;
    return table;
}

// An undefined symbol has no rival definition, so this copy is kept. A defined one is kept from
// the csect recorded in its entry, and a common one from the file that owns its section. Other
// types abort.
bool xcoff_final_definition_p(ruk_file* input, xcoff_link_entry* entry, ruk_section* csect)
{
    switch (entry->type) {
    case ruk_link_hash_type::undefined:
    case ruk_link_hash_type::weak_undefined: return true;
    case ruk_link_hash_type::defined:
    case ruk_link_hash_type::weak_defined:
        // Absolute symbols are written with the linker's own.
        return csect != ruk_absolute_section() && entry->section == csect;
    case ruk_link_hash_type::common: return entry->section && entry->section->owner == input;
    default: RUK_ABORT();
    }
}

// The import file's number is kept in entry->loader_index until xcoff_post_gc_symbol builds the
// loader symbol and reuses that field for the symbol's own index. The assertion guards that order.
bool xcoff_set_import_file(ruk_link_info& link, xcoff_link_entry* entry, std::string_view path, std::string_view file,
                           std::string_view member)
{
    RUK_ASSERT(!entry->loader_symbol && !(entry->flags & XLF_LOADER_SYMBOL_BUILT));
    xcoff_link_table* table = xcoff_link_table_of(link);
    // The test is on the pointer, not the length: an empty path with a non-null pointer is still
    // recorded as an import file.
    if (path.data() == nullptr) {
        entry->loader_index = -1;
        return true;
    }
    // Number 0 of the loader's import table is the library path.
    int32_t number = 1;
    for (const xcoff_import_record& record : table->imports) {
        if (record.path == path && record.file == file && record.member == member)
            break;
        ++number;
    }
    // With two records, a match on the second leaves 2, while no match leaves 3, which is the
    // number the record appended here gets.
    if (number == int32_t(table->imports.size()) + 1)
        table->imports.push_back({std::string(path), std::string(file), std::string(member)});
    entry->loader_index = number;
    return true;
}

// Splits at the last slash: "/usr/lib/libc.a" gives "/usr/lib" and "libc.a", "/unix" keeps "/" as
// its directory, and a bare "libc.a" has an empty one.
bool xcoff_split_import_path(std::string_view path, std::string& directory, std::string& base)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        directory.clear();
        base = path;
    } else {
        directory = slash == 0 ? "/" : std::string(path.substr(0, slash));
        base = path.substr(slash + 1);
    }
    return true;
}

xcoff_archive_record& xcoff_archive_record_lookup(xcoff_link_table& table, const ruk_file* archive)
{
    return table.archives[archive];
}

bool xcoff_set_archive_import_path(ruk_link_info& link, ruk_file* archive, std::string_view path)
{
    xcoff_link_table* table = xcoff_link_table_of(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    xcoff_archive_record& record = xcoff_archive_record_lookup(*table, archive);
    return xcoff_split_import_path(path, record.import_path, record.import_file);
}

namespace {

// Whether the archive also holds a shared object, worked out once.
bool archive_holds_shared_object(xcoff_link_table& table, ruk_file* archive)
{
    xcoff_archive_record& record = xcoff_archive_record_lookup(table, archive);
    if (!record.shared_known) {
        // Set before the walk, so that an archive without a shared object is not walked again for
        // its next symbol.
        record.shared_known = true;
        for (ruk_file* member = ruk_openr_next_archived_file(archive, nullptr); member;
             member = ruk_openr_next_archived_file(archive, member)) {
            if (ruk_check_format(member, ruk_format::object) && (member->flags & FILE_DYNAMIC)) {
                record.holds_shared = true;
                break;
            }
        }
    }
    return record.holds_shared;
}

} // namespace

// Bit 2 of flags exports whatever passes the first tests. Bit 1 is narrower: it leaves out names
// with a leading underscore and unmarked definitions from archive members.
bool xcoff_auto_export_p(ruk_link_info& link, xcoff_link_entry* entry, uint32_t flags)
{
    if ((entry->flags & XLF_EXPORTED) || !(entry->flags & XLF_DEFINED) || entry->string.starts_with('.'))
        return false;
    const bool defined = entry->is_defined();
    ruk_file* owner = defined && entry->section ? entry->section->owner : nullptr;
    // This comes before the flag tests, so even bit 2 does not export a definition from an archive
    // that also holds a shared object.
    if (owner && owner->my_archive && archive_holds_shared_object(*xcoff_link_table_of(link), owner->my_archive))
        return false;
    if (flags & 2)
        return true;
    if (!(flags & 1) || entry->string.starts_with('_'))
        return false;
    return (entry->flags & XLF_MARKED) || !defined || !owner || !owner->my_archive;
}

// Names of up to eight bytes stand in the loader symbol; longer ones go to the loader's string table behind a
// two-byte length.
void xcoff_put_loader_symbol_name(xcoff_loader_builder& builder, xcoff_loader_symbol& symbol, std::string_view name)
{
    std::vector<byte>& strings = builder.strings;
    symbol.name = {};
    if (name.size() <= 8) {
        std::copy(name.begin(), name.end(), symbol.name.begin());
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(strings.size());
    // For a nine-byte name and an empty table, the table grows by 12, the length field holds 10
    // because it counts the terminating zero, and the symbol stores offset 2, where the characters
    // begin. The four name bytes before that offset stay zero, which marks the name as a long one.
    strings.resize(offset + 2 + name.size() + 1);
    store_u16(&strings[offset], byte_order::big, static_cast<uint16_t>(name.size() + 1));
    std::copy(name.begin(), name.end(), strings.begin() + offset + 2);
    store_u32(symbol.name.data() + 4, byte_order::big, offset + 2);
}

// Run on a symbol once marking is over: it settles common sizes and automatic exports, then builds
// the loader symbol if one is needed. Each path returns true, so a skipped symbol does not stop
// the link.
bool xcoff_post_gc_symbol(xcoff_link_entry* entry, xcoff_loader_builder& builder)
{
    ruk_file* output = builder.output;
    ruk_link_info& link = *builder.link;
    xcoff_link_table* table = xcoff_link_table_of(link);
    if (entry->flags & XLF_RUNTIME_INIT)
        return true;
    // An unmarked definition counts as collected when its owner has the output's target. One
    // without an owner, or from another target, is marked here and kept.
    if (table->garbage_collected && !(entry->flags & XLF_MARKED)) {
        if (!entry->is_defined())
            return true;
        ruk_file* owner = entry->section ? entry->section->owner : nullptr;
        if (owner && owner->target == output->target)
            return true; // collected
        entry->flags |= XLF_MARKED;
    }
    if (entry->type == ruk_link_hash_type::common && entry->section && entry->section->size == 0) {
        RUK_ASSERT(entry->section->flags & ruk_section::IS_COMMON);
        entry->section->size = entry->value;
    }
    if (!table->loader_section)
        return true;
    if (xcoff_auto_export_p(link, entry, builder.auto_export))
        entry->flags |= XLF_EXPORTED;
    if ((entry->flags & XLF_EXPORTED) && (entry->flags & XLF_WAS_UNDEFINED)) {
        ruk_error_handler("warning: attempt to export undefined symbol `%s'", std::string(entry->string));
        return true;
    }
    // A loader symbol is needed for a relocation against a symbol that is neither defined nor
    // common, and for entry points and exports whatever their type.
    const bool needs =
        ((entry->flags & XLF_LOADER_RELOC) && !entry->is_defined() && entry->type != ruk_link_hash_type::common) ||
        (entry->flags & (XLF_ENTRY | XLF_EXPORTED));
    if (!needs)
        return true;
    RUK_ASSERT(!entry->loader_symbol);
    entry->loader_symbol = output->memory.make<xcoff_loader_symbol>();
    if (entry->flags & XLF_IMPORTED) {
        if (entry->flags & XLF_DESCRIPTOR)
            entry->mapping_class = XMC_DS;
        // The import number must be moved out of loader_index before the assignment below
        // overwrites it.
        entry->loader_symbol->import_index = static_cast<uint32_t>(entry->loader_index);
    }
    // Indexes 0 to 2 stand for .text, .data and .bss in loader relocations, so the first symbol
    // built gets 3.
    entry->loader_index = static_cast<int32_t>(builder.count++ + 3);
    xcoff_put_loader_symbol_name(builder, *entry->loader_symbol, entry->string);
    entry->flags |= XLF_LOADER_SYMBOL_BUILT;
    return true;
}

// The order matters: the file must be writable and have its object format before the bytes are
// built, and it is made readable last. A failing step returns false at once and leaves the later
// ones undone.
bool xcoff_build_rtinit_file(ruk_file* file, const char* init, const char* fini, bool runtime_linking)
{
    if (!ruk_make_writable(file) || !ruk_set_format(file, ruk_format::object))
        return false;
    if (!xcoff_build_rtinit_object(file, init, fini, runtime_linking))
        return false;
    // The bytes are complete: turning the file round must not write headers over them.
    if (xcoff_private_data* data = xcoff_data(file))
        data->recognized = true;
    return ruk_make_readable(file);
}

} // namespace kiv
