// Keeps each program space's list of libraries in step with the target's, and reads their symbols.
#include "symtab/shared_library.h"

#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "cli/setting.h"
#include "common/catchers.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/paths.h"
#include "frame/frame.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/lookup.h"
#include "symtab/name_filter.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/file_name.h"

#include <algorithm>
#include <utility>

namespace kiv {

bool auto_solib_add = true;
std::string solib_search_path;

namespace {

const data_key<program_space, program_libraries> libraries_key;
const data_key<kivarch, const shared_library_ops*> library_ops_key;

program_libraries& current_libraries()
{
    return program_space_libraries(current_program_space);
}

// Threads cannot be debugged without its symbols.
bool is_thread_library(const so_list& library)
{
    return library.resolved_name.find("/libpthread") != std::string::npos;
}

unsigned library_add_flags(bool from_tty)
{
    return from_tty ? symfile_defer_bp_reset | symfile_verbose : symfile_defer_bp_reset;
}

// False when the file was not found.
bool map_library_sections(so_list& library)
{
    const shared_library_ops& ops = current_library_ops();
    ruk_file_ref file = ops.open_library_file(expand_tilde(library.resolved_name));
    if (!file)
        return false;
    if (file->filename.size() > max_library_name_length)
        throw_formatted_error("Shared library file name is too long.");

    library.resolved_name = file->filename;
    library.section_table = section_table_build(file.get());
    library.file = std::move(file);
    for (section_table_entry& entry : library.section_table) {
        ops.relocate_section_addresses(library, entry);
        if (library.addr_low == 0 && library.addr_high == 0 && entry.section->name == std::string_view(".text")) {
            library.addr_low = entry.addr;
            library.addr_high = entry.endaddr;
        }
    }
    section_table_add(library.section_table);
    return true;
}

// Nothing after an error, which has been printed.
std::optional<bool> try_to_map(so_list& library)
{
    try {
        return map_library_sections(library);
    } catch (const error_exception& problem) {
        exception_fprintf(*std_err_stream, problem, "Error while mapping shared library sections:\n");
        return std::nullopt;
    }
}

void remove_library_sections(const so_list& library)
{
    if (library.file)
        section_table_remove_file(library.file.get());
}

// Several records may share an object file, which goes with the last.
void release_library_objfile(so_list& library)
{
    objfile* file = std::exchange(library.objfile, nullptr);
    auto uses_it = [&](const auto& other) { return other->objfile == file; };
    if (file && !(file->flags & objfile_user_loaded) && std::ranges::none_of(current_libraries().loaded, uses_it))
        free_objfile(file);
}

void reset_library_record(so_list& library)
{
    release_library_objfile(library);
    remove_library_sections(library);
    library.section_table.clear();
    library.file.reset();
    library.syms_read = false;
    library.addr_low = library.addr_high = 0;
    library.resolved_name = library.reported_name;
}

objfile* find_or_read_objfile(const so_list& library, unsigned add_flags)
{
    for (objfile* file : current_objfiles())
        if (file_name_equal(file->name, library.resolved_name) && file->lowest_address == library.addr_low)
            return file;
    objfile* file = symbol_file_add(library.file, add_flags | current_inferior()->symbol_read_flags,
                                    build_section_addr_info_from_section_table(library.section_table), objfile_shared);
    file->lowest_address = library.addr_low;
    return file;
}

// Tells whether it tried.
bool read_library_symbols(so_list& library, unsigned add_flags)
{
    if (library.syms_read || !library.file)
        return false;
    try {
        library.objfile = find_or_read_objfile(library, add_flags);
        library.syms_read = true;
        if (add_flags & symfile_verbose || info_verbose)
            unfiltered_printf("Loaded symbols for %s\n", library.resolved_name);
    } catch (const error_exception& problem) {
        exception_fprintf(*std_err_stream, problem, "Error while reading shared library symbols for %s:\n",
                          library.resolved_name);
    }
    return true;
}

void open_symbols_of_attached_process(bool from_tty)
{
    if (target_has_execution_current_thread() && inferior_ptid != null_ptid && current_inferior()->was_attached &&
        !symfile_objfile())
        catch_errors([&] { current_library_ops().open_main_symbol_file(from_tty); },
                     "Error reading attached process's symbol file.\n", catch_mask::all);
}

// Takes the known libraries out of `reported`, and drops those that are no longer in it.
void drop_unloaded_libraries(library_list& reported)
{
    auto same_library = current_library_ops().same_library;
    program_libraries& libraries = current_libraries();
    for (auto known = libraries.loaded.begin(); known != libraries.loaded.end();) {
        so_list& library = **known;
        auto twin = std::ranges::find_if(reported, [&](const auto& other) {
            return same_library ? same_library(library, *other)
                                : file_name_equal(library.reported_name, other->reported_name);
        });
        if (twin != reported.end()) {
            reported.erase(twin);
            ++known;
            continue;
        }
        observer_notify_solib_unloaded(&library);
        libraries.removed.push_back(library.resolved_name);
        std::erase(libraries.added, &library);
        reset_library_record(library);
        known = libraries.loaded.erase(known);
    }
}

void warn_of_missing_libraries(const std::vector<std::string>& missing)
{
    constexpr std::string_view advice = "Do you need \"set solib-search-path\" or \"set sysroot\"?";
    if (missing.size() == 1)
        report_warning("Could not load shared library symbols for %s.\n%s", missing[0], advice);
    else if (missing.size() > 1)
        report_warning("Could not load shared library symbols for %d libraries, e.g. %s.\n"
                       "Use the \"info sharedlibrary\" command to see the complete listing.\n%s",
                       missing.size(), missing[0], advice);
}

void refind_library(so_list& library, bool from_tty)
{
    ruk_file_ref file = open_library_checked(expand_tilde(library.reported_name));
    bool was_read = library.syms_read;
    bool is_unchanged = file ? was_read && file_name_equal(file->filename, library.resolved_name) : !was_read;
    if (is_unchanged)
        return;
    reset_library_record(library);
    if (file && try_to_map(library) == true && (auto_solib_add || was_read || is_thread_library(library)))
        read_library_symbols(library, library_add_flags(from_tty));
}

void reload_libraries_after_setting(bool from_tty)
{
    for (const auto& library : current_libraries().loaded)
        refind_library(*library, from_tty);

    // The dynamic linker may be another file now, with its hook elsewhere.
    const shared_library_ops& ops = current_library_ops();
    if (target_has_execution_current_thread()) {
        ops.clear_private();
        delete_solib_event_breakpoints();
        libraries_inferior_created(from_tty);
    }
    solib_add({}, false, auto_solib_add);
    breakpoint_re_set();
    reinit_frame_cache();
    ops.special_symbols();
}

void sharedlibrary_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    solib_add(args, from_tty, true);
}

void nosharedlibrary_command(std::string_view, bool)
{
    no_shared_libraries();
}

bool lacks_debug_information(const so_list* library)
{
    return !current_uiout->is_mi_like_p() && library->syms_read && library->objfile &&
           !objfile_has_symbols(library->objfile);
}

void print_library_table(ui_out& out, const std::vector<const so_list*>& rows)
{
    int address_width = kivarch_ptr_bit(target_kivarch) / 4 + 3;
    ui_out_table table(out, 4, static_cast<int>(rows.size()), "SharedLibraryTable");
    out.table_header(address_width, ui_align::left, "from", "From");
    out.table_header(address_width, ui_align::left, "to", "To");
    out.table_header(11, ui_align::left, "syms-read", "Syms Read");
    out.table_header(0, ui_align::none, "name", "Shared Object Library");
    out.table_body();

    for (const so_list* library : rows) {
        ui_out_tuple row(out, "lib");
        if (library->addr_high != 0) {
            out.field_address(target_kivarch, "from", library->addr_low);
            out.field_address(target_kivarch, "to", library->addr_high);
        } else {
            out.field_skip("from");
            out.field_skip("to");
        }
        out.field_string("syms-read", lacks_debug_information(library) ? "Yes (*)" : library->syms_read ? "Yes" : "No");
        out.field_string("name", library->resolved_name);
        out.text("\n");
    }
}

void info_sharedlibrary_command(std::string_view pattern, bool from_tty)
{
    name_filter filter(pattern);
    refresh_library_list(from_tty);
    std::vector<const so_list*> rows;
    for (const auto& library : current_libraries().loaded)
        if (!library->resolved_name.empty() && filter.accepts(library->resolved_name))
            rows.push_back(library.get());

    ui_out& out = *current_uiout;
    print_library_table(out, rows);
    if (rows.empty() && pattern.empty())
        out.message("No shared libraries loaded at this time.\n");
    else if (rows.empty())
        out.message("No shared libraries matched.\n");
    else if (std::ranges::any_of(rows, lacks_debug_information))
        out.message("(*): Shared library is missing debugging information.\n");
}

} // namespace

