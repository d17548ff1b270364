// Reading XCOFF objects: the private record, the architecture, section flags, the symbol table with its line numbers,
// relocations and their kinds, and the two vectors.
#include "ruk/coff/xcoff_link.h"

#include "ruk/archive.h"
#include "ruk/reloc_codes.h"
#include "ruk/report.h"
#include "utility/ascii.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kiv {

namespace {

// A symbol may have no section, so a null section counts as address 0 and the subtractions and
// sums that use this need no test of their own.
uint32_t section_address(const ruk_section* section)
{
    return section ? section->vma : 0;
}

// Flags and value of a symbol from its storage class.
void classify(ruk_file* file, coff_symbol& symbol, const coff_entry& entry, std::span<coff_entry> table)
{
    const coff_internal_symbol& native = entry.symbol;
    const uint8_t storage_class = native.storage_class;
    // Raw values are virtual addresses while a symbol's value is an offset in its section. A value
    // of 0x10000120 in a section at 0x10000100 becomes 0x20.
    const uint32_t relative = native.value - section_address(symbol.section);
    // Debugging symbols keep the raw value, since it need not be an address from which a section
    // base could be taken.
    auto debugging = [&] {
        symbol.flags = SYM_DEBUGGING;
        symbol.value = native.value;
    };
    switch (storage_class) {
    case C_NULL:
        // An empty entry, or one that a tool deleted, stands for nothing.
        if ((native.type == 0 && native.value == 0 && native.section_number == 0) || native.value == 0x00DE1E00) {
            symbol.flags = 0;
            symbol.value = 0;
            return;
        }
        // A null-class entry with real content leaves the switch and is reported below like an
        // unknown class.
        break;
    case C_EXT:
    case C_WEAKEXT:
    case C_WEAKEXT_COFF:
    case C_WEAKEXT_NT:
    case C_HIDEXT:
        if (storage_class == C_HIDEXT) {
            // The warning does not stop the work: the symbol is still entered as a local one.
            if (native.section_number == 0)
                ruk_error_handler("warning: %s: local symbol `%s' has no section", ruk_display_name(file),
                                  symbol.name);
            symbol.flags = SYM_LOCAL;
            symbol.value = relative;
            if (xcoff_is_function_type(native.type))
                symbol.flags |= SYM_FUNCTION | SYM_NOT_AT_END;
        } else if (native.section_number > 0) {
            // A positive section number means the symbol is defined here, so its value is relative
            // to that section.
            symbol.flags = SYM_GLOBAL;
            symbol.value = relative;
            if (xcoff_is_function_type(native.type))
                symbol.flags |= SYM_FUNCTION | SYM_NOT_AT_END;
        } else if (native.section_number == 0 && native.value != 0) {
            // No section but a non-zero value is the COFF form of a common symbol. The value is
            // then its size, not an address, and no section base is subtracted.
            symbol.section = ruk_common_section();
            symbol.value = native.value;
        } else {
            // Section number 0 with value 0 is a plain undefined reference. A negative number
            // keeps the section found by number and the raw value, as there is no real section to
            // measure from.
            symbol.section = native.section_number == 0 ? ruk_undefined_section() : symbol.section;
            symbol.value = native.section_number == 0 ? 0 : native.value;
        }
        // These checks sit after the branches because they add bits to whatever flags were chosen;
        // moved before them, the assignments above would wipe the bits out.
        if (native.aux_count)
            symbol.flags |= SYM_NOT_AT_END;
        if (storage_class == C_WEAKEXT_NT || storage_class == C_WEAKEXT)
            symbol.flags |= SYM_WEAK;
        return;
    case C_STAT:
    case C_LABEL:
    case 110:
    case C_DWARF:
        // Section number -2 is COFF's mark for a debugging entry, which must not appear as an
        // ordinary local symbol.
        symbol.flags = native.section_number == -2 ? SYM_DEBUGGING : SYM_LOCAL;
        symbol.value = relative;
        return;
    case C_HIDDEN_LABEL:
        symbol.flags = SYM_GLOBAL;
        symbol.value = native.value;
        return;
    case C_BLOCK:
    case C_FCN:
    case 255:
        symbol.flags = SYM_LOCAL;
        symbol.value = relative;
        return;
    case C_BINCL:
    case C_EINCL: {
        // An include marker's value is a file offset into some section's line number table. The
        // loop finds the table that holds it and turns the offset into an entry index. If no table
        // matches, the value stays 0 and the section is left as it was.
        symbol.flags = SYM_DEBUGGING;
        symbol.value = 0;
        for (ruk_section* section : file->sections) {
            const ruk_position start = section->line_filepos;
            const ruk_position end = start + ruk_position(section->lineno_count) * 6;
            // The range is half open, and a line entry takes 6 bytes. With a table at 0x400 and 10
            // entries, the end is 0x43C, and a value of 0x412 gives index 3.
            if (native.value >= start && native.value < end) {
                symbol.section = section;
                symbol.value = static_cast<uint32_t>((native.value - start) / 6);
                // The symbol's value is now a line index rather than an address, and the raw entry
                // has to carry that fact. The cast is needed because the entry arrives as const.
                const_cast<coff_entry&>(entry).fix_line = true;
                break;
            }
        }
        return;
    }
    case C_BSTAT:
        symbol.flags = SYM_DEBUGGING;
        symbol.value = native.value;
        // The value is an index into the raw symbol table. Only an index inside the table is
        // marked for fixing, so nobody follows one that points past its end.
        if (native.value < table.size())
            const_cast<coff_entry&>(entry).fix_value = true;
        return;
    case 1:
    case 4:
    case 8:
    case 9:
    case C_STRTAG:
    case 11:
    case C_UNTAG:
    case 13:
    case C_ENTAG:
    case 16:
    case 17:
    case 18:
    case 19:
    case 102:
    case C_FILE:
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134:
    case 135:
    case 136:
    case 137:
    case 140:
    case 141:
    case 142:
    case 144:
        debugging();
        return;
    default: break;
    }
    // Reached by unknown classes and by null-class entries with content. The file stays readable:
    // the error is reported and the symbol is kept as a debugging one.
    ruk_file_error(file, "Unrecognized storage class %d for %s symbol `%s'", storage_class,
                   symbol.section ? symbol.section->name : "*unknown*", symbol.name);
    debugging();
}

// Runs after the symbols are classified, since it needs each raw entry's owner and compares the
// functions' final values. A section whose table can't be read is skipped with a warning, and the
// other sections are still handled.
void read_line_numbers(ruk_file* file, coff_private_data&, std::span<coff_entry> table)
{
    for (ruk_section* section : file->sections) {
        if (!section->lineno_count)
            continue;
        // Loading twice would replace an array that function symbols already point into. The
        // symbols_read flag in xcoff_read_symbols keeps a completed read from being repeated.
        RUK_ASSERT(section->lineno == nullptr);
        const auto raw = ruk_read_block(file, section->line_filepos, uint64_t(section->lineno_count) * 6);
        if (!raw) {
            ruk_file_error(file, "warning: line number table read failed");
            continue;
        }
        // The array has one entry more than the count, and the loops here never fill it. It lives
        // in the file's memory because the section and the functions keep pointers into it.
        std::span<ruk_line_number> lines = file->memory.make_array<ruk_line_number>(section->lineno_count + 1);
        std::vector<coff_symbol*> starts;
        bool sorted = true;
        for (uint32_t i = 0; i < section->lineno_count; ++i) {
            coff_internal_line line;
            coff_backend(file).read_line_entry(std::span(*raw).subspan(i * 6, 6), line);
            if (line.line != 0) {
                lines[i] = {.line = line.line, .offset = line.address - section->vma};
                continue;
            }
            uint32_t index = line.address;
            // The bounds test must come first, as the other two index the table. Auxiliary entries
            // have no symbol of their own and can't name a function.
            if (index >= table.size() || table[index].is_aux || !table[index].owner) {
                ruk_file_error(file, "warning: illegal symbol index %u in line numbers", index);
                // A bad index falls back to the first table entry, so the line entry still gets a
                // function unless the table is empty or that entry has no owner.
                index = 0;
            }
            coff_symbol* function = table.empty() ? nullptr : table[index].owner;
            lines[i] = {.line = 0, .function = function};
            if (!function)
                continue;
            if (function->lineno)
                ruk_file_error(file, "warning: duplicate line number information for `%s'", function->name);
            // With duplicates the later block wins, because the pointer is simply overwritten
            // after the warning.
            function->lineno = &lines[i];
            // Comparing with the previous function is enough to detect disorder. Equal values
            // still count as sorted.
            if (!starts.empty() && starts.back()->value > function->value)
                sorted = false;
            starts.push_back(function);
        }
        section->lineno = lines.data();
        // Tables already in order keep the first array, which saves the second allocation and the
        // copy.
        if (sorted || starts.empty())
            continue;
        // Put each function's block in the order of the functions' values.
        std::vector<std::pair<uint32_t, uint32_t>> blocks; // start, length
        // A block is a function entry plus the entries up to the next function entry. For F at
        // 0x40 with two lines, then G at 0x10 with one, the blocks are {0, 3} and {3, 2}. After
        // sorting, the rebuilt table holds G's two entries, then F's three.
        for (uint32_t i = 0; i < section->lineno_count; ++i)
            if (lines[i].line == 0 && lines[i].function) {
                uint32_t end = i + 1;
                while (end < section->lineno_count && !(lines[end].line == 0 && lines[end].function))
                    ++end;
                blocks.push_back({i, end - i});
            }
        // The sort is stable so that functions with equal values keep their order from the file.
        std::ranges::stable_sort(blocks, [&](auto a, auto b) {
            return lines[a.first].function->value < lines[b.first].function->value;
        });
        std::span<ruk_line_number> rebuilt = file->memory.make_array<ruk_line_number>(section->lineno_count + 1);
        uint32_t at = 0;
        for (auto [start, length] : blocks) {
            std::copy_n(lines.begin() + start, length, rebuilt.begin() + at);
            // The function still points into the old array, so it has to be moved to the copy
            // along with its block.
            rebuilt[at].function->lineno = &rebuilt[at];
            at += length;
        }
        section->lineno = rebuilt.data();
    }
}

} // namespace

