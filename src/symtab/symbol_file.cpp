// Reading a symbol file into an object file, reading it again when it has changed, and discarding it.
#include "symtab/symbol_file.h"

#include "breakpoint/internal.h"
#include "cli/complaints.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "expr/parse.h"
#include "expr/print_commands.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/function_lookup.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "symtab/objfile.h"
#include "symtab/shared_library.h"
#include "symtab/source_listing.h"
#include "target/exec.h"
#include "ui/output.h"
#include "ui/query.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace kiv {

namespace {

std::vector<const sym_fns*> registered_readers;

bool have_symbols()
{
    return have_full_symbols() || have_partial_symbols();
}

void print_progress(std::string_view text)
{
    set_wrap_point("");
    unfiltered_puts(text);
    set_wrap_point("");
    std_out_stream->flush();
}

// `offsets` are relative to the file already.
void run_reader(objfile* file, const section_addr_info& offsets, unsigned add_flags, bool is_main)
{
    if (is_main && file->sf->sym_forget_state)
        file->sf->sym_forget_state(file);
    file->sf->sym_begin_file(file);
    file->sf->sym_set_offsets(file, offsets);
    init_entry_point_info(file);
    file->sf->sym_load_symbols(file, add_flags);
    if (!(add_flags & symfile_no_read))
        require_partial_symbols(file, false);
}

// Leaves `sf` null for a format without symbols. The old main symbol file goes only once the new one has a reader.
void syms_from_objfile(objfile* file, section_addr_info addresses, unsigned add_flags)
{
    file->sf = find_sym_fns(file->oruk.get());
    if (!file->sf)
        return;

    bool is_main = add_flags & symfile_main;
    if (is_main && symfile_objfile())
        free_objfile(symfile_objfile());
    if (!addresses.empty())
        addr_info_make_relative(addresses, file->oruk.get());
    reset_complaints(true, add_flags & symfile_verbose);
    run_reader(file, addresses, add_flags, is_main);
}

void new_symfile_objfile(objfile* file, unsigned add_flags)
{
    if (add_flags & symfile_main) {
        set_symfile_objfile(file);
        observer_notify_main_objfile_read(file);
        clear_symtab_users(add_flags);
    } else if (!(add_flags & symfile_defer_bp_reset)) {
        breakpoint_re_set();
    }
    reset_complaints(false, add_flags & symfile_verbose);
}

void abandon_objfile(objfile* file, bool others_were_freed)
{
    free_objfile(file);
    reset_complaints(false, false);
    if (others_were_freed)
        clear_symtab_users(0);
}

// A rebuilt file may have other sections, or the same in another order, so offsets are carried over by name.
using offsets_by_name = std::multimap<std::string, core_addr, std::less<>>;

offsets_by_name save_section_offsets(const objfile* file)
{
    // The offsets of an unlinked object were turned into its sections' addresses.
    offsets_by_name saved;
    for (const ruk_section* section : file->oruk->sections) {
        bool was_placed = !(file->oruk->flags & (FILE_EXEC_P | FILE_DYNAMIC)) && section->user_set_vma;
        saved.emplace(section->name, was_placed ? section->vma : file->section_offset(section->index));
    }
    return saved;
}

section_addr_info restore_section_offsets(offsets_by_name saved, const ruk_file* file)
{
    section_addr_info offsets;
    for (const ruk_section* section : file->sections)
        if (auto [first, last] = saved.equal_range(section->name); first != last) {
            offsets.push_back({first->second, section->name, section->index});
            saved.erase(first);
        }
    return offsets;
}

ruk_file_ref reopen_symbol_file(const std::string& name)
{
    ruk_file_ref file = ruk_open_maybe_remote(name);
    if (!file)
        throw_formatted_error("Can't open %s to read symbols.", name);
    if (!ruk_check_format(file.get(), ruk_format::object))
        throw_formatted_error("Can't read symbols from %s: %s.", name, ruk_error_message());
    return file;
}

void reread_objfile(objfile* file)
{
    scope_exit abandon([&] { abandon_objfile(file, true); });
    std::string name = file->oruk->filename;
    if (const ruk_file* executable = current_program_space->exec_file; executable && executable->filename == name)
        exec_file_load(name, false);

    offsets_by_name saved_offsets = save_section_offsets(file);
    unsigned add_flags = file->flags & objfile_psymtabs_read ? 0 : unsigned{symfile_no_read};
    reinit_frame_cache();
    release_objfile_contents(file);
    file->flags &= ~objfile_psymtabs_read;
    attach_objfile_file(file, reopen_symbol_file(name));

    reset_complaints(true, true);
    if ((file->sf = find_sym_fns(file->oruk.get())))
        run_reader(file, restore_section_offsets(std::move(saved_offsets), file->oruk.get()), add_flags,
                   file == symfile_objfile());
    if (!objfile_has_symbols(file))
        print_progress("(no debugging symbols found)\n");
    reset_complaints(false, true);
    abandon.release();
}

// Nothing when the file is gone.
std::optional<ruk_file_time> present_mtime(const ruk_file* file)
{
    struct stat status;
    if (stat((file->my_archive ? file->my_archive : file)->filename.c_str(), &status) != 0)
        return std::nullopt;
    return ruk_mtime_of(status);
}

} // namespace

void add_symtab_fns(const sym_fns* reader)
{
    registered_readers.push_back(reader);
}

