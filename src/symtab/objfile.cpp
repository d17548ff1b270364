// The life of object files: making and freeing them, their order in the program space and their separate debug files.
#include "symtab/objfile.h"

#include "arch/selection.h"
#include "common/errors.h"
#include "common/observers.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/function_lookup.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "symtab/lookup.h"
#include "symtab/macro_table.h"
#include "symtab/minimal_symbol_index.h"
#include "symtab/name_cache.h"
#include "symtab/partial_name_index.h"
#include "symtab/shared_library.h"
#include "symtab/source_listing.h"
#include "symtab/space_symbols.h"
#include "symtab/symbol_file.h"
#include "target/target.h"
#include "utility/process.h"
#include "value/history.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

// Keeps, for each program space, the object files it owns, the order in which searches meet them
// and which one is the main file. allocate_objfile creates a file and enters it in those lists,
// attach_objfile_file gives it an open file with its sections, and free_objfile empties it and
// takes it out again. Separate debug files hang from their parent in a linked list and are freed
// before it. Attaching, releasing, constructing and destroying a file each move a global stamp, by
// which results worked out earlier can be told to be stale.
const data_key<program_space, space_symbols> space_symbols_key;

void unlink_from_parent(objfile* file)
{
    objfile* parent = file->separate_debug_objfile_backlink;
    if (!parent)
        return;
    // Walking the address of each link, not the files, lets the parent's head pointer and a
    // sibling's link be rewritten by the same assignment. With the list B, A, removing B changes
    // the parent's head and removing A changes B's link.
    objfile** link = &parent->separate_debug_objfile;
    while (*link != file) {
        KIV_ASSERT(*link);
        link = &(*link)->separate_debug_objfile_link;
    }
    *link = file->separate_debug_objfile_link;
}

// Others keep plain pointers into the symbol tables, which must not outlive them.
void forget_references_to(objfile* file)
{
    preserve_values_of_objfile(file);
    forget_listed_objfile(file);
    if (const symtab* shown = get_last_displayed_symtab(); shown && shown->objfile == file)
        clear_last_displayed_sal();
    clear_pc_function_cache();
    clear_parser_context_block();
}

// The order matters: the minimal symbol index spans msymbols and points to the name cache, so it
// goes before both.
void drop_symbols(objfile* file)
{
    file->symtabs = file->primary_symtabs = nullptr;
    file->psymtabs = nullptr;
    // Counted up rather than reset, so that a count remembered from before the drop no longer
    // matches.
    ++file->psymtab_list_changes;
    file->psymtabs_addrmap = nullptr;
    file->global_psymbols = {};
    file->static_psymbols = {};
    file->repeated_globals = {};
    file->partial_names.reset();
    file->units_read_for_types = {};
    file->template_symbols = {};
    file->msymbol_index.reset();
    file->msymbols = {};
    file->symtab_storage.clear();
    file->macro_tables.clear();
    // The new cache keeps a reference to this obstack, which is emptied below by assignment in
    // place, so the reference stays good. The old cache goes first, as its entries point to text
    // in the obstack.
    file->demangled_names = std::make_unique<name_cache>(file->objfile_obstack);
    file->psymbol_cache = {};
    file->macro_cache = {};
    file->filename_cache = {};
    file->objfile_obstack = {};
    file->stats = {};
}

} // namespace

// Defined here, where objfile is a complete type, because destroying the owned list deletes the
// object files.
space_symbols::space_symbols() = default;
space_symbols::~space_symbols() = default;

space_symbols& symbols_of_space(program_space* pspace)
{
    return space_symbols_key.get_or_create(pspace);
}

namespace {
// Starts at 1 and only grows, so a holder whose own stamp begins at 0 finds itself out of date at
// its first check. One count serves all program spaces.
std::uint64_t symbol_state = 1;
} // namespace

std::uint64_t symbol_state_stamp()
{
    return symbol_state;
}

void note_symbol_state_change()
{
    ++symbol_state;
}

// The cache refers to this object's own obstack, so an objfile must stay at one address; the
// owning list holds it by pointer for that.
objfile::objfile() : demangled_names(std::make_unique<name_cache>(objfile_obstack))
{
    note_symbol_state_change();
}

objfile::~objfile()
{
    note_symbol_state_change();
}

const lazy_symbol_ops* objfile::lazy_symbols() const
{
    return sf ? sf->sym_lazy_fns : nullptr;
}

// A view of the live list, not a copy: creating, freeing or reordering object files may invalidate
// it, so a loop that does any of these must copy the list or ask again.
std::span<objfile* const> program_space_objfiles(program_space* pspace)
{
    return symbols_of_space(pspace).search_order;
}

std::span<objfile* const> current_objfiles()
{
    return program_space_objfiles(current_program_space);
}

bool several_object_files_named()
{
    // An anonymous object file, such as the one that holds the classes that printing a value of a managed language
    // finds, belongs to no file, and must not change how other answers name theirs.
    return std::ranges::count_if(current_objfiles(), [](const objfile* file) { return file->oruk != nullptr; }) > 1;
}