// Gives null when the file has no private record or one of another type, so callers that can run
// that early or on foreign files must test the result.
xcoff_private_data* xcoff_data(const ruk_file* file)
{
    return dynamic_cast<xcoff_private_data*>(file->format_data.get());
}

bool xcoff_set_object_format(ruk_file* file)
{
    // Assigning the new record destroys the one the file held before, so pointers obtained earlier
    // from xcoff_data must not be used afterwards.
    file->format_data = std::make_unique<xcoff_private_data>();
    return true;
}

// Makes a fresh record and fills it from the headers. The file owns the record; the returned
// pointer is only a view of it.
coff_private_data* xcoff_private_from_headers(ruk_file* file, const coff_file_header& header,
                                              const coff_opt_header* opt)
{
    if (!xcoff_set_object_format(file))
        return nullptr;
    xcoff_private_data* data = xcoff_data(file);
    data->symbol_table_position = header.symbol_table_position;
    data->entry_count = header.symbol_count;
    // The header counts raw entries, auxiliary ones included, so this is an upper limit for the
    // number of symbols and the right size for a map indexed by raw entry.
    data->conversion_size = header.symbol_count;
    data->time_stamp = header.time_stamp;
    if (header.flags & COFF_F_SHROBJ)
        file->flags |= FILE_DYNAMIC;
    // Object files often carry a short optional header or none. The TOC, alignment and module
    // fields are taken only if the declared size covers the full form; otherwise they keep the
    // record's defaults.
    if (opt && header.opt_header_size >= xcoff_backend.opt_header_size) {
        data->full_aux_header = true;
        data->toc = opt->toc;
        data->toc_section = opt->toc_section;
        data->entry_section = opt->entry_section;
        data->text_align_power = opt->text_align;
        data->data_align_power = opt->data_align;
        data->module_type = opt->module_type;
        data->cpu_type = opt->cpu_type;
        data->max_data = opt->max_data;
        data->max_stack = opt->max_stack;
    }
    return data;
}

