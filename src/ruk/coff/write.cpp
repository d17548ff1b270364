// Writing COFF-family objects: the layout of headers and contents, fixed once before any contents are written, and
// at close the section headers, the symbol table with its names, line numbers, relocations and the file headers.
#include "ruk/coff/xcoff.h"

#include "ruk/link/link_info.h"
#include "ruk/report.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace kiv {

namespace {

constexpr unsigned full_aux_size = 72;
constexpr unsigned short_aux_size = 28;

// One overflowing count is enough. The layout uses this test to reserve a second header and
// write_section_headers uses it to write one, so both must ask the same question or the headers
// would run into the contents.
bool count_overflows(const ruk_section* section)
{
    return xcoff_reloc_count_overflow(section->reloc_count) || xcoff_line_count_overflow(section->lineno_count);
}

// The layout, the header writer and aux_header share this test, so the space reserved for the
// auxiliary header agrees with the bytes written there.
bool wants_full_aux(const ruk_file* file)
{
    const xcoff_private_data* data = xcoff_data(file);
    return (file->flags & FILE_EXEC_P) || file->start_address != 0 || (data && data->full_aux_header);
}

// These four sections are obtained without naming a file, so per-file line counts and positions
// must not be stored in them.
bool is_pseudo_section(const ruk_section* section)
{
    return section == ruk_absolute_section() || section == ruk_undefined_section() ||
           section == ruk_common_section() || section == ruk_indirect_section();
}

// A section without an output section stands for itself, and null stays null, so callers that may
// hold no section still have to check.
ruk_section* output_of(ruk_section* section)
{
    return section && section->output_section ? section->output_section : section;
}

bool is_common(const ruk_section* section)
{
    return section && (section == ruk_common_section() || (section->flags & ruk_section::IS_COMMON));
}

// The order of the tests decides. An exact name beats the prefixes, so ".debug" gets STYP_DEBUG
// while ".debug_info" gets STYP_INFO, and the section's flags are consulted only when the name
// settles nothing.
uint32_t type_flags(const ruk_section* section)
{
    const std::string_view name = section->name;
    uint32_t flags = 0;
    static constexpr std::pair<std::string_view, uint32_t> by_name[] = {
        {".text", STYP_TEXT},     {".data", STYP_DATA},     {".bss", STYP_BSS},      {".debug", STYP_DEBUG},
        {".pad", STYP_PAD},       {".loader", STYP_LOADER}, {".except", STYP_EXCEPT}, {".typchk", STYP_TYPCHK},
    };
    static constexpr std::string_view dwarf_names[] = {".dwinfo",  ".dwline",  ".dwpbnms", ".dwpbtyp",
                                                       ".dwarnge", ".dwabrev", ".dwstr",   ".dwrnges"};
    const auto named = std::ranges::find(by_name, name, &std::pair<std::string_view, uint32_t>::first);
    if (named != std::end(by_name))
        flags = named->second;
    else if (name.starts_with(".debug") || name.starts_with(".stab"))
        flags = STYP_INFO;
    else if (section->flags & ruk_section::DEBUGGING) {
        const auto dwarf = std::ranges::find(dwarf_names, name);
        // The position in dwarf_names, counted from 1, goes into the upper half of the flags:
        // ".dwline" is second and adds 2 << 16, or 0x20000. Reordering the list would change the
        // flags written. A debugging section with an unlisted name gets 0.
        flags = dwarf == std::end(dwarf_names) ? 0 : STYP_DWARF | uint32_t(dwarf - std::begin(dwarf_names) + 1) << 16;
    } else if (section->flags & ruk_section::CODE)
        flags = STYP_TEXT;
    else if (section->flags & ruk_section::DATA)
        flags = STYP_DATA;
    else if (section->flags & ruk_section::READONLY)
        flags = 0x8020;
    else if (section->flags & ruk_section::LOAD)
        flags = STYP_TEXT;
    else if (section->flags & ruk_section::ALLOC)
        flags = STYP_BSS;
    if (section->flags & (ruk_section::NEVER_LOAD | ruk_section::COFF_SHARED_LIBRARY))
        flags |= STYP_NOLOAD;
    return flags;
}

// A section header that carries the section's name, cut to the eight bytes that the header holds.
coff_section_header named_header(const ruk_section* section)
{
    coff_section_header header;
    std::copy_n(section->name, std::min<size_t>(std::string_view(section->name).size(), 8), header.name.begin());
    return header;
}

// A symbol without a native entry, or a backend without the hook, keeps its name out of .debug.
bool name_in_debug(const ruk_coff_backend& backend, const coff_symbol* coff)
{
    return coff && coff->native && backend.name_in_debug_section && backend.name_in_debug_section(coff->native->symbol);
}

// The file position is left after the written bytes, so a caller in the middle of sequential
// output has to save and restore it, as put_debug_name does.
bool write_at(ruk_file* file, ruk_position position, std::span<const byte> bytes)
{
    return ruk_seek(file, position) && ruk_write_all(file, bytes);
}

// The storage class that agrees with the symbol's flags, where the format has a view of its own of what the entry is.
// What the format has to say about the entry meanwhile is none of the user's business.
uint8_t corrected_class(ruk_file* file, const ruk_symbol* symbol, const coff_internal_symbol& entry)
{
    const ruk_coff_backend& backend = coff_backend(file);
    if (!backend.classify_symbol)
        return entry.storage_class;
    const ruk_error_handler_function previous = ruk_set_error_handler(coff_quiet_error_handler);
    const coff_symbol_classification kind = backend.classify_symbol(file, entry);
    ruk_set_error_handler(previous);
    // Weak is tested first, so a symbol flagged both weak and global becomes C_WEAKEXT_NT and not
    // C_EXT.
    if (symbol->flags & SYM_WEAK)
        return C_WEAKEXT_NT;
    if ((symbol->flags & SYM_LOCAL) && kind != coff_symbol_classification::local)
        return C_STAT;
    if (((symbol->flags & SYM_GLOBAL) && kind != coff_symbol_classification::global) ||
        entry.storage_class == C_WEAKEXT_NT)
        return C_EXT;
    return entry.storage_class;
}

} // namespace