so_list::so_list() = default;
so_list::~so_list() = default;

program_libraries& program_space_libraries(program_space* pspace)
{
    return libraries_key.get_or_create(pspace);
}

void set_library_ops(kivarch* arch, const shared_library_ops* ops)
{
    library_ops_key.emplace(arch, ops);
}

const shared_library_ops& current_library_ops()
{
    const shared_library_ops* const* chosen = library_ops_key.get(target_kivarch);
    return chosen ? **chosen : target_list_ops;
}

void refresh_library_list(bool from_tty)
{
    library_list reported = current_library_ops().current_libraries();
    open_symbols_of_attached_process(from_tty);
    drop_unloaded_libraries(reported);

    std::vector<std::string> missing;
    for (auto& fresh : reported) {
        so_list* library = current_libraries().loaded.emplace_back(std::move(fresh)).get();
        library->pspace = current_program_space;
        current_libraries().added.push_back(library);
        if (try_to_map(*library) == false)
            missing.push_back(library->reported_name);
        observer_notify_solib_loaded(library);
    }
    warn_of_missing_libraries(missing);
}

void solib_add(std::string_view pattern, bool from_tty, bool read_symbols)
{
    ++current_libraries().solib_add_generation;
    name_filter filter(pattern);
    refresh_library_list(from_tty);

    bool any_matched = false, any_read = false;
    for (const auto& library : current_libraries().loaded) {
        if (!filter.accepts(library->resolved_name))
            continue;
        any_matched = true;
        if (!read_symbols && !is_thread_library(*library))
            continue;
        if (library->syms_read && !pattern.empty() && (from_tty || info_verbose))
            unfiltered_printf("Symbols already loaded for %s\n", library->resolved_name);
        any_read |= read_library_symbols(*library, library_add_flags(from_tty));
    }

    // A pattern that matches nothing is said whoever gives it: a script would otherwise go on as if it had read them.
    if (!pattern.empty() && !any_matched)
        unfiltered_printf("No loaded shared libraries match the pattern `%s'.\n", pattern);
    if (any_read) {
        breakpoint_re_set();
        reinit_frame_cache();
        current_library_ops().special_symbols();
    }
}