// Needs the private record to exist, since the processor type is looked up there first. After that
// comes the type field of a leading C_FILE symbol, and last the default that belongs to the target
// vector.
bool xcoff_arch_from_header(ruk_file* file, const coff_file_header& header)
{
    if (header.magic != 0x1D8 && header.magic != 0x1DD && header.magic != 0x1DF) {
        // An unfamiliar magic number is not a failure here: the file gets the unknown architecture
        // and the call succeeds.
        file->arch_info = &ruk_unknown_arch;
        return true;
    }
    const xcoff_private_data* data = xcoff_data(file);
    const ruk_target* vector = file->target;
    const bool powermac = vector == &ruk_xcoff_powermac_vector;
    ruk_architecture arch = powermac ? ruk_architecture::powerpc : ruk_architecture::rs6000;
    uint32_t mach = powermac ? ruk_mach_ppc : ruk_mach_rs6k;
    int cpu = -1;
    // 0xFFFF is treated as no processor type given. Otherwise only the low byte counts, so 0x0103
    // selects case 3.
    if (data->cpu_type != 0xFFFF) {
        cpu = data->cpu_type & 0xff;
    } else if (header.symbol_count) {
        // A COFF symbol entry is 18 bytes long, and only the first is needed. It is read straight
        // from the file, so the symbol table need not be loaded at this point.
        std::array<byte, 18> first{};
        if (!ruk_read_at(file, header.symbol_table_position, first))
            return false;
        coff_internal_symbol symbol;
        xcoff_backend.read_symbol_entry(first, symbol);
        if (symbol.storage_class == C_FILE)
            cpu = symbol.type & 0xff;
    }
    switch (cpu) {
    case 1: arch = ruk_architecture::powerpc, mach = ruk_mach_ppc_601; break;
    case 2: arch = ruk_architecture::powerpc, mach = ruk_mach_ppc_620; break;
    case 3: arch = ruk_architecture::powerpc, mach = ruk_mach_ppc; break;
    case 4: arch = ruk_architecture::rs6000, mach = ruk_mach_rs6k; break;
    // Other numbers, including the -1 that means nothing was found, keep the default chosen from
    // the vector.
    default: break;
    }
    return ruk_default_set_arch_mach(file, arch, mach);
}