const sym_fns* find_sym_fns(ruk_file* file)
{
    ruk_flavour flavour = file->flavour();
    if (flavour == ruk_flavour::srec || flavour == ruk_flavour::ihex || flavour == ruk_flavour::tekhex)
        return nullptr;
    auto reader = std::ranges::find(registered_readers, flavour, &sym_fns::sym_format_flavour);
    if (reader == registered_readers.end())
        throw_formatted_error("I'm sorry, Dave, I can't do that.  Symbol format `%s' unknown.", file->target_name());
    return *reader;
}

void finish_reading_message(objfile* file)
{
    if (!objfile_has_symbols(file))
        print_progress("(no debugging symbols found)...");
    unfiltered_puts("done.\n");
    std_out_stream->flush();
}

objfile* symbol_file_add(ruk_file_ref open_file, unsigned add_flags, section_addr_info addresses,
                         unsigned objfile_flags, objfile* parent)
{
    bool verbose = add_flags & symfile_verbose, is_main = add_flags & symfile_main;
    if (readnow_symbols) {
        objfile_flags |= objfile_read_now;
        add_flags &= ~symfile_no_read;
    }
    bool report = (verbose || info_verbose) && !(add_flags & symfile_no_read);
    if (is_main && verbose && have_symbols() && !query_user("Load new symbol table from \"%s\"? ", open_file->filename))
        throw_formatted_error("Not confirmed.");

    objfile* file = allocate_objfile(std::move(open_file), objfile_flags | (is_main ? unsigned{objfile_main} : 0));
    scope_exit abandon([&] { abandon_objfile(file, is_main && file->sf); });
    if (parent)
        add_separate_debug_objfile(file, parent);
    if (report)
        print_progress("Reading symbols from " + file->name + "...");
    syms_from_objfile(file, std::move(addresses), add_flags);
    if (objfile_flags & objfile_read_now) {
        if (report)
            print_progress("expanding to full symbols...");
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->expand_all(file);
    }
    if (report)
        finish_reading_message(file);
    abandon.release();

    if (file->sf)
        new_symfile_objfile(file, add_flags);
    observer_notify_new_objfile(file);
    release_mapped_object_file_pages();
    ruk_cache_close_all();
    return file;
}

objfile* symbol_file_add_from_name(std::string_view name, unsigned add_flags, section_addr_info addresses,
                                   unsigned objfile_flags)
{
    return symbol_file_add(symfile_ruk_open(name), add_flags, std::move(addresses), objfile_flags);
}

void symbol_file_add_separate(ruk_file_ref file, unsigned add_flags, objfile* parent)
{
    // The parent is still being read: it will be the main file, and will see to the breakpoints.
    constexpr unsigned inherited = objfile_reordered | objfile_shared | objfile_read_now | objfile_user_loaded;
    symbol_file_add(std::move(file), (add_flags & ~symfile_main) | symfile_defer_bp_reset,
                    build_section_addr_info_from_objfile(parent), parent->flags & inherited, parent);
}

void symbol_file_add_main_with_flags(std::string_view name, bool from_tty, unsigned objfile_flags)
{
    unsigned add_flags = current_inferior()->symbol_read_flags | symfile_main;
    symbol_file_add_from_name(name, from_tty ? add_flags | symfile_verbose : add_flags, {}, objfile_flags);
    reinit_frame_cache();
    set_initial_language();
}

void symbol_file_add_main(std::string_view name, bool from_tty)
{
    symbol_file_add_main_with_flags(name, from_tty, 0);
}

void symbol_file_clear(bool from_tty)
{
    if (from_tty && have_symbols()) {
        const objfile* main = symfile_objfile();
        if (!(main ? query_user("Discard symbol table from `%s'? ", main->name) : query_user("Discard symbol table? ")))
            throw_formatted_error("Not confirmed.");
    }
    no_shared_libraries();
    free_all_objfiles();
    if (from_tty)
        unfiltered_printf("No symbol file now.\n");
}

void reread_symbols()
{
    // Separate debug files are found afresh by their parents.
    std::vector<objfile*> candidates, reread;
    for (objfile* file : current_objfiles())
        if (file->oruk && !file->separate_debug_objfile_backlink)
            candidates.push_back(file);

    for (objfile* file : candidates) {
        std::optional<ruk_file_time> mtime = present_mtime(file->oruk.get());
        if (!mtime) {
            unfiltered_printf("`%s' has disappeared; keeping its symbols.\n", file->name);
        } else if (*mtime != file->mtime) {
            unfiltered_printf("`%s' has changed; re-reading symbols.\n", file->name);
            reread_objfile(file);
            file->mtime = *mtime;
            reread.push_back(file);
        }
    }
    if (reread.empty())
        return;

    clear_symtab_users(0);
    for (objfile* file : reread)
        observer_notify_new_objfile(file);
    observer_notify_executable_changed();
}

void clear_symtab_users(unsigned add_flags)
{
    clear_current_source();
    display_delete_all();
    if (!(add_flags & symfile_defer_bp_reset))
        breakpoint_re_set();
    clear_last_displayed_sal();
    clear_pc_function_cache();
    clear_parser_context_block();
    observer_notify_new_objfile(nullptr);
}

std::optional<std::span<const byte>> symfile_relocate_debug_section(objfile* file, ruk_section* section)
{
    KIV_ASSERT(file->sf->sym_relocate);
    return file->sf->sym_relocate(file, section);
}

std::optional<std::span<const byte>> default_symfile_relocate(objfile*, ruk_section* section)
{
    if (!section->has(ruk_section::RELOC))
        return std::nullopt;
    // The section may be in a split debug file rather than the object file's own.
    return ruk_simple_get_relocated_section_contents(section->owner, section);
}

} // namespace kiv