// Sizes .debug for the long names, numbers the sections from 1, gives each section with contents
// its file position, and sets reloc_base just past them. Callers check laid_out first: a second
// run would pad the already padded sizes again.
bool coff_compute_section_file_positions(ruk_file* file)
{
    coff_private_data* data = coff_data(file);
    const ruk_coff_backend& backend = coff_backend(file);
    uint64_t debug_size = 0;
    for (const ruk_symbol* symbol : file->outsymbols) {
        const coff_symbol* coff = coff_symbol_view(symbol);
        const size_t length = std::string_view(symbol->name).size();
        // Each such name takes its prefix, its text and a terminating zero: ten characters with a
        // prefix of 2 need 13 bytes. put_debug_name later writes exactly this form into the space
        // reserved here.
        if (name_in_debug(backend, coff) && (length > 8 || backend.names_in_strings))
            debug_size += length + 1 + backend.debug_name_prefix_size;
    }
    if (debug_size) {
        ruk_section* debug = ruk_get_section_by_name(file, ".debug");
        if (!debug)
            debug = ruk_make_section(file, ".debug");
        if (!debug)
            RUK_ABORT();
        debug->size = static_cast<uint32_t>(debug_size);
        debug->flags |= ruk_section::HAS_CONTENTS;
    }
    // A start address makes the file executable. The flag has to be set before the next line reads
    // it, as it selects how sections are placed below.
    if (file->start_address)
        file->flags |= FILE_EXEC_P;
    const bool executable = file->flags & FILE_EXEC_P;
    uint64_t position = backend.file_header_size + (wants_full_aux(file) ? full_aux_size : short_aux_size);
    // Section numbers are signed 16-bit fields, and the writer keeps clear of the largest: a file is refused once its
    // next number would be 32768, that is from its 32767th section.
    int number = 1;
    for (ruk_section* section : file->sections) {
        // Contents start after all headers, so a section whose counts overflow reserves room for
        // two.
        position += backend.section_header_size * (count_overflows(section) ? 2 : 1);
        section->target_index = number++;
        if (number >= 32768) {
            ruk_file_error(file, "too many sections (%d)", number);
            return ruk_fail(ruk_error_type::file_too_big);
        }
    }
    bool padded_last = false;
    for (ruk_section* section : file->sections) {
        if (!(section->flags & ruk_section::HAS_CONTENTS))
            continue;
        const uint64_t align = uint64_t(1) << std::min(section->alignment_power, 31u);
        // The unpadded size is kept in rawsize because size grows by the padding below;
        // write_symbols checks the written debug names against rawsize.
        section->rawsize = section->size;
        const std::string_view name = section->name;
        uint64_t padding = 0;
        if (executable) {
            if (name == ".text" || name == ".data") {
                // The position is first rounded up and then moved to match the address. With an
                // alignment of 16, position 0x1A8 and address 0x10000128, it becomes 0x1B0 and
                // then 0x1B8, both ending in 8 like the address.
                position = (position + align - 1) / align * align;
                // Position and address agree modulo the alignment.
                position += (section->vma - position) % align;
            }
            section->filepos = position;
            position += section->size;
            // In an executable the padding brings the end position to the alignment, so it depends
            // on where the section started and not on its size alone.
            padding = (align - position % align) % align;
            position += padding;
        } else {
            section->filepos = position;
            // Outside executables only the size is rounded: size 0x2D with an alignment of 16
            // gains 3 bytes and becomes 0x30, wherever the section starts.
            padding = (align - section->size % align) % align;
            position += section->size + padding;
        }
        section->size += static_cast<uint32_t>(padding);
        padded_last = padding != 0;
        if (position > UINT32_MAX)
            position = UINT32_MAX;
    }
    if (padded_last) {
        const byte zero = 0;
        // Padding at the very end may never be covered by a contents write, so its last byte is
        // written here to make the file reach its full laid-out length.
        if (!write_at(file, position - 1, std::span(&zero, 1)))
            return false;
    }
    // Relocations start on a multiple of 8: position 0x2C5 gives 0x2C8.
    data->reloc_base = static_cast<uint32_t>((position + 7) / 8 * 8);
    data->laid_out = true;
    file->output_has_begun = true;
    return true;
}

// The first contents write triggers the layout, since no section has a file position before it.
// From then on section sizes and header counts are fixed. A recognized file keeps the positions it
// was read with.
bool xcoff_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                ruk_position offset)
{
    coff_private_data* coff = coff_data(file);
    if (coff && !coff->laid_out && !coff->recognized && !coff_compute_section_file_positions(file))
        return false;
    // Position 0 means the section was given no place in the file, as for one without contents;
    // the call then succeeds and writes nothing.
    if (section->filepos == 0)
        return true;
    return ruk_seek(file, section->filepos + offset) && (data.empty() || ruk_write_all(file, data));
}