bool xcoff_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach)
{
    // Any other architecture is refused before the file is touched.
    if (arch != ruk_architecture::unknown && arch != ruk_architecture::rs6000 && arch != ruk_architecture::powerpc)
        return false;
    return ruk_default_set_arch_mach(file, arch, mach);
}

// Works out the flags in steps: type bits first, then the section's name if no more specific type
// bit decides. Returns false only when there is nowhere to store the result.
bool xcoff_section_flags(ruk_file*, const coff_section_header& header, const char* name, ruk_section*,
                         uint32_t* out)
{
    if (!out)
        return false;
    const std::string_view text = name;
    const uint32_t type = header.flags;
    uint32_t flags = 0;
    const bool not_loaded = type & STYP_NOLOAD;
    // A text or data section that is not to be loaded describes a shared library's contents, so it
    // gets no ALLOC or LOAD and the name is not looked at.
    if (not_loaded && (type & STYP_TEXT)) {
        flags = ruk_section::NEVER_LOAD | ruk_section::CODE | ruk_section::COFF_SHARED_LIBRARY;
    } else if (not_loaded && (type & STYP_DATA)) {
        flags = ruk_section::NEVER_LOAD | ruk_section::DATA | ruk_section::COFF_SHARED_LIBRARY;
    } else {
        if (not_loaded)
            flags = ruk_section::NEVER_LOAD;
        else if (type & STYP_TEXT)
            flags = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE;
        else if (type & STYP_DATA)
            flags = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA;
        // This second chain adds to the flags chosen just above, except that padding clears them.
        // A text section named .foo ends in the last branch and still has ALLOC, LOAD and CODE,
        // while a section with only the DWARF bit gets DEBUGGING alone.
        if (type & STYP_BSS)
            flags |= ruk_section::ALLOC;
        else if (type & STYP_INFO)
            ;
        else if (type & STYP_PAD)
            flags = 0;
        else if (type & STYP_DWARF)
            flags |= ruk_section::DEBUGGING;
        else if (text == ".text")
            flags |= not_loaded ? ruk_section::CODE | ruk_section::COFF_SHARED_LIBRARY
                                : ruk_section::ALLOC | ruk_section::LOAD | ruk_section::CODE;
        else if (text == ".data")
            flags |= not_loaded ? ruk_section::DATA | ruk_section::COFF_SHARED_LIBRARY
                                : ruk_section::ALLOC | ruk_section::LOAD | ruk_section::DATA;
        else if (text == ".bss")
            flags |= ruk_section::ALLOC;
        else if (text.starts_with(".debug") || text.starts_with(".stab"))
            ;
        else
            flags |= ruk_section::ALLOC | ruk_section::LOAD;
    }
    // With both bits set, the result replaces everything worked out above, so this test has to
    // come last.
    if ((type & 0x8020) == 0x8020)
        flags = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::READONLY;
    *out = flags;
    return true;
}

// XCOFF's section header has 16-bit counts, so larger ones move to an extra overflow header. There
// the relocation count field names the real section, and the two address fields hold its
// relocation and line counts. For 70000 relocations in section 2, the fields read 2 and 70000.
void xcoff_overflow_section(ruk_file* file, ruk_section* section, const coff_section_header& header)
{
    // Headers with both bits of 0x8020 set are ordinary sections, which xcoff_section_flags makes
    // loadable and read-only, so they must not be taken for overflow headers.
    if (!(header.flags & STYP_OVRFLO) || (header.flags & 0x8020) == 0x8020)
        return;
    for (ruk_section* real : file->sections)
        if (real != section && real->target_index == static_cast<int>(header.reloc_count)) {
            real->reloc_count = header.physical_address;
            real->lineno_count = header.virtual_address;
            // The overflow header is no section of its own and leaves the list once its counts are
            // handed over. Removal changes the list being walked, so the return must follow at
            // once.
            if (!section->removed)
                ruk_section_list_remove(file, section);
            return;
        }
}