void forget_all_libraries()
{
    const ruk_file* executable = current_program_space->exec_file;
    if (executable && executable->flavour() != ruk_flavour::aout)
        disable_locations_in_unloaded_libraries();

    program_libraries& libraries = current_libraries();
    libraries.added.clear();
    for (const auto& library : std::exchange(libraries.loaded, {})) {
        observer_notify_solib_unloaded(library.get());
        remove_library_sections(*library);
    }
    current_library_ops().clear_private();
}

void no_shared_libraries()
{
    forget_all_libraries();
    objfile_purge_solibs();
}

bool library_contains_address(const so_list& library, core_addr address)
{
    return std::ranges::any_of(library.section_table,
                               [&](const section_table_entry& entry) { return entry.contains(address); });
}

const char* solib_name_from_address(program_space* pspace, core_addr address)
{
    for (const auto& library : program_space_libraries(pspace).loaded)
        if (library_contains_address(*library, address))
            return library->resolved_name.c_str();
    return nullptr;
}

void libraries_inferior_created(bool from_tty)
{
    current_library_ops().inferior_created(from_tty);
}

bool in_library_resolver_code(core_addr pc)
{
    return current_library_ops().in_resolver_code(pc);
}

block_symbol library_global_lookup(const objfile* file, std::string_view name, symbol_domain domain)
{
    auto lookup = current_library_ops().lookup_global_symbol;
    return lookup ? lookup(file, name, domain) : block_symbol{};
}

bool library_keep_in_core(core_addr address, core_addr size)
{
    auto keep = current_library_ops().keep_in_core;
    return keep && keep(address, size);
}

void _initialize_solib()
{
    add_top_command("sharedlibrary", command_class::files, sharedlibrary_command,
                    "Load shared object library symbols for files matching REGEXP.");
    add_info_command("sharedlibrary", info_sharedlibrary_command, "Status of loaded shared object libraries.");
    add_top_command("nosharedlibrary", command_class::files, nosharedlibrary_command,
                    "Unload all shared object library symbols.");

    add_setshow_boolean_cmd(
        auto_solib_add, {.name = "auto-solib-add",
                         .category = command_class::support,
                         .set_doc = "Set autoloading of shared library symbols.",
                         .show_doc = "Show autoloading of shared library symbols.",
                         .help_doc = "If \"on\", symbols from all shared object libraries will be loaded\n"
                                     "automatically when the inferior begins execution, when the dynamic linker\n"
                                     "informs kiv that a new library has been loaded, or when attaching to the\n"
                                     "inferior.  Otherwise, symbols must be loaded manually, using `sharedlibrary'.",
                         .show_format = "Autoloading of shared library symbols is %s.\n"});

    add_setshow_filename_cmd(system_root,
                             {.name = "sysroot",
                              .category = command_class::support,
                              .set_doc = "Set an alternate system root.",
                              .show_doc = "Show the current system root.",
                              .help_doc = "The system root is used to load absolute shared library symbol files.\n"
                                          "For other (relative) files, you can add directories using\n"
                                          "`set solib-search-path'.",
                              .after_set = reload_libraries_after_setting});
    for (command_list* list : {&setlist, &showlist})
        add_alias_cmd("solib-absolute-prefix", "sysroot", command_class::support, false, *list);

    add_setshow_optional_filename_cmd(
        solib_search_path,
        {.name = "solib-search-path",
         .category = command_class::support,
         .set_doc = "Set the search path for loading non-absolute shared library symbol files.",
         .show_doc = "Show the search path for loading non-absolute shared library symbol files.",
         .help_doc = "This takes precedence over the environment variables PATH and LD_LIBRARY_PATH.",
         .show_format = "The search path for loading non-absolute shared library symbol files is %s.\n",
         .after_set = reload_libraries_after_setting});
}

} // namespace kiv