// With the short auxiliary header and three sections the result is 20 + 28 + 120 = 168 bytes.
uint32_t xcoff_sizeof_headers(ruk_file* file, ruk_link_info*)
{
    const xcoff_private_data* data = xcoff_data(file);
    return 20 + (data && data->full_aux_header ? full_aux_size : short_aux_size) + 40 * file->section_count();
}

namespace {

// The symbol table as it will be written: which symbols stay, in what order, and the entries of each.
class symbol_writer {
public:
    explicit symbol_writer(ruk_file* file) : file(file), backend(coff_backend(file)) {}

    // The calls depend on each other: counts come before the layout, order_and_number before
    // resolve_entry_links, and both before write_symbols. Line numbers and relocations follow,
    // because they use values that the earlier steps leave behind.
    uint32_t count_line_numbers();
    void order_and_number();
    void resolve_entry_links();
    bool write_symbols(ruk_position position);
    bool write_line_numbers();
    bool write_relocations();

    // Table entries written so far, with auxiliary entries included, so it is usually larger than
    // the number of symbols.
    uint32_t written = 0;

private:
    // One record per output symbol, dropped ones included. Either coff and entries are set and
    // refer to the owner's loaded table, or coff is null and the foreign fields hold the entry to
    // write.
    struct planned {
        ruk_symbol* symbol;
        coff_symbol* coff;                 // with loaded entries, or null
        std::span<coff_entry> entries;     // the symbol's own, in its owner's table
        bool dropped = false;
        uint32_t index = 0;                // of its first entry in the output
        coff_internal_symbol foreign{};    // the entry made for a symbol without loaded entries
        coff_internal_aux foreign_aux{};
        bool foreign_has_aux = false;
    };

    void plan_symbol(planned& each);
    bool is_dropped(const ruk_symbol* symbol) const;
    void fix_name(planned& each, coff_internal_symbol& entry, coff_internal_aux* first_aux);
    bool put_debug_name(std::string_view name, coff_internal_symbol& entry);

