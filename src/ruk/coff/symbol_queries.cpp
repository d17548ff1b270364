// What a COFF-family file answers about its symbols: their printed form, and the source line nearest an address
// from the line-number records and the file entries.
#include "ruk/coff/coff.h"

#include "ruk/report.h"

namespace kiv {

namespace {

// Pointer subtraction gives the index, so the entry must be an element of data.entries itself; the
// address of a copy would yield a meaningless number.
uint32_t index_of(const coff_private_data& data, const coff_entry& entry)
{
    return static_cast<uint32_t>(&entry - data.entries.data());
}

// The backend gets the first chance, and when its hook returns true nothing more is appended.
// Otherwise the storage class and type of the owning symbol choose which fields of the auxiliary
// entry are printed.
void print_aux(std::string& out, ruk_file* file, const coff_private_data& data, const coff_entry& symbol,
               const coff_entry& aux, int index)
{
    const coff_internal_symbol& native = symbol.symbol;
    const coff_internal_aux& a = aux.aux;
    const ruk_coff_backend& backend = coff_backend(file);
    if (backend.print_aux_entry && backend.print_aux_entry(out, data.entries, symbol, aux, index))
        return;
    // Only the masked bits are compared. With a mask of 0x30 and a shift of 4, type 0x24 leaves
    // 0x20, which equals 2 << 4, so the symbol counts as a function.
    const bool function = (native.type & data.derived_mask) == (2u << data.derived_shift);
    if (native.storage_class == C_FILE) {
        out += "File ";
    } else if (native.storage_class == C_STAT && native.type == 0) {
        string_appendf(out, "AUX scnlen 0x%x nreloc %d nlnno %d", a.section_length, a.section_reloc_count,
                       a.section_line_count);
        if (a.checksum || a.associated_section || a.comdat_selection)
            string_appendf(out, " checksum 0x%x assoc %d comdat %d", a.checksum, a.associated_section,
                           a.comdat_selection);
    } else if ((native.storage_class == C_EXT || native.storage_class == C_WEAKEXT ||
                native.storage_class == C_STAT) &&
               function) {
        string_appendf(out, "AUX tagndx %d ttlsiz 0x%x lnnos %u next %d", a.tag_index, a.function_size,
                       a.line_pointer, a.end_index);
    } else {
        string_appendf(out, "AUX lnno %d size 0x%x tagndx %d", a.line, a.size, a.tag_index);
        if (aux.fix_end)
            string_appendf(out, " endndx %d", a.end_index);
    }
}

// The name in the file entry before the symbol of SECTION that lies closest below ADDRESS, or null. File entries
// are chained by their values.
const char* nearest_file_name(ruk_file* file, const std::vector<coff_entry>& table, const ruk_section* section,
                              ruk_vma address)
{
    // Auxiliary entries share the table with the symbols they follow, so a walk must step over
    // them: after entry 4 with two auxiliaries the next symbol is 7.
    auto next_symbol = [&](uint32_t index) { return index + 1 + table[index].symbol.aux_count; };
    const char* name = nullptr;
    uint32_t file_index = 0;
    while (file_index < table.size() && table[file_index].symbol.storage_class != C_FILE)
        file_index = next_symbol(file_index);
    // Starting from the largest value lets the first candidate win, and the <= below gives a tie
    // to the later file.
    ruk_vma best = ~ruk_vma(0);
    while (file_index < table.size()) {
        // Just the first symbol of SECTION after each file entry is weighed. For ADDRESS 0x120 and
        // first symbols at 0x0 and 0x100 the distances are 0x120 and 0x20, so the second file's
        // name is kept.
        for (uint32_t i = next_symbol(file_index); i < table.size(); i = next_symbol(i)) {
            const coff_internal_symbol& s = table[i].symbol;
            if (s.storage_class == C_FILE)
                break;
            if (s.section_number > 0 && coff_section_by_number(file, s.section_number) == section) {
                if (address >= s.value && address - s.value <= best) {
                    name = table[file_index].name;
                    best = address - s.value;
                }
                break;
            }
        }
        const uint32_t next = table[file_index].symbol.value;
        // The chain must lead strictly forward to another file entry. A link that points back,
        // past the table or at another kind of entry ends the walk, which also rules out an
        // endless loop.
        if (next <= file_index || next >= table.size() || table[next].symbol.storage_class != C_FILE)
            break;
        file_index = next;
    }
    return name;
}

} // namespace

std::string coff_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style)
{
    const coff_symbol* coff = coff_symbol_view(symbol);
    const coff_private_data* data = coff_data(file);
    switch (style) {
    case ruk_print_style::name: return symbol->name;
    case ruk_print_style::more:
        return string_printf("coff %s %s", coff && coff->native ? "n" : "g", coff && coff->lineno ? "l" : " ");
    case ruk_print_style::all: break;
    }
    // The detailed form reads everything but the name from the native entry, so a symbol without
    // one gets the generic form.
    if (!coff || !coff->native || !data) {
        std::string out = ruk_print_symbol_vandf(symbol);
        string_appendf(out, " %-5s %s %s %s", symbol->section ? symbol->section->name : "", "g",
                       coff && coff->lineno ? "l" : " ", symbol->name);
        return out;
    }
    const coff_entry& entry = *coff->native;
    const coff_internal_symbol& native = entry.symbol;
    std::string out = string_printf("[%3u](sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x%08x %s",
                                    index_of(*data, entry), native.section_number, native.flags, native.type,
                                    native.storage_class, native.aux_count, native.value, symbol->name);
    for (int aux = 0; aux < native.aux_count; ++aux) {
        out += '\n';
        print_aux(out, file, *data, entry, (&entry)[1 + aux], aux);
    }
    if (const ruk_line_number* line = coff->lineno) {
        string_appendf(out, "\n%s :", line->function ? line->function->name : "");
        for (++line; line->line != 0; ++line)
            string_appendf(out, "\n%4u : 0x%08x", line->line, line->offset + (symbol->section ? symbol->section->vma : 0));
    }
    return out;
}