void release_mapped_object_file_pages()
{
    for (objfile* file : current_objfiles())
        if (file->oruk)
            ruk_release_mapped_pages(file->oruk.get());
    // Measured after the release, so the baseline is what stayed resident. It is 0 when the host
    // gives no figure.
    symbols_of_space(current_program_space).file_bytes_at_release = resident_file_bytes().value_or(0);
    advise_heap_large_pages();
}

bool many_file_bytes_since(std::int64_t at_release)
{
    // The host maps file pages in runs of up to 2 MiB, so even a small command brings in a few MiB, and most of them
    // again if they were given back after the last one. Holding up to this much more is cheaper.
    constexpr std::int64_t bytes_worth_releasing = 64 << 20;
    const std::optional<std::int64_t> resident = resident_file_bytes();
    // With 10 MiB resident at the last release, 73 MiB now is too little to act on and 74 MiB is
    // enough. An unknown figure counts as many.
    return !resident || *resident - at_release >= bytes_worth_releasing;
}

void release_mapped_object_file_pages_if_many()
{
    if (many_file_bytes_since(symbols_of_space(current_program_space).file_bytes_at_release))
        release_mapped_object_file_pages();
    else
        advise_heap_large_pages();
}

std::vector<objfile*> objfiles_of_all_spaces()
{
    std::vector<objfile*> files;
    for (program_space& pspace : program_spaces)
        std::ranges::copy(program_space_objfiles(&pspace), std::back_inserter(files));
    return files;
}

objfile* symfile_objfile(program_space* pspace)
{
    return symbols_of_space(pspace).main_file;
}

objfile* symfile_objfile()
{
    return symfile_objfile(current_program_space);
}

void set_symfile_objfile(objfile* file)
{
    symbols_of_space(current_program_space).main_file = file;
}

objfile* allocate_objfile(ruk_file_ref open_file, unsigned flags)
{
    // Held here until the file is attached, so an exception on the way frees it and leaves the
    // space's lists untouched.
    auto made = std::make_unique<objfile>();
    objfile* file = made.get();
    file->flags = flags;
    // Set before attaching, which marks the section map of this space stale.
    file->pspace = current_program_space;
    file->name = open_file ? open_file->filename : "<<anonymous objfile>>";
    if (open_file)
        attach_objfile_file(file, std::move(open_file));

    space_symbols& space = symbols_of_space(file->pspace);
    space.owned.push_back(std::move(made));
    space.search_order.push_back(file);
    return file;
}

void attach_objfile_file(objfile* file, ruk_file_ref open_file)
{
    file->oruk = std::move(open_file);
    file->mtime = ruk_get_mtime(file->oruk.get());
    // An image format says nothing of its machine.
    kivarch* arch = kivarch_from_ruk(file->oruk.get());
    file->arch = arch ? arch : target_kivarch;

    // Sections that take no memory or are empty cover no address, so they are left out. The list
    // is appended to, and release_objfile_contents clears it before a file is attached anew.
    for (ruk_section* section : file->oruk->sections)
        if (section->has(ruk_section::ALLOC) && section->size != 0)
            file->sections.push_back({.the_ruk_section = section, .objfile = file});
    symbols_of_space(file->pspace).section_map_stale = true;
    note_symbol_state_change();
}

// Empties the object file but leaves it in its space's lists and under its parent, so another file
// can be attached to it; free_objfile does the rest. Observers are told first, while the symbols
// are still there.
void release_objfile_contents(objfile* file)
{
    note_symbol_state_change();
    observer_notify_objfile_released(file);
    // Each call unlinks the file it frees from this list, which moves the head on and ends the
    // loop.
    while (file->separate_debug_objfile)
        free_objfile(file->separate_debug_objfile);

    forget_references_to(file);
    // The reader's own clean-up runs before its data and the symbols are dropped.
    if (file->sf && file->sf->sym_end_file)
        file->sf->sym_end_file(file);
    file->sf = nullptr;
    file->module_data.clear();
    drop_symbols(file);

    file->sections.clear();
    file->section_offsets.clear();
    file->sect_index_text = file->sect_index_data = file->sect_index_bss = file->sect_index_rodata = -1;
    file->crc32.reset();
    file->entry_point.reset();
    // Closed only after the sections are cleared, since those point into it.
    file->oruk.reset();
    symbols_of_space(file->pspace).section_map_stale = true;
}

void free_objfile(objfile* file)
{
    // The frames of a live program hold pieces of the file: its unwinding tables, symbols and blocks.
    reinit_frame_cache();
    release_objfile_contents(file);
    unlink_from_parent(file);
    for (const auto& library : program_space_libraries(file->pspace).loaded)
        if (library->objfile == file)
            library->objfile = nullptr;

    space_symbols& space = symbols_of_space(file->pspace);
    if (space.main_file == file)
        space.main_file = nullptr;
    if (std::erase(space.search_order, file) == 0)
        KIV_INTERNAL_ERROR("unlink_objfile: objfile already unlinked");
    // This destroys the file, so it comes last and the pointer must not be used afterwards.
    std::erase_if(space.owned, [&](const auto& owned) { return owned.get() == file; });
}