    ruk_file* file;
    const ruk_coff_backend& backend;
    std::vector<planned> plan;
    // Holds kept symbols only, so a lookup that fails tells write_relocations that the symbol has
    // no entry.
    std::unordered_map<const ruk_symbol*, uint32_t> output_index;
    // A position in file->outsymbols, not an index of a table entry.
    uint32_t first_undefined = 0;
    std::vector<std::string> strings;
    uint32_t string_size = 0;
    uint32_t debug_size = 0;
    ruk_section* debug = nullptr;
};

// A section whose output is the absolute section has been discarded, and its symbols go with it. A
// symbol that was absolute from the start is kept.
bool symbol_writer::is_dropped(const ruk_symbol* symbol) const
{
    return symbol->section && symbol->section != ruk_absolute_section() &&
           output_of(symbol->section) == ruk_absolute_section();
}

// A symbol with loaded entries is only checked for being dropped, as order_and_number updates its
// entry in place. Any other symbol gets an entry built from its section and flags, with undefined
// and common tested before the file and debugging cases.
void symbol_writer::plan_symbol(planned& each)
{
    ruk_symbol* symbol = each.symbol;
    if (each.coff) {
        each.dropped = is_dropped(symbol);
        return;
    }
    coff_internal_symbol& entry = each.foreign;
    ruk_section* section = symbol->section;
    if (section == ruk_undefined_section() || is_common(section)) {
        entry.section_number = 0;
        entry.value = symbol->value;
    } else if (symbol->flags & SYM_FILE) {
        entry.section_number = -2;
        // A file symbol takes two entries, since fix_name puts the real file name into the
        // auxiliary one.
        entry.aux_count = 1;
        each.foreign_has_aux = true;
    } else if ((symbol->flags & SYM_DEBUGGING) || is_dropped(symbol) || !section) {
        each.dropped = true;
        return;
    } else {
        ruk_section* output = output_of(section);
        entry.section_number = static_cast<int16_t>(output == ruk_absolute_section() ? -1 : output->target_index);
        // The value becomes an address in the output: value 0x10 in a section placed 0x200 into an
        // output section at 0x10000000 gives 0x10000210.
        entry.value = symbol->value + section->output_offset + (output ? output->vma : 0);
        if (const coff_private_data* owner = coff_data(symbol->owner); owner && symbol->owner != file)
            entry.flags = static_cast<uint16_t>(symbol->owner->flags);
    }
    entry.storage_class = (symbol->flags & SYM_FILE)    ? C_FILE
                          : (symbol->flags & SYM_LOCAL) ? C_STAT
                          : (symbol->flags & SYM_WEAK)  ? C_WEAKEXT_NT
                                                        : C_EXT;
}

// Sorts the symbols in three passes, stores that order back into file->outsymbols, and gives each
// kept symbol the index of its first entry. Later steps walk outsymbols again and rely on this
// order.
void symbol_writer::order_and_number()
{
    // Locals and functions first, then global data and commons, and the undefined symbols last.
    std::vector<ruk_symbol*> ordered;
    auto undefined = [](const ruk_symbol* s) { return s->section == ruk_undefined_section(); };
    auto first_pass = [&](const ruk_symbol* s) {
        // SYM_NOT_AT_END puts a symbol in the first group whatever its section, even when it is
        // undefined. The later passes repeat the test negated, so no symbol is added twice.
        return (s->flags & SYM_NOT_AT_END) ||
               (!undefined(s) && !is_common(s->section) &&
                ((s->flags & SYM_FUNCTION) || !(s->flags & (SYM_GLOBAL | SYM_WEAK))));
    };
    for (ruk_symbol* s : file->outsymbols)
        if (first_pass(s))
            ordered.push_back(s);
    for (ruk_symbol* s : file->outsymbols)
        if (!first_pass(s) && !undefined(s))
            ordered.push_back(s);
    // The undefined symbols that remain start here, which lets write_relocations search by name in
    // that tail alone.
    first_undefined = static_cast<uint32_t>(ordered.size());
    for (ruk_symbol* s : file->outsymbols)
        if (!first_pass(s) && undefined(s))
            ordered.push_back(s);
    file->outsymbols = ordered;

    uint32_t next = 0;
    coff_entry* last_file = nullptr;
    for (ruk_symbol* symbol : ordered) {
        planned each{.symbol = symbol, .coff = nullptr, .entries = {}};
        if (coff_symbol* coff = coff_symbol_view(symbol); coff && coff->native) {
            each.coff = coff;
            // The auxiliaries directly follow the symbol in its owner's table, so one span covers
            // them all, and changes made through it change that table.
            const uint32_t count = 1 + coff->native->symbol.aux_count;
            each.entries = std::span(coff->native, count);
        }
        plan_symbol(each);
        // A dropped symbol stays in the plan but takes no index, so the numbering of the kept ones
        // has no gaps.
        if (each.dropped) {
            plan.push_back(each);
            continue;
        }
        each.index = next;
        output_index[symbol] = next;
        if (each.coff) {
            coff_internal_symbol& native = each.entries[0].symbol;
            ruk_section* section = symbol->section;
            if (native.storage_class == C_FILE) {
                // Each loaded file entry gets the index of the next one as its value, which forms
                // the chain that readers follow from file to file.
                if (last_file)
                    last_file->symbol.value = next;
                last_file = &each.entries[0];
            } else if (is_common(section)) {
                native.section_number = 0;
                native.value = symbol->value;
            } else if ((symbol->flags & SYM_DEBUGGING) && !(symbol->flags & SYM_DEBUGGING_RELOC)) {
            } else if (section == ruk_undefined_section()) {
                native.section_number = 0;
                native.value = 0;
            } else if (section) {
                ruk_section* output = output_of(section);
                // A hidden label is placed by the load address of its output section, other
                // symbols by the virtual address.
                const ruk_vma base = native.storage_class == C_HIDDEN_LABEL ? output->lma : output->vma;
                native.value = symbol->value + section->output_offset + (output == ruk_absolute_section() ? 0 : base);
                native.section_number =
                    static_cast<int16_t>(output == ruk_absolute_section() ? -1 : output->target_index);
            } else {
                RUK_ASSERT(section != nullptr);
                native.section_number = -1;
            }
            // Auxiliary entries are numbered as well: a symbol at index 10 with two auxiliaries
            // takes 10 to 12, and the next symbol gets 13. resolve_entry_links reads these
            // numbers.
            for (coff_entry& entry : each.entries)
                entry.output_index = next++;
        } else {
            next += 1 + each.foreign.aux_count;
        }
        plan.push_back(each);
    }
    // The total number of entries, which write_relocations uses as the bound for symbol indices.
    if (coff_private_data* data = coff_data(file))
        data->conversion_size = next;
}

// Turns links that hold indices into the owner's table into output indices. It needs a pass of its
// own because an entry may refer to a later one, whose number is unknown until order_and_number
// has finished.
void symbol_writer::resolve_entry_links()
{
    for (planned& each : plan) {
        if (!each.coff || each.dropped)
            continue;
        std::vector<coff_entry>& table = coff_data(each.symbol->owner)->entries;
        // An index beyond the owner's table becomes 0 and is not looked up.
        auto output_of_entry = [&](uint32_t index) { return index < table.size() ? table[index].output_index : 0; };
        coff_entry& entry = each.entries[0];
        if (entry.fix_value) {
            entry.symbol.value = output_of_entry(entry.symbol.value);
            entry.fix_value = false;
        }
        if (entry.fix_line) {
            ruk_section* output = output_of(each.symbol->section);
            // The value counts line records from the start of the section's table and becomes a
            // file position: with the table at 0x400 and records of 6 bytes, value 3 gives 0x412.
            // The output section is fetched first because the symbol is moved to the absolute
            // section next.
            entry.symbol.value = static_cast<uint32_t>(output->line_filepos + entry.symbol.value * backend.line_entry_size);
            each.symbol->section = ruk_absolute_section();
            RUK_ASSERT(each.symbol->flags & SYM_DEBUGGING);
            entry.fix_line = false;
        }
        for (coff_entry& aux : each.entries.subspan(1)) {
            if (aux.fix_tag)
                aux.aux.tag_index = static_cast<int32_t>(output_of_entry(aux.aux.tag_index));
            if (aux.fix_end)
                aux.aux.end_index = static_cast<int32_t>(output_of_entry(aux.aux.end_index));
            if (aux.fix_scnlen)
                aux.aux.csect_length = output_of_entry(aux.aux.csect_length);
            // The flags are cleared because the fields now hold output indices; converting them a
            // second time would look up the wrong entries.
            aux.fix_tag = aux.fix_end = aux.fix_scnlen = false;
        }
    }
}

// Counts the records of each symbol's run and adds them to its output section. Without output
// symbols the counts already stored in the sections are summed instead.
uint32_t symbol_writer::count_line_numbers()
{
    uint32_t total = 0;
    if (file->outsymbols.empty()) {
        for (const ruk_section* section : file->sections)
            total += section->lineno_count;
        return total;
    }
    // The counts are built up from zero below, so a count left from elsewhere would be added twice
    // and spoil the table positions.
    for (ruk_section* section : file->sections)
        RUK_ASSERT(section->lineno_count == 0);
    for (ruk_symbol* symbol : file->outsymbols) {
        const coff_symbol* coff = coff_symbol_view(symbol);
        if (!coff || !coff->lineno || !symbol->section || !symbol->section->owner)
            continue;
        ruk_section* output = output_of(symbol->section);
        const ruk_line_number* line = coff->lineno;
        uint32_t count = 1;
        for (++line; line->line != 0; ++line)
            ++count;
        if (!is_pseudo_section(output))
            output->lineno_count += count;
        total += count;
    }
    return total;
}

// Appends one name to the .debug section: a length prefix, the text and a zero. The section must
// already exist with room for it, which the layout provides.
bool symbol_writer::put_debug_name(std::string_view name, coff_internal_symbol& entry)
{
    if (!debug)
        debug = ruk_get_section_by_name(file, ".debug");
    if (!debug)
        RUK_ABORT();
    std::vector<byte> bytes(backend.debug_name_prefix_size);
    // The stored length includes the terminating zero but not the prefix itself.
    if (backend.debug_name_prefix_size == 4)
        store_u32(bytes.data(), file->target->data_order(), static_cast<uint32_t>(name.size() + 1));
    else
        store_u16(bytes.data(), file->target->data_order(), static_cast<uint16_t>(name.size() + 1));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    // write_symbols is in the middle of writing the table one entry after another, so the file
    // position is saved and restored around this write.
    const ruk_position kept = ruk_tell(file);
    if (!write_at(file, debug->filepos + debug_size, bytes) || !ruk_seek(file, kept))
        RUK_ABORT();
    std::ranges::fill(entry.name, 0);
    // The offset points at the text, behind the prefix: with 13 bytes already used and a prefix of
    // 2 it is 15. The first four name bytes stay zero to show that the name is stored elsewhere.
    store_u32(entry.name.data() + 4, byte_order::big, debug_size + backend.debug_name_prefix_size);
    debug_size += static_cast<uint32_t>(bytes.size());
    return true;
}

void symbol_writer::fix_name(planned& each, coff_internal_symbol& entry, coff_internal_aux* first_aux)
{
    // An empty name is replaced, so no entry is written with a blank one.
    std::string_view name = *each.symbol->name ? each.symbol->name : "strange";
    auto to_strings = [&](std::string_view text) {
        // Offsets count from the start of the string table, whose first four bytes hold its size.
        // The first string is at 4, and after an eight-character string the next is at 4 + 9 = 13.
        const uint32_t offset = string_size + 4;
        strings.emplace_back(text);
        string_size += static_cast<uint32_t>(text.size() + 1);
        return offset;
    };
    std::ranges::fill(entry.name, 0);
    // A file entry is itself named ".file", and the real name goes into the first auxiliary. A
    // name too long for that field goes to the string table, or is cut when the backend has no
    // long file names.
    if (entry.storage_class == C_FILE && entry.aux_count > 0 && first_aux) {
        if (backend.names_in_strings)
            store_u32(entry.name.data() + 4, byte_order::big, to_strings(".file"));
        else
            std::ranges::copy(std::string_view(".file"), entry.name.begin());
        first_aux->file_name = {};
        if (name.size() > backend.file_name_length && backend.long_file_names)
            store_u32(first_aux->file_name.data() + 4, byte_order::big, to_strings(name));
        else
            std::copy_n(name.begin(), std::min<size_t>(name.size(), backend.file_name_length),
                        first_aux->file_name.begin());
        return;
    }
    // Exactly eight characters still fit in the entry and then have no terminating zero.
    if (name.size() > 8 || backend.names_in_strings) {
        if (backend.name_in_debug_section && backend.name_in_debug_section(entry))
            put_debug_name(name, entry);
        else
            store_u32(entry.name.data() + 4, byte_order::big, to_strings(name));
        return;
    }
    std::ranges::copy(name, entry.name.begin());
}

// Writes the entries in plan order and then the string table straight after them. Strings are
// gathered while the entries are written, because an entry holds the offset of its name, so the
// table can only follow.
bool symbol_writer::write_symbols(ruk_position position)
{
    if (!ruk_seek(file, position))
        return false;
    // Section names too long for a header come first in the string table.
    if (backend.long_section_names)
        for (const ruk_section* section : file->sections)
            if (const std::string_view name = section->name; name.size() > 8) {
                strings.emplace_back(name);
                string_size += static_cast<uint32_t>(name.size() + 1);
            }
    std::vector<byte> buffer(backend.symbol_entry_size);
    auto write_entries = [&](coff_internal_symbol& symbol, std::span<coff_internal_aux> auxes) {
        // One buffer serves all entries, since symbol and auxiliary entries have the same size in
        // the file.
        backend.write_symbol_entry(symbol, buffer);
        if (!ruk_write_all(file, buffer))
            return false;
        for (size_t i = 0; i < auxes.size(); ++i) {
            backend.write_aux_entry(auxes[i], symbol.type, symbol.storage_class, static_cast<int>(i),
                                    static_cast<int>(auxes.size()), buffer);
            if (!ruk_write_all(file, buffer))
                return false;
        }
        written += static_cast<uint32_t>(1 + auxes.size());
        return true;
    };
    for (planned& each : plan) {
        if (each.dropped)
            continue;
        if (!each.coff) {
            if (each.symbol->flags & SYM_FILE)
                each.foreign.storage_class = C_FILE;
            fix_name(each, each.foreign, each.foreign_has_aux ? &each.foreign_aux : nullptr);
            if (!write_entries(each.foreign, each.foreign_has_aux ? std::span(&each.foreign_aux, 1)
                                                                  : std::span<coff_internal_aux>()))
                return false;
            continue;
        }
        // Line numbers: the function's start names its entry, and the rest are moved with the section.
        coff_symbol* coff = each.coff;
        ruk_section* section = each.symbol->section;
        // done_lineno keeps a run from being moved twice, which would add the section's address to
        // its offsets again.
        if (coff->lineno && !coff->done_lineno && section && section->owner) {
            ruk_section* output = output_of(section);
            ruk_line_number* line = coff->lineno;
            // The opening record holds a symbol index where the others hold an address, so it gets
            // the index assigned by order_and_number.
            line->offset = each.index;
            if (each.entries.size() > 1)
                each.entries[1].aux.line_pointer = static_cast<uint32_t>(output->moving_line_filepos);
            uint32_t count = 1;
            // Offsets within the input section become output addresses: 8 with a section address
            // of 0x1000 and an output offset of 0x200 gives 0x1208. The loop also counts the
            // records, which moves the position on for the next function.
            for (++line; line->line != 0; ++line, ++count)
                line->offset += output->vma + section->output_offset;
            coff->done_lineno = true;
            if (!is_pseudo_section(output))
                output->moving_line_filepos += count * backend.line_entry_size;
        }
        std::vector<coff_internal_aux> auxes;
        for (coff_entry& aux : each.entries.subspan(1))
            auxes.push_back(aux.aux);
        // The entry and its auxiliaries are copied before the class and name are changed, so the
        // loaded table keeps its own names and classes.
        coff_internal_symbol entry = each.entries[0].symbol;
        entry.storage_class = corrected_class(file, each.symbol, entry);
        fix_name(each, entry, auxes.empty() ? nullptr : &auxes[0]);
        if (!write_entries(entry, auxes))
            return false;
    }
    std::vector<byte> table(4);
    // The size stored at the front includes its own four bytes, so a table without strings still
    // holds the value 4.
    store_u32(table.data(), file->target->header_order(), string_size + 4);
    for (const std::string& text : strings) {
        table.insert(table.end(), text.begin(), text.end());
        table.push_back(0);
    }
    if (!ruk_write_all(file, table))
        return false;
    // Every byte reserved by the layout must have been used. Fewer or more would mean that the two
    // sides disagree on which names go to .debug.
    if (debug)
        RUK_ASSERT(debug_size == debug->rawsize);
    return true;
}

// Walks the symbols in the same order as write_symbols, so each run lands at the position that was
// stored in its function's auxiliary entry.
bool symbol_writer::write_line_numbers()
{
    std::vector<byte> buffer(backend.line_entry_size);
    for (ruk_section* section : file->sections) {
        if (!section->lineno_count)
            continue;
        if (!ruk_seek(file, section->line_filepos))
            return false;
        for (ruk_symbol* symbol : file->outsymbols) {
            if (!symbol->section || output_of(symbol->section) != section)
                continue;
            const ruk_line_number* line = coff_get_lineno(symbol->owner, symbol);
            if (!line)
                continue;
            backend.write_line_entry({.address = static_cast<uint32_t>(line->offset), .line = 0}, buffer);
            if (!ruk_write_all(file, buffer))
                return false;
            for (++line; line->line != 0; ++line) {
                backend.write_line_entry(
                    {.address = static_cast<uint32_t>(line->offset), .line = static_cast<uint16_t>(line->line)},
                    buffer);
                if (!ruk_write_all(file, buffer))
                    return false;
            }
        }
    }
    return true;
}

// Runs after order_and_number, since it needs output_index, first_undefined and conversion_size. A
// relocation without a symbol, or against the absolute section's symbol, is written with index
// 0xffffffff.
bool symbol_writer::write_relocations()
{
    std::unordered_set<const ruk_symbol*> written_symbols;
    for (const ruk_symbol* symbol : file->outsymbols)
        written_symbols.insert(symbol);
    std::vector<byte> buffer(backend.reloc_entry_size);
    const uint32_t limit = coff_data(file)->conversion_size;
    for (ruk_section* section : file->sections) {
        if (section->orelocation.empty())
            continue;
        if (!ruk_seek(file, section->rel_filepos))
            return false;
        for (const ruk_reloc_entry* reloc : section->orelocation) {
            const ruk_symbol* symbol = reloc->symbol;
            coff_internal_reloc out{.address = reloc->address + section->vma};
            if (!symbol || symbol == ruk_absolute_section()->symbol) {
                out.symbol_index = 0xffffffff;
            } else {
                // A relocation may name another file's symbol that is not in the output itself. An
                // undefined symbol of the same name then stands in for it, and if there is none
                // the lookup below fails.
                if (symbol->owner != file && !written_symbols.contains(symbol)) {
                    const auto& all = file->outsymbols;
                    const auto same = std::find_if(all.begin() + std::min<size_t>(first_undefined, all.size()),
                                                   all.end(), [&](const ruk_symbol* s) {
                                                       return std::string_view(s->name) == symbol->name;
                                                   });
                    if (same != all.end())
                        symbol = *same;
                }
                const auto found = output_index.find(symbol);
                // A missing symbol gets an index above the limit, so one test catches both a
                // failed lookup and an index out of range.
                out.symbol_index = found == output_index.end() ? limit + 1 : found->second;
                if (out.symbol_index >= limit) {
                    ruk_file_error(file, "reloc against a non-existant symbol index: %d",
                                   static_cast<int32_t>(out.symbol_index));
                    return ruk_fail(ruk_error_type::bad_value);
                }
            }
            out.type = static_cast<uint16_t>(reloc->howto ? reloc->howto->type : 0);
            if (reloc->howto)
                out.size = static_cast<uint8_t>((reloc->howto->bit_size - 1) |
                                                (reloc->howto->overflow == ruk_overflow_kind::is_signed ? 0x80 : 0));
            backend.write_reloc_entry(out, buffer);
            if (!ruk_write_all(file, buffer))
                return false;
        }
    }
    return true;
}

// A value other than 0xFFFF set in the file's data wins; otherwise the architecture and machine
// decide, and an unknown architecture gives 0.
uint16_t cpu_type_of(const ruk_file* file, const xcoff_private_data& data)
{
    if (data.cpu_type != 0xFFFF)
        return data.cpu_type;
    const ruk_arch_info* arch = ruk_get_arch_info(file);
    if (arch->arch == ruk_architecture::rs6000)
        return 4;
    if (arch->arch == ruk_architecture::powerpc)
        return arch->mach == ruk_mach_ppc ? 3 : 1;
    return 0;
}

// Section numbers come from target_index, which the layout assigns from 1, so 0 stands for a
// section that the file does not have. The full fields are filled only when the full header is in
// use.
coff_opt_header aux_header(ruk_file* file, const xcoff_private_data& data)
{
    coff_opt_header opt;
    opt.magic = (file->flags & FILE_D_PAGED) ? 0x010B : (file->flags & FILE_WP_TEXT) ? 0x0108 : 0x0107;
    const ruk_section* text = ruk_get_section_by_name(file, ".text");
    const ruk_section* data_section = ruk_get_section_by_name(file, ".data");
    const ruk_section* bss = ruk_get_section_by_name(file, ".bss");
    const ruk_section* loader = ruk_get_section_by_name(file, ".loader");
    if (text) {
        opt.text_size = text->size;
        opt.text_start = text->size ? text->vma : 0;
    }
    if (data_section) {
        opt.data_size = data_section->size;
        opt.data_start = data_section->vma;
    }
    if (bss) {
        opt.bss_size = bss->size;
        // The data start is lowered when a non-empty .bss begins before .data, so that it covers
        // both.
        if (bss->size && bss->vma < opt.data_start)
            opt.data_start = bss->vma;
    }
    opt.entry = file->start_address;
    if (data.full_aux_header || wants_full_aux(file)) {
        opt.version = 1;
        opt.entry_section = static_cast<uint16_t>(data.entry_section);
        // Without an entry section the start address is replaced by all ones, since 0 could be a
        // real address.
        if (data.entry_section == 0)
            opt.entry = 0xFFFFFFFF;
        opt.text_section = static_cast<uint16_t>(text ? text->target_index : 0);
        opt.text_align = static_cast<uint16_t>(text ? text->alignment_power : 0);
        opt.data_section = static_cast<uint16_t>(data_section ? data_section->target_index : 0);
        opt.data_align = static_cast<uint16_t>(data_section ? data_section->alignment_power : 0);
        opt.loader_section = static_cast<uint16_t>(loader ? loader->target_index : 0);
        opt.bss_section = static_cast<uint16_t>(bss ? bss->target_index : 0);
        opt.toc = data.toc;
        opt.toc_section = static_cast<uint16_t>(data.toc_section);
        opt.module_type = data.module_type;
        opt.max_stack = data.max_stack;
        opt.max_data = data.max_data;
        opt.cpu_type = cpu_type_of(file, data);
    }
    return opt;
}

// The section headers in order, then an overflow header for each section whose counts do not fit its own; the
// number written, or none when a write failed.
std::optional<unsigned> write_section_headers(ruk_file* file)
{
    const ruk_coff_backend& backend = coff_backend(file);
    std::vector<byte> buffer(backend.section_header_size);
    unsigned header_count = 0;
    for (ruk_section* section : file->sections) {
        coff_section_header header = named_header(section);
        header.physical_address = section->lma;
        header.virtual_address = section->vma;
        header.size = section->size;
        // An empty section, or one neither loaded nor holding contents, gets position 0 in its
        // header even if the layout assigned one.
        const bool placed = section->size && (section->flags & (ruk_section::LOAD | ruk_section::HAS_CONTENTS));
        header.contents_position = placed ? static_cast<uint32_t>(section->filepos) : 0;
        header.reloc_position = static_cast<uint32_t>(section->rel_filepos);
        header.line_position = static_cast<uint32_t>(section->line_filepos);
        // Both counts are set to 0xffff when either overflows, because the second header then
        // carries the two real numbers together.
        header.reloc_count = count_overflows(section) ? 0xffff : section->reloc_count;
        header.line_count = count_overflows(section) ? 0xffff : section->lineno_count;
        header.flags = type_flags(section);
        if (!backend.write_section_header(file, header, buffer) || !ruk_write_all(file, buffer))
            return std::nullopt;
        ++header_count;
    }
    for (ruk_section* section : file->sections) {
        if (!count_overflows(section))
            continue;
        coff_section_header header = named_header(section);
        // In an overflow header the address fields hold the real counts, and the two count fields
        // hold the number of the section it belongs to.
        header.physical_address = section->reloc_count;
        header.virtual_address = section->lineno_count;
        header.reloc_position = static_cast<uint32_t>(section->rel_filepos);
        header.line_position = static_cast<uint32_t>(section->line_filepos);
        header.reloc_count = header.line_count = static_cast<uint32_t>(section->target_index);
        header.flags = STYP_OVRFLO;
        if (!backend.write_section_header(file, header, buffer) || !ruk_write_all(file, buffer))
            return std::nullopt;
        ++header_count;
    }
    return header_count;
}

} // namespace

