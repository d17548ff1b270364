// From an address in an ELF file to a line: by any debugging information that the file has, or else by its symbols.
#include "ruk/elf/file_data.h"
#include "ruk/elf/symbols.h"

#include <algorithm>

namespace kiv {

// A file symbol names the source of the local symbols behind it. The global ones come last in the table, so it
// speaks for them only if it is the first.
static ruk_elf_function_cache search_symbols(const ruk_section* section, ruk_symbol_span symbols, ruk_vma offset)
{
    // best starts with no function, and stays so when nothing in the section begins at or before
    // the offset; the caller tests function for that.
    ruk_elf_function_cache best = {.section = section};
    const char* file_name = "";
    bool symbol_seen = false;
    bool file_after_symbol = false;
    for (const ruk_symbol* symbol : symbols) {
        if (symbol->flags & SYM_FILE) {
            file_name = symbol->name;
            file_after_symbol = symbol_seen;
            continue;
        }
        symbol_seen = true;
        const uint32_t size = ruk_elf_maybe_function_sym(symbol, section);
        if (size == 0 || symbol->value > offset)
            continue;
        // The nearest start at or below the offset wins, and at one start the larger size: of two
        // symbols at 0x100 with sizes 8 and 0x40, offset 0x104 gets the second. An equal pair
        // keeps the earlier symbol. The end is not tested, so an offset past the function's last
        // byte still gets its name.
        if (!best.function || std::pair(symbol->value, size) > std::pair(best.function->value, best.size))
            best = {section, symbol, size, (symbol->flags & SYM_LOCAL) || !file_after_symbol ? file_name : ""};
    }
    return best;
}

uint32_t ruk_elf_maybe_function_sym(const ruk_symbol* symbol, const ruk_section* section)
{
    constexpr uint32_t never_code = SYM_SECTION_SYM | SYM_FILE | SYM_OBJECT | SYM_THREAD_LOCAL | SYM_RELC | SYM_SRELC;
    if ((symbol->flags & never_code) || symbol->section != section)
        return 0;
    const ruk_elf_symbol* elf = ruk_as_elf_symbol(symbol);
    // Zero means "not a function" to the caller, so an unsized or non-ELF symbol counts as one
    // byte long.
    return elf ? std::max(elf->internal.st_size, 1u) : 1;
}

ruk_line_result ruk_elf_find_function(ruk_file* file, const ruk_section* section, ruk_symbol_span symbols,
                                      ruk_vma offset)
{
    if (symbols.empty())
        return std::nullopt;
    ruk_elf_function_cache& last = elf_data(file).last_function;
    // The subtraction is unsigned, so an offset below the function wraps to a huge number and one
    // comparison covers both ends: with a start of 0x100 and a size of 0x20, offset 0xf0 misses as
    // 0x120 does. The cache keeps pointers to the symbol and its names, which must outlive it.
    if (last.section != section || !last.function || offset - last.function->value >= last.size)
        last = search_symbols(section, symbols, offset);
    if (!last.function)
        return std::nullopt;
    return ruk_source_position{.file_name = last.file_name, .function_name = last.function->name};
}

ruk_line_result ruk_elf_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols, ruk_vma offset)
{
    ruk_elf_file_data& elf = elf_data(file);
    ruk_line_result found = ruk_dwarf1_find_nearest_line(file, section, symbols, offset, elf.dwarf1_line_info);
    if (!found)
        found = ruk_dwarf2_find_nearest_line(file, section, symbols, offset, elf.dwarf2_line_info);
    if (found) {
        // The symbols only fill gaps. A file name that came with the line is kept, since the line
        // number belongs to that file.
        if (auto function =
                found->function_name.empty() ? ruk_elf_find_function(file, section, symbols, offset) : std::nullopt) {
            found->function_name = function->function_name;
            if (found->file_name.empty())
                found->file_name = function->file_name;
        }
        return found;
    }

    const ruk_stab_lookup stabs =
        ruk_stab_section_find_nearest_line(file, symbols, section, offset, elf.stab_line_info);
    // A failure in the stabs ends the search instead of falling back. A position that has neither
    // a function name nor a line says too little, and the symbols are asked instead.
    if (stabs.failed || (stabs.position && (!stabs.position->function_name.empty() || stabs.position->line != 0)))
        return stabs.position;
    return ruk_elf_find_function(file, section, symbols, offset);
}

ruk_line_result ruk_elf_find_symbol_line(ruk_file* file, ruk_symbol_span symbols, const ruk_symbol* symbol)
{
    return ruk_dwarf2_find_line(file, symbols, symbol, elf_data(file).dwarf2_line_info);
}

ruk_line_result ruk_elf_find_inliner_info(ruk_file* file)
{
    return ruk_dwarf2_find_inliner_info(file, elf_data(file).dwarf2_line_info);
}

} // namespace kiv