// Builds one symbol per primary raw entry in three passes: link symbols and entries, classify
// them, then attach line numbers. The order matters, as each pass uses what the one before it
// stored.
bool xcoff_read_symbols(ruk_file* file)
{
    coff_private_data* data = coff_data(file);
    // The flag is set only at the very end, so a failed load can be tried again, while a finished
    // one costs nothing and keeps existing symbol pointers valid.
    if (data->symbols_read)
        return true;
    std::vector<coff_entry>* loaded = coff_load_symbol_entries(file);
    if (!loaded)
        return false;
    std::span<coff_entry> table(*loaded);
    uint32_t count = 0;
    // Each step jumps over the auxiliary entries that follow a symbol. Counting first allows a
    // single allocation, so the pointers to symbols taken below stay good.
    for (uint32_t index = 0; index < table.size(); index += 1 + table[index].symbol.aux_count)
        ++count;
    std::span<coff_symbol> symbols = file->memory.make_array<coff_symbol>(count);
    // Maps raw index to symbol number. A symbol with two auxiliary entries followed by another
    // symbol gives 0, 0, 0, 1. Auxiliary slots stay 0, which looks like symbol 0, so users of the
    // map must check is_aux as well.
    data->conversion.assign(table.size(), 0);
    uint32_t number = 0;
    for (uint32_t index = 0; index < table.size(); index += 1 + table[index].symbol.aux_count, ++number) {
        coff_entry& entry = table[index];
        coff_symbol& symbol = symbols[number];
        data->conversion[index] = number;
        symbol.owner = file;
        symbol.name = entry.name;
        symbol.section = coff_section_by_number(file, entry.symbol.section_number);
        // This points into the loaded entry vector, which therefore must not be resized while the
        // symbols are in use.
        symbol.native = &entry;
        symbol.native_index = index;
        entry.owner = &symbol;
    }
    for (coff_symbol& symbol : symbols)
        classify(file, symbol, *symbol.native, table);
    data->symbols = symbols;
    file->symcount = count;
    read_line_numbers(file, *data, table);
    data->symbols_read = true;
    return true;
}

namespace {

// Source and destination masks are the same here, so the bits read from the field as an addend are
// exactly those written back.
constexpr ruk_reloc_howto row(uint32_t type, const char* name, unsigned shift, ruk_reloc_size size, unsigned bits,
                              bool pcrel, ruk_overflow_kind overflow, bool in_place, uint32_t mask)
{
    return {.type = type,
            .right_shift = shift,
            .size = size,
            .bit_size = bits,
            .pc_relative = pcrel,
            .overflow = overflow,
            .name = name,
            .partial_in_place = in_place,
            .source_mask = mask,
            .destination_mask = mask};
}

using enum ruk_reloc_size;
constexpr auto bitfield = ruk_overflow_kind::bit_field;
constexpr auto signed_ = ruk_overflow_kind::is_signed;
constexpr auto none = ruk_overflow_kind::none;

// Fills the gaps in the type numbers so that a row's position equals its type. The null name hides
// it from name searches, and the zero mask lets xcoff_rtype2howto accept it with any width.
const ruk_reloc_howto empty_row(uint32_t type)
{
    return row(type, nullptr, 0, byte, 0, false, none, false, 0);
}

// The first 28 rows are indexed directly by types 0x00 to 0x1b, so none may be added, dropped or
// moved there. The last three, at positions 28 to 30, are 16-bit forms that repeat types 0x08,
// 0x1a and 0x18 and are picked by explicit position.
const ruk_reloc_howto howtos[] = {
    row(0x00, "R_POS", 0, word, 32, false, bitfield, true, 0xffffffff),
    row(0x01, "R_NEG", 0, negated_word, 32, false, bitfield, true, 0xffffffff),
    row(0x02, "R_REL", 0, word, 32, true, signed_, true, 0xffffffff),
    row(0x03, "R_TOC", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x04, "R_RTB", 1, word, 32, false, bitfield, true, 0xffffffff),
    row(0x05, "R_GL", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x06, "R_TCL", 0, half, 16, false, bitfield, true, 0xffff),
    empty_row(0x07),
    row(0x08, "R_BA_26", 0, word, 26, false, bitfield, true, 0x3fffffc),
    empty_row(0x09),
    row(0x0a, "R_BR", 0, word, 26, true, signed_, true, 0x3fffffc),
    empty_row(0x0b),
    row(0x0c, "R_RL", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x0d, "R_RLA", 0, half, 16, false, bitfield, true, 0xffff),
    empty_row(0x0e),
    row(0x0f, "R_REF", 0, byte, 1, false, none, false, 0),
    empty_row(0x10),
    empty_row(0x11),
    row(0x12, "R_TRL", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x13, "R_TRLA", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x14, "R_RRTBI", 1, word, 32, false, bitfield, true, 0xffffffff),
    row(0x15, "R_RRTBA", 1, word, 32, false, bitfield, true, 0xffffffff),
    row(0x16, "R_CAI", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x17, "R_CREL", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x18, "R_RBA", 0, word, 26, false, bitfield, true, 0x3fffffc),
    row(0x19, "R_RBAC", 0, word, 32, false, bitfield, true, 0xffffffff),
    row(0x1a, "R_RBR_26", 0, word, 26, false, signed_, true, 0x3fffffc),
    row(0x1b, "R_RBRC", 0, half, 16, false, bitfield, true, 0xffff),
    row(0x08, "R_BA_16", 0, half, 16, false, bitfield, true, 0xfffc),
    row(0x1a, "R_RBR_16", 0, half, 16, false, signed_, true, 0xffff),
    row(0x18, "R_RBA_16", 0, half, 16, false, signed_, true, 0xffff),
};

// The name must be in the table, because the search result is dereferenced without a test for the
// end. It is meant for the fixed names in xcoff_reloc_type_lookup, not for names from input.
const ruk_reloc_howto* howto_named(std::string_view name)
{
    return &*std::ranges::find_if(howtos, [&](const ruk_reloc_howto& h) { return h.name && h.name == name; });
}

} // namespace