void free_all_objfiles()
{
    // The list is asked for anew each time, since one call may remove several files: the first one
    // and its separate debug files.
    while (!current_objfiles().empty())
        free_objfile(current_objfiles().front());
    clear_symtab_users(0);
}

void objfile_purge_solibs()
{
    // Separate debug files go with their parents.
    std::vector<objfile*> libraries;
    // Collected first, because freeing changes the list being walked. Libraries that the user
    // loaded by hand stay.
    for (objfile* file : current_objfiles())
        if (file->flags & objfile_shared && !(file->flags & objfile_user_loaded) &&
            !file->separate_debug_objfile_backlink)
            libraries.push_back(file);
    std::ranges::for_each(libraries, free_objfile);
}

void add_separate_debug_objfile(objfile* file, objfile* parent)
{
    KIV_ASSERT(file && parent);
    KIV_ASSERT(!file->separate_debug_objfile_backlink && !file->separate_debug_objfile_link);
    file->separate_debug_objfile_backlink = parent;
    file->separate_debug_objfile_link = std::exchange(parent->separate_debug_objfile, file);

    // Searches are to meet the debug information first.
    std::vector<objfile*>& order = symbols_of_space(file->pspace).search_order;
    std::erase(order, file);
    // Placed just before the parent, hence after debug files added earlier: adding D1 and then D2
    // to P gives the order D1, D2, P, while the linked list runs D2, D1.
    order.insert(std::ranges::find(order, parent), file);
}

// Walks the tree of debug files depth first, starting with current equal to parent, and returns
// null at the end. If P has D2 and D1, and D2 has E, successive calls give D2, E, D1, null.
objfile* objfile_separate_debug_iterate(const objfile* parent, const objfile* current)
{
    if (current->separate_debug_objfile)
        return current->separate_debug_objfile;
    // With no child to enter, climb until some file has a next sibling. Stopping at parent keeps
    // the walk from straying to the parent's own siblings.
    for (; current != parent; current = current->separate_debug_objfile_backlink) {
        KIV_ASSERT(current);
        if (current->separate_debug_objfile_link)
            return current->separate_debug_objfile_link;
    }
    return nullptr;
}

void init_entry_point_info(objfile* file)
{
    const ruk_file& open_file = *file->oruk;
    file->entry_point.reset();
    // An executable's start address counts even when it is zero, but for a dynamic file zero means
    // that it has none.
    if (open_file.flags & FILE_EXEC_P || (open_file.flags & FILE_DYNAMIC && open_file.start_address != 0))
        file->entry_point = open_file.start_address;
}

std::optional<core_addr> entry_point_address_query()
{
    const objfile* main = symfile_objfile();
    if (!main || !main->entry_point)
        return std::nullopt;
    // On some machines a function pointer leads to a descriptor, so the code address is looked up
    // through it before bits that are not part of the address are removed.
    core_addr code = kivarch_convert_from_func_ptr_addr(main->arch, *main->entry_point, &current_target);
    return kivarch_addr_bits_remove(main->arch, code);
}

core_addr entry_point_address()
{
    std::optional<core_addr> address = entry_point_address_query();
    if (!address)
        throw_formatted_error("Entry point address is not known.");
    return *address;
}

bool objfile_has_partial_symbols(objfile* file)
{
    if (!file->sf)
        return false;
    // Symbols whose reading was put off count as present, so the question does not itself cause
    // them to be read.
    bool reading_put_off = file->sf->sym_lazy_psymbols && !(file->flags & objfile_psymtabs_read);
    return reading_put_off || file->lazy_symbols()->has_symbols(file);
}

bool objfile_has_full_symbols(const objfile* file)
{
    return file->symtabs != nullptr;
}

bool objfile_has_symbols(objfile* file)
{
    for (objfile* member = file; member; member = objfile_separate_debug_iterate(file, member))
        if (objfile_has_partial_symbols(member) || objfile_has_full_symbols(member))
            return true;
    return false;
}

bool have_partial_symbols()
{
    return std::ranges::any_of(current_objfiles(), objfile_has_partial_symbols);
}

bool have_full_symbols()
{
    return std::ranges::any_of(current_objfiles(), objfile_has_full_symbols);
}

bool have_minimal_symbols()
{
    return std::ranges::any_of(current_objfiles(), [](const objfile* file) { return !file->msymbols.empty(); });
}

void require_symbols(error_code code)
{
    // Minimal symbols alone do not satisfy this check.
    if (!have_full_symbols() && !have_partial_symbols())
        throw_error(code, "No symbol table is loaded.  Use the \"file\" command.");
}

} // namespace kiv