ruk_line_result coff_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                       ruk_vma offset)
{
    coff_private_data* data = coff_data(file);
    if (!data)
        return std::nullopt;
    const ruk_stab_lookup stabs = ruk_stab_section_find_nearest_line(file, symbols, section, offset, data->stab_lines);
    // A failed lookup ends the query, while one that merely finds nothing falls through to DWARF
    // and then to the COFF records.
    if (stabs.failed)
        return std::nullopt;
    if (stabs.position)
        return stabs.position;
    if (ruk_line_result found = ruk_dwarf2_find_nearest_line(file, section, symbols, offset, data->dwarf_lines))
        return found;
    if (!coff_backend(file).read_symbol_table(file) || !data->entries_loaded)
        return std::nullopt;

    ruk_source_position result;
    const std::vector<coff_entry>& table = data->entries;
    auto next_symbol = [&](uint32_t index) { return index + 1 + table[index].symbol.aux_count; };
    if (const char* name = nearest_file_name(file, table, section, offset + section->vma))
        result.file_name = name;

    // The line: from the section's line numbers, resuming where the last query stopped.
    auto* cache = dynamic_cast<coff_section_data*>(section->used_by_format.get());
    uint32_t index = 0;
    int32_t line_base = 0;
    const char* function = nullptr;
    // Resuming works only for an offset at or above the last one, because the scan runs forward; a
    // lower offset starts again from the first record with no function known.
    if (cache && cache->last_line_index > 0 && offset >= cache->last_offset) {
        index = cache->last_line_index;
        function = cache->last_function;
        line_base = cache->line_base;
    }
    uint32_t line = 0;
    bool seen_function = false;
    ruk_vma last_value = 0;
    bool ran_off = true;
    if (section->lineno) {
        for (; index < section->lineno_count; ++index) {
            const ruk_line_number& entry = section->lineno[index];
            if (entry.line == 0) {
                const coff_symbol* start = entry.function;
                if (!start)
                    continue;
                if (start->value > offset) {
                    ran_off = false;
                    break;
                }
                function = start->name;
                last_value = start->value;
                seen_function = true;
                const uint32_t at = start->native_index;
                uint32_t follow = next_symbol(at);
                // One entry with section number -2 may stand between the function and the entry
                // whose auxiliary holds the function's first line, so it is stepped over.
                if (follow < table.size() && table[follow].symbol.section_number == -2)
                    follow = next_symbol(follow);
                if (follow < table.size() && table[follow].symbol.aux_count > 0 && follow + 1 < table.size()) {
                    line_base = table[follow + 1].aux.line;
                    line = line_base;
                }
            } else {
                if (entry.offset > offset) {
                    ran_off = false;
                    break;
                }
                line = entry.line + line_base - 1;
            }
        }
    }
    // When no later record bounds the last function, an offset more than 0x100 past its start is
    // not credited to it. For a start of 0x400, offset 0x500 still matches and 0x520 reports
    // neither function nor line.
    if (ran_off && seen_function && offset > last_value + 0x100) {
        function = nullptr;
        line = 0;
    }
    if (!cache && section->owner == file) {
        section->used_by_format = std::make_unique<coff_section_data>();
        cache = static_cast<coff_section_data*>(section->used_by_format.get());
    }
    if (cache) {
        cache->last_offset = offset;
        // The saved index steps back by one, since the scan stops on a record that lies above the
        // offset or at the end of the table. Stopping at 7 saves 6, the last record that was
        // applied.
        cache->last_line_index = index > 0 ? index - 1 : 0;
        cache->last_function = function;
        cache->line_base = line_base;
    }
    result.function_name = function ? function : "";
    result.line = line;
    return result;
}

} // namespace kiv