const ruk_reloc_howto* xcoff_dynamic_reloc_howto()
{
    static constexpr ruk_reloc_howto howto = row(0, "R_POS", 0, word, 32, false, bitfield, true, 0xffffffff);
    return &howto;
}

const ruk_reloc_howto* xcoff_rtype2howto(const coff_internal_reloc& reloc)
{
    // Besides guarding the array, this keeps types 28 to 30 from reaching the 16-bit rows by their
    // position.
    if (reloc.type > 0x1b)
        return nullptr;
    // The low five bits hold the field width minus one, and the higher bits are masked off. 0x1f
    // means 32 bits, 0x19 means 26, and 0x8f means 16.
    const unsigned bits = (reloc.size & 0x1f) + 1;
    if (bits == 16) {
        if (reloc.type == 0x08)
            return &howtos[28];
        if (reloc.type == 0x1a)
            return &howtos[29];
        if (reloc.type == 0x18)
            return &howtos[30];
    }
    const ruk_reloc_howto& howto = howtos[reloc.type];
    // Rows with an empty mask change no bits, so their width is irrelevant. For the rest the width
    // must agree: R_POS with size 0x0f asks for 16 bits where the row has 32, and the result is
    // null.
    if (howto.destination_mask == 0 || howto.bit_size == bits)
        return &howto;
    return nullptr;
}

const ruk_reloc_howto* xcoff_reloc_type_lookup(ruk_file*, ruk_reloc_code code)
{
    switch (code) {
    case RUK_RELOC_32:
    // A constructor table entry is a plain 32-bit address, so it shares the row for RUK_RELOC_32.
    case RUK_RELOC_CTOR: return howto_named("R_POS");
    case RUK_RELOC_NONE: return howto_named("R_REF");
    case RUK_RELOC_PPC_B26: return howto_named("R_BR");
    case RUK_RELOC_PPC_BA26: return howto_named("R_BA_26");
    case RUK_RELOC_PPC_TOC16: return howto_named("R_TOC");
    case RUK_RELOC_PPC_BA16: return howto_named("R_BA_16");
    default: return nullptr;
    }
}

const ruk_reloc_howto* xcoff_reloc_name_lookup(ruk_file*, std::string_view name)
{
    // Names are compared without regard to case, and the nameless filler rows are skipped before
    // their name is read.
    for (const ruk_reloc_howto& howto : howtos)
        if (howto.name && std::string_view(howto.name).size() == name.size() &&
            std::ranges::equal(name, std::string_view(howto.name),
                               [](char a, char b) { return to_lower(a) == to_lower(b); }))
            return &howto;
    return nullptr;
}