// Works in the order the file needs: final counts, layout, table positions, section headers,
// symbols, line numbers, relocations, and the file header last, because it states how many entries
// and headers were written.
bool coff_write_object_contents(ruk_file* file)
{
    xcoff_private_data* data = xcoff_data(file);
    // A file that was read is left as it was found.
    if (!data || data->recognized)
        return true;
    const ruk_coff_backend& backend = coff_backend(file);
    // Set in advance, so that a plain false return which sets no error of its own is reported as a
    // failed system call.
    ruk_set_error(ruk_error_type::system_call);
    // Relocations name their symbols by index: a file written without symbols keeps none, and its section headers
    // count none rather than point at records that are not there.
    const bool writes_relocations = !file->outsymbols.empty();
    for (ruk_section* section : file->sections)
        if (!section->orelocation.empty())
            section->reloc_count = writes_relocations ? static_cast<uint32_t>(section->orelocation.size()) : 0;
    symbol_writer symbols(file);
    // The counts must be known before a layout done here, since count_overflows reads them to
    // decide how many headers to reserve.
    const uint32_t line_count = symbols.count_line_numbers();
    if (!data->laid_out && !coff_compute_section_file_positions(file))
        return false;

    // The relocations of all sections come first, then all line numbers, then the symbol table. A
    // section without records gets position 0 and takes no space.
    uint64_t position = data->reloc_base;
    for (ruk_section* section : file->sections) {
        section->rel_filepos = section->reloc_count ? position : 0;
        position += uint64_t(section->reloc_count) * backend.reloc_entry_size;
    }
    for (ruk_section* section : file->sections) {
        // line_filepos stays at the start of the section's records, while moving_line_filepos
        // advances in write_symbols as each function's run is placed.
        section->line_filepos = section->moving_line_filepos = section->lineno_count ? position : 0;
        position += uint64_t(section->lineno_count) * backend.line_entry_size;
    }
    RUK_ASSERT(line_count == 0 || position > data->reloc_base);
    const ruk_position symbol_table_position = position;

    // The section headers follow the auxiliary header.
    const bool full = wants_full_aux(file);
    const unsigned aux_size = full ? full_aux_size : short_aux_size;
    if (!ruk_seek(file, backend.file_header_size + aux_size))
        return false;
    const std::optional<unsigned> header_count = write_section_headers(file);
    if (!header_count)
        return false;
    bool any_relocs = false, any_lines = false;
    for (const ruk_section* section : file->sections) {
        any_relocs |= section->reloc_count != 0;
        any_lines |= section->lineno_count != 0;
    }

    if (!file->outsymbols.empty()) {
        // From here outsymbols is in its final order. write_symbols must run before
        // write_line_numbers because it turns the record offsets into addresses and symbol
        // indices.
        symbols.order_and_number();
        symbols.resolve_entry_links();
        if (!symbols.write_symbols(symbol_table_position) || !symbols.write_line_numbers())
            return false;
    } else if (!ruk_seek(file, symbol_table_position)) {
        return false;
    }
    if (writes_relocations && !symbols.write_relocations())
        return false;
    // A link writes the symbol table itself and counts its entries.
    if (!data->linked_symbols) {
        data->entry_count = symbols.written;
        data->symbol_table_position = symbols.written ? symbol_table_position : 0;
    }
    const uint32_t entry_count = data->entry_count;

    coff_file_header header;
    const ruk_arch_info* arch = ruk_get_arch_info(file);
    header.magic = arch->arch == ruk_architecture::powerpc || arch->arch == ruk_architecture::rs6000 ? 0x1DF : 0;
    header.section_count = static_cast<uint16_t>(*header_count);
    header.symbol_table_position = static_cast<uint32_t>(data->symbol_table_position);
    header.symbol_count = entry_count;
    header.opt_header_size = static_cast<uint16_t>(aux_size);
    // Several of these bits report an absence: they are set when the file has no relocations, no
    // line numbers or no symbols.
    header.flags = (any_relocs ? 0 : COFF_F_RELFLG) | (any_lines ? 0 : COFF_F_LNNO) |
                   ((file->flags & FILE_EXEC_P) ? COFF_F_EXEC : 0) |
                   (file->target->byteorder == byte_order::little ? 0x0100 : 0x0200) |
                   ((file->flags & FILE_DYNAMIC) ? COFF_F_SHROBJ : 0) |
                   (ruk_get_section_by_name(file, ".loader") ? 0x1000 : 0) | (entry_count ? 0 : COFF_F_LSYMS);
    // With symbols in the table the flag for missing relocations is cleared, even if no section
    // has any.
    if (entry_count)
        header.flags &= ~COFF_F_RELFLG;
    std::vector<byte> file_header(backend.file_header_size);
    backend.write_file_header(header, file_header);
    std::vector<byte> opt(aux_size);
    backend.write_opt_header(aux_header(file, *data), opt);
    // The auxiliary header follows the file header without a seek, and the section headers written
    // earlier start right after it.
    return write_at(file, 0, file_header) && ruk_write_all(file, opt);
}

} // namespace kiv
