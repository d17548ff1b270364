// The symbol reader of ELF files. It reads the minimal symbols itself, and finds a reader, or a separate file, for the
// debug information.
#include "common/catchers.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "dwarf/reader.h"
#include "ruk/elf/backend.h"
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symread/build_id.h"
#include "symread/elf_ifunc.h"
#include "symread/elf_stab_sections.h"
#include "symread/elf_symbols.h"
#include "symread/mdebug.h"
#include "symread/probe.h"
#include "symread/stabs.h"
#include "symread/stabs_reading.h"
#include "symtab/debug_link.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "ui/output.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {

namespace {

// They differ in how the DWARF information is reached: there is none, through partial symbols, or through its index.
sym_fns elf_reader_ops, elf_reader_ops_lazy, elf_reader_ops_with_index;

// The stabs reader's chains of global symbols and its common block belong to the file read last.
void elf_reader_new_init(objfile*)
{
    stabs_reset_reader();
}

void elf_reader_init(objfile* file)
{
    file->flags |= objfile_reordered;
}

// ECOFF debugging information in ELF, where the format says how to read it.
void read_mdebug(objfile* file)
{
    ruk_file* own = file->oruk.get();
    ruk_section* mdebug = ruk_get_section_by_name(own, ".mdebug");
    const ecoff_swap_record* swap = mdebug ? elf_backend(own).mdebug_swap : nullptr;
    if (swap)
        mdebug_read_section(file, *swap, mdebug);
}

void read_stabs(objfile* file)
{
    ruk_section* stabs = ruk_get_section_by_name(file->oruk.get(), ".stab");
    const ruk_section* strings = ruk_get_section_by_name(file->oruk.get(), ".stabstr");
    if (stabs && strings)
        elf_stabs_build_partial_symtabs(file, stabs, stabs->filepos, stabs->size, strings->filepos, strings->size);
}

// A debug file that turns out to have no debug information must not lead back to itself.
bool is_being_read(const objfile* file, const std::string& path)
{
    for (; file; file = file->separate_debug_objfile_backlink)
        if (file_name_equal(file->name, path) || is_same_file(file->name, path))
            return true;
    return false;
}

std::optional<std::string> find_debug_file(objfile* file)
{
    if (std::span<const byte> build_id = read_build_id(file->oruk.get()); !build_id.empty())
        if (std::optional<std::string> path = build_id_debug_file(build_id)) {
            if (!is_being_read(file, *path))
                return path;
            report_warning("\"%s\": separate debug info file has no debug info", *path);
        }
    std::optional<std::string> path = find_separate_debug_file_by_debuglink(file);
    return path && !is_being_read(file, *path) ? path : std::nullopt;
}

// Debug information that cannot be read is left aside, and the object file keeps its minimal symbols.
void choose_dwarf_reader(objfile* file, bool has_other_symbols)
{
    try {
        file->sf = !has_other_symbols && dwarf2_read_index(file) ? &elf_reader_ops_with_index : &elf_reader_ops_lazy;
    } catch (const error_exception& failure) {
        exception_print(*std_err_stream, failure);
    }
}

void elf_symfile_read(objfile* file, unsigned add_flags)
{
    if (symtab_create_tracing)
        log_printf("Reading minimal symbols of objfile %s ...\n", file->name);
    scope_exit forget_markers([&] { forget_stab_file_sections(file); });
    read_elf_minimal_symbols(file);
    read_mdebug(file);
    read_stabs(file);

    // An index cannot share the object file with another reader's partial symbols.
    bool has_other_symbols = objfile_has_partial_symbols(file);
    if (dwarf2_has_info(file))
        choose_dwarf_reader(file, has_other_symbols);
    else if (std::optional<std::string> path = has_other_symbols ? std::nullopt : find_debug_file(file))
        symbol_file_add_separate(symfile_ruk_open(*path), add_flags, file);

    if (symtab_create_tracing)
        log_printf("Done reading minimal symbols.\n");
}

void elf_read_dwarf_psymbols(objfile* file)
{
    if (dwarf2_has_info(file))
        dwarf2_build_psymtabs(file);
}

int segment_number_of(const ruk_section* section, std::span<const file_segment_table::segment> segments)
{
    if (!section->has(ruk_section::ALLOC))
        return 0;
    auto holder =
        std::ranges::find_if(segments, [&](auto segment) { return section->vma - segment.base < segment.size; });
    if (holder != segments.end())
        return static_cast<int>(holder - segments.begin()) + 1;
    if (section->size > 0 && section->has(ruk_section::LOAD))
        report_warning("Loadable section \"%s\" outside of ELF segments", section->name);
    return 0;
}

std::optional<file_segment_table> elf_reader_segments(ruk_file* file)
{
    file_segment_table table;
    for (const ruk_elf_program_header& header : ruk_get_elf_phdrs(file))
        if (header.p_type == PT_LOAD)
            table.segments.push_back({.base = header.p_vaddr, .size = header.p_memsz});
    if (table.segments.empty())
        return std::nullopt;
    for (const ruk_section* section : file->sections)
        table.segment_info.push_back(segment_number_of(section, table.segments));
    return table;
}

} // namespace

void _initialize_elfread()
{
    elf_reader_ops = {.sym_format_flavour = ruk_flavour::elf,
                      .sym_forget_state = elf_reader_new_init,
                      .sym_begin_file = elf_reader_init,
                      .sym_load_symbols = elf_symfile_read,
                      .sym_end_file = dwarf2_free_objfile,
                      .sym_set_offsets = default_symfile_offsets,
                      .sym_segment_map = elf_reader_segments,
                      .sym_relocate = default_symfile_relocate,
                      .sym_probe_fns = &elf_probe_hooks,
                      .sym_lazy_fns = &partial_symtab_ops()};
    elf_reader_ops_lazy = elf_reader_ops_with_index = elf_reader_ops;
    elf_reader_ops_lazy.sym_lazy_psymbols = elf_read_dwarf_psymbols;
    elf_reader_ops_with_index.sym_lazy_fns = &dwarf2_index_ops();
    add_symtab_fns(&elf_reader_ops);
    current_ifunc_ops = &elf_ifunc_ops;
}

} // namespace kiv