namespace {

std::optional<std::span<ruk_reloc_entry>> xcoff_canonicalize_reloc(ruk_file* file, ruk_section* section,
                                                                   ruk_symbol_span symbols)
{
    if (section->reloc_count == 0)
        return std::span<ruk_reloc_entry>();
    // The first successful result is kept on the section and returned again, whatever symbol list
    // a later call passes.
    if (!section->relocation.empty())
        return section->relocation;
    coff_private_data* data = coff_data(file);
    // Reading the symbols fills the conversion map and the raw entries that the index check below
    // depends on.
    if (!coff_backend(file).read_symbol_table(file))
        return std::nullopt;
    const auto relocs = coff_read_internal_relocs(file, section, false);
    if (!relocs)
        return std::nullopt;
    std::span<ruk_reloc_entry> entries = file->memory.make_array<ruk_reloc_entry>(relocs->size());
    for (size_t i = 0; i < relocs->size(); ++i) {
        const coff_internal_reloc& reloc = (*relocs)[i];
        ruk_reloc_entry& entry = entries[i];
        entry.address = reloc.address - section->vma;
        const uint32_t index = reloc.symbol_index;
        // The size test guards both lookups after it. The last test makes sure the symbol number
        // also fits the caller's list, which may be shorter than the file's own.
        const bool valid = index < data->conversion.size() && !data->entries[index].is_aux &&
                           data->conversion[index] < symbols.size();
        // Index 0xffffffff means a relocation without a symbol and passes silently. Other bad
        // indexes give a warning. Both are bound to the absolute section's symbol, so the entry
        // never lacks one.
        if (index == 0xffffffff || !valid) {
            if (index != 0xffffffff)
                ruk_file_error(file, "warning: illegal symbol index %d in relocs", static_cast<int32_t>(index));
            entry.symbol = ruk_absolute_section()->symbol;
            entry.addend = 0;
        } else {
            ruk_symbol* symbol = symbols[data->conversion[index]];
            entry.symbol = symbol;
            const coff_symbol* coff = coff_symbol_view(symbol);
            if (symbol->owner != file || (coff && coff->native && coff->native->symbol.section_number == 0))
                entry.addend = 0;
            else
                entry.addend = -(section_address(symbol->section) + symbol->value);
        }
        entry.howto = xcoff_rtype2howto(reloc);
        if (!entry.howto) {
            ruk_file_error(file, "illegal relocation type %d at address 0x%x", reloc.type, reloc.address);
            // One unknown relocation fails the whole section. The result is stored on the section
            // only after the loop, so no partial list is left behind.
            return ruk_fail_none(ruk_error_type::bad_value);
        }
    }
    section->relocation = entries;
    return entries;
}

bool xcoff_new_section_hook(ruk_file* file, ruk_section* section)
{
    const std::string_view name = section->name;
    const xcoff_private_data* data = xcoff_data(file);
    // Alignments are powers of two, so 3 means 8 bytes. The header's values for .text and .data
    // replace this only if the private record exists and the power is not 0.
    section->alignment_power = 3;
    if (data && data->text_align_power != 0 && name == ".text")
        section->alignment_power = data->text_align_power;
    else if (data && data->data_align_power != 0 && name == ".data")
        section->alignment_power = data->data_align_power;
    static constexpr std::string_view dwarf_names[] = {".dwinfo",  ".dwline", ".dwpbnms", ".dwpbtyp",
                                                       ".dwarnge", ".dwabrev", ".dwstr", ".dwrnges"};
    // DWARF sections get byte alignment, because padding between joined pieces would be read as
    // debugging data.
    if (std::ranges::find(dwarf_names, name) != std::end(dwarf_names))
        section->alignment_power = 0;
    if (!ruk_generic_new_section_hook(file, section))
        return false;
    // .stabstr has to be tested first, as it also begins with .stab. These settings come after the
    // generic hook and so have the last word on the alignment.
    if (name.starts_with(".stabstr"))
        section->alignment_power = 0;
    else if (name.starts_with(".stab"))
        section->alignment_power = 2;
    else if (name == ".ctors" || name == ".dtors")
        section->alignment_power = 2;
    return true;
}

bool xcoff_copy_private_file_data(ruk_file* input, ruk_file* output)
{
    // Having nothing to copy counts as success. The targets are compared by address, so the two
    // vectors defined below count as different formats.
    if (input->target != output->target)
        return true;
    const xcoff_private_data* from = xcoff_data(input);
    xcoff_private_data* to = xcoff_data(output);
    if (!from || !to)
        return true;
    to->full_aux_header = from->full_aux_header;
    to->toc = from->toc;
    to->text_align_power = from->text_align_power;
    to->data_align_power = from->data_align_power;
    to->module_type = from->module_type;
    to->cpu_type = from->cpu_type;
    to->max_data = from->max_data;
    to->max_stack = from->max_stack;
    // Section numbers belong to one file and must be translated through the output section. If the
    // input's section 2 ends up as the output's section 1, the TOC section becomes 1. Missing,
    // discarded or non-positive numbers become 0.
    auto output_number = [&](int number) {
        ruk_section* section = number > 0 ? coff_section_by_number(input, number) : nullptr;
        return section && section->owner && section->output_section ? section->output_section->target_index : 0;
    };
    to->toc_section = output_number(from->toc_section);
    to->entry_section = output_number(from->entry_section);
    return true;
}

ruk_line_result xcoff_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                        ruk_vma offset)
{
    return coff_find_nearest_line(file, section, symbols, offset);
}

} // namespace

// XCOFF stores DWARF under its own short section names, and this table lets the DWARF reader find
// them. The same names appear in xcoff_new_section_hook's list, and the two should stay in step.
constexpr ruk_dwarf_section_names xcoff_dwarf_names = {
    .info = ".dwinfo", .abbrev = ".dwabrev", .line = ".dwline", .str = ".dwstr", .ranges = ".dwrnges"};

// Holds the initializers shared by both vectors, so a change here affects both. Only the name is a
// parameter; everything is big-endian, and hooks without an XCOFF version use the generic or COFF
// ones.
#define XCOFF_VECTOR(vector_name)                                                                                    \
    .name = vector_name, .flavour = ruk_flavour::xcoff, .byteorder = byte_order::big,                              \
    .header_byteorder = byte_order::big, .object_flags = 0xff, .section_flags = 0x137, .ar_pad_char = '/',         \
    .ar_max_namelen = 15,                                                                                            \
    .check_format = {.object = coff_object_check, .archive = xcoff_archive_check},                                 \
    .set_format = {.object = xcoff_set_object_format, .archive = ruk_generic_mkarchive},                           \
    .write_contents = {.object = coff_write_object_contents, .archive = xcoff_write_archive_contents},             \
    .new_section_hook = xcoff_new_section_hook, .set_section_contents = xcoff_set_section_contents,                \
    .set_arch_mach = xcoff_set_arch_mach, .private_data = {.copy_private_file_data = xcoff_copy_private_file_data}, \
    .archive = {.slurp_armap = xcoff_slurp_armap,                                                                  \
                .slurp_extended_name_table = ruk_generic_true,                                                     \
                .truncate_arname = ruk_generic_none,                                                               \
                .read_ar_hdr = xcoff_read_ar_hdr,                                                                  \
                .write_ar_hdr = ruk_generic_write_ar_hdr,                                                          \
                .openr_next_archived_file = xcoff_openr_next_archived_file,                                        \
                .get_elt_at_index = ruk_generic_get_elt_at_index,                                                  \
                .stat_arch_elt = xcoff_stat_arch_elt,                                                              \
                .update_armap_timestamp = ruk_generic_true},                                                       \
    .symbols = {.canonicalize_symtab = coff_canonicalize_symtab,                                                   \
                .canonicalize_dynamic_symtab = xcoff_canonicalize_dynamic_symtab,                                  \
                .make_empty_symbol = coff_make_empty_symbol,                                                       \
                .make_debug_symbol = coff_make_debug_symbol,                                                       \
                .print_symbol = coff_print_symbol,                                                                 \
                .get_symbol_info = coff_get_symbol_info,                                                           \
                .is_local_label_name = ruk_generic_none},                                                          \
    .lines = {.get_lineno = coff_get_lineno,                                                                       \
              .find_nearest_line = xcoff_find_nearest_line,                                                        \
              .find_inliner_info = coff_find_inliner_info},                                                        \
    .relocs = {.canonicalize_reloc = xcoff_canonicalize_reloc,                                                     \
               .canonicalize_dynamic_reloc = xcoff_canonicalize_dynamic_reloc,                                     \
               .reloc_type_lookup = xcoff_reloc_type_lookup,                                                       \
               .reloc_name_lookup = xcoff_reloc_name_lookup},                                                      \
    .link = {.sizeof_headers = xcoff_sizeof_headers,                                                               \
             .link_hash_table_create = xcoff_link_table_create,                                                   \
             .link_add_symbols = xcoff_link_add_symbols,                                                          \
             .final_link = xcoff_final_link,                                                                      \
             .define_common_symbol = xcoff_define_common_symbol},                                                 \
    .coff_backend = &xcoff_backend,                             \
    .dwarf_section_names = &xcoff_dwarf_names

const ruk_target ruk_xcoff_rs6000_vector = {XCOFF_VECTOR("aixcoff-rs6000")};
// Differs from the other vector in name and address only. xcoff_arch_from_header compares that
// address to choose PowerPC instead of RS/6000 when the file names no processor it knows.
const ruk_target ruk_xcoff_powermac_vector = {XCOFF_VECTOR("xcoff-powermac")};

} // namespace kiv
