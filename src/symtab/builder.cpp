// The symtab builder. Blocks are finished from the inside out, each adopting those finished since its scope opened.
#include "symtab/builder.h"

#include "cli/complaints.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "symtab/macro_table.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"
#include "utility/file_name.h"
#include "value/type.h"

#include <algorithm>
#include <ranges>
#include <utility>

namespace kiv {

namespace {

// Gathers what a symbol reader reports about one unit and turns it into blocks, a blockvector and
// symtabs in the object file's obstack. A reader starts the unit, records lines, and opens and
// closes scopes; ending the unit makes the static block, then the global one, then a symtab for
// each source file. The work can also be split: end_line_tables makes symtabs with lines only, and
// after resume_line_tables the same symtabs receive their blocks. The ways of ending a unit finish
// with reset(). Builders nest, with the innermost one kept here, so they must be destroyed in the
// reverse order of their construction.
symtab_builder* innermost_builder = nullptr;

// A header's name tells nothing, or says C; these languages claim the C files of their units.
bool overrides_c(language_number language)
{
    return language == language_number::cplus || language == language_number::fortran;
}

// At one address an end marker closes the code before; of the other entries the compiler's last owns the code.
bool line_before(const linetable_entry& a, const linetable_entry& b)
{
    return std::pair(a.pc, a.line != 0) < std::pair(b.pc, b.line != 0);
}

// Sorts stably, merging the runs that are in order already: the entries come in sequences, each in order, so there
// are far fewer runs than entries.
void sort_lines(std::vector<linetable_entry>& lines)
{
    // Addresses 10, 20, 5, 7, 3 give the bounds 0, 2, 4, 5, which are three runs. The first pass
    // leaves 0, 4, 5 and the second 0, 5, which is one run and ends the loop. An empty vector
    // gives 0, 0 and is not merged at all.
    std::vector<std::size_t> bounds{0}; // where each run starts, and the end
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (line_before(lines[i], lines[i - 1]))
            bounds.push_back(i);
    bounds.push_back(lines.size());

    std::vector<linetable_entry> other(lines.size());
    std::vector<linetable_entry>* from = &lines;
    std::vector<linetable_entry>* to = &other;
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t run = 0; run + 1 < bounds.size(); run += 2) {
            const auto start = from->begin() + static_cast<std::ptrdiff_t>(bounds[run]);
            const auto middle = from->begin() + static_cast<std::ptrdiff_t>(bounds[run + 1]);
            // An odd run at the end has no partner; it is merged with an empty range, which just
            // copies it across.
            const std::size_t end = run + 2 < bounds.size() ? bounds[run + 2] : bounds[run + 1];
            std::merge(start, middle, middle, from->begin() + static_cast<std::ptrdiff_t>(end), // the first on ties
                       to->begin() + static_cast<std::ptrdiff_t>(bounds[run]), line_before);
            merged.push_back(end);
        }
        bounds = std::move(merged);
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the second buffer.
    if (from != &lines)
        lines.swap(other);
}

// Some formats describe a function's parameters only by its argument symbols.
void derive_parameter_types(type* function_type, const pending_list& symbols)
{
    std::size_t count = std::ranges::count_if(symbols, [](const symbol* sym) { return sym->is_argument; });
    // A type that already has fields keeps them, so a reader that described the parameters itself
    // is not overruled.
    if (!function_type || function_type->nfields() > 0 || count == 0)
        return;
    auto parameter = allocate_type_fields(function_type, count).begin();
    for (const symbol* sym : symbols)
        if (sym->is_argument)
            (parameter++)->type = sym->type;
}

// The first symtab given stays: a symbol that its reader has already placed in a file is left
// there.
void give_symtab(symbol* sym, symtab* table)
{
    if (sym && !sym->symtab)
        sym->symtab = table;
}

void give_symtab_to_all(symtab* primary)
{
    for (const block* b : primary->blockvector.as_read()->blocks) {
        // The function is handled apart from the dictionaries, so it gets a symtab whether or not
        // one of them holds it.
        give_symtab(b->function, primary);
        dict_iterator position;
        for (symbol* sym = dict_iterator_first(b->dict, position); sym; sym = dict_iterator_next(position))
            give_symtab(sym, primary);
    }
}

// The unit's symtabs are among the object file's newest, so the walk ends early.
std::span<symtab*> collect_symtabs_with_lines(objfile* file, const blockvector* blocks, std::size_t symtab_count)
{
    std::vector<symtab*> found;
    for (symtab* table = file->symtabs; table && symtab_count > 0; table = table->next) {
        if (table->blockvector.as_read() != blocks)
            continue;
        // Files without lines count too, as the caller passes the number of the unit's files; at
        // zero all of them have been seen.
        --symtab_count;
        if (!table->linetable.empty())
            found.push_back(table);
    }
    return file->objfile_obstack.copy_array(found);
}

} // namespace

// Drops a symbol whose name starts with '#', but keeps one without a name.
void add_symbol_to_list(symbol* sym, pending_list& list)
{
    if (!sym->name || sym->name[0] != '#')
        list.push_back(sym);
}

// Searches from the newest symbol back, so of two with the same name the later one is found.
symbol* find_symbol_in_list(const pending_list& list, std::string_view name)
{
    for (auto each = list.rbegin(); each != list.rend(); ++each)
        if ((*each)->name && std::string_view((*each)->name) == name)
            return *each;
    return nullptr;
}

void set_enum_constants(type* t, std::span<symbol* const> constants)
{
    // Constants -1 and 0 leave the type signed, while 0 and 1 make it unsigned. An enum without
    // constants is marked unsigned too.
    if (std::ranges::none_of(constants, [](const symbol* constant) { return constant->constant < 0; }))
        t->set_flags(TYPE_FLAG_UNSIGNED);
    std::span<field> fields = allocate_type_fields(t, constants.size());
    for (std::size_t i = 0; i < constants.size(); ++i) {
        fields[i].name = constants[i]->name;
        fields[i].set_enumval(constants[i]->constant);
        constants[i]->type = t;
    }
}

int name_hash_127(std::string_view name)
{
    return static_cast<int>(hash_continue({reinterpret_cast<const byte*>(name.data()), name.size()}) % 127);
}

// Remembers the head of the object file's symtab list. New symtabs go in front of it, which is how
// discard_unfinished_symtabs knows the ones to look at.
symtab_builder::symtab_builder(objfile* file)
    : objfile_(file), outer_(std::exchange(innermost_builder, this)), older_symtabs_(file->symtabs)
{}

symtab_builder::~symtab_builder()
{
    // Also covers a unit given up half-way, as by an exception: its symtabs without a blockvector
    // must not stay on the object file's list.
    discard_unfinished_symtabs();
    innermost_builder = outer_;
}

symtab_builder* symtab_builder::active()
{
    return innermost_builder;
}

// Unlinks the symtabs in front of the remembered head that have no blockvector. The remembered one
// must still be on the list, as the walk stops only there. Moving the mark afterwards spares the
// finished symtabs from being checked again with the next unit.
void symtab_builder::discard_unfinished_symtabs()
{
    for (symtab** link = &objfile_->symtabs; *link != older_symtabs_;)
        if ((*link)->blockvector.as_read())
            link = &(*link)->next;
        else
            *link = (*link)->next;
    older_symtabs_ = objfile_->symtabs;
}

void symtab_builder::reset()
{
    unit_main_file.clear();
    // The current subfile and the index by name point into subfiles_, so they are cleared together
    // with it.
    current_subfile = nullptr;
    subfiles_.clear();
    subfiles_by_name_.clear();
    file_symbols.clear();
    global_symbols.clear();
    scope_stack_.clear();
    pending_blocks_.clear();
    pending_macros.reset();
    pending_ranges_.clear();
    pending_addrmap_needed_ = have_line_numbers_ = within_function = false;
    resumed_ = nullptr;
}

void symtab_builder::restart_symtab(core_addr start)
{
    reset();
    unit_start_addr = start;
}

void symtab_builder::start_symtab(std::string_view name, std::string_view dirname, core_addr start)
{
    restart_symtab(start);
    unit_main_file = name;
    // The main file must be started first. Later files are put in front of it, so it stays at the
    // back, where the code that ends the unit expects it.
    start_subfile(name, dirname);
}

// Source files

// A file with a relative name also answers to its absolute one.
void symtab_builder::index_subfile(subfile* file)
{
    // For "a.c" in "/src" the keys are "a.c" and "/src/a.c", so a line table may use either and
    // reach the same subfile.
    subfiles_by_name_[file->name] = file;
    if (!is_absolute_path(file->name) && is_absolute_path(file->dirname))
        subfiles_by_name_[file->dirname + '/' + file->name] = file;
}

subfile* symtab_builder::start_subfile(std::string_view name, std::string_view dirname)
{
    // A name seen before selects its subfile again, and further lines are added to those it has.
    if (auto known = subfiles_by_name_.find(std::string(name)); known != subfiles_by_name_.end())
        return current_subfile = known->second;

    language_number previous = subfiles_.empty() ? language_number::unknown : subfiles_.front().language;
    language_number deduced = deduce_language_from_filename(name);
    // In a C++ unit "x.h" becomes C++ whether its name says C or nothing. When the first file is
    // "a.c", the language before it is unknown, which claims nothing, and the file stays C.
    bool inherits = deduced == language_number::unknown || (deduced == language_number::c && overrides_c(previous));
    // The other direction: when the C++ or Fortran file comes later, the C files started before it
    // are changed to match.
    if (overrides_c(deduced))
        for (subfile& other : subfiles_)
            if (other.language == language_number::c)
                other.language = deduced;

    // The index keeps pointers to the elements, so the container must not move them when it grows.
    current_subfile = &subfiles_.emplace_front();
    current_subfile->name = name;
    current_subfile->dirname = dirname;
    current_subfile->language = inherits ? previous : deduced;
    index_subfile(current_subfile);
    return current_subfile;
}

// Serves readers that give the directory first, as if it were a file. After start_subfile with
// "/src/" and no directory, the name "a.c" turns "/src/" into the directory and "a.c" into the
// file. Anything else is left alone. The subfile must be one of subfiles_.
void symtab_builder::fix_directory_subfile_name(subfile* file, std::string_view name)
{
    if (!file || !file->dirname.empty() || !file->name.ends_with('/'))
        return;
    // Has to come before the name changes, since the old name is the key. Without a directory
    // there was no second key to remove.
    subfiles_by_name_.erase(file->name);
    file->dirname = std::exchange(file->name, name);
    unit_main_file = name;
    index_subfile(file);

    file->language = deduce_language_from_filename(name);
    // New files go to the front, so the next element is the file started just before this one.
    auto older = std::next(std::ranges::find_if(subfiles_, [&](const subfile& other) { return &other == file; }));
    if (file->language == language_number::unknown && older != subfiles_.end())
        file->language = older->language;
}

// Keeps the name and not a pointer. pop_subfile hands it back without making that file current,
// which is left to the caller.
void symtab_builder::push_subfile()
{
    KIV_ASSERT(current_subfile);
    subfile_stack_.push_back(current_subfile->name);
}

std::string symtab_builder::pop_subfile()
{
    KIV_ASSERT(!subfile_stack_.empty());
    std::string name = std::move(subfile_stack_.back());
    subfile_stack_.pop_back();
    return name;
}

void symtab_builder::record_line(subfile* file, int line, core_addr pc)
{
    // Line 65535 is what some compilers give code that belongs to no line; it stays with the line before.
    if (line == 0xffff)
        return;
    // Set only after the test above, so a unit with nothing but such lines still counts as having
    // none.
    have_line_numbers_ = true;
    // Lines without code at the end of a sequence would sort after its marker, and claim whatever code comes next.
    std::vector<linetable_entry>& lines = file->line_vector;
    if (line == 0)
        while (!lines.empty() && lines.back().pc == pc)
            lines.pop_back();
    lines.push_back({.line = line, .pc = pc});
}

// Scopes

scope_context& symtab_builder::push_context(int depth, core_addr start)
{
    scope_context& context = scope_stack_.emplace_back();
    context.locals.swap(local_symbols);
    context.params.swap(param_symbols);
    context.using_directives = std::exchange(using_directives, nullptr);
    context.old_blocks = pending_blocks_.size();
    context.start_addr = start;
    context.depth = depth;
    return context;
}

// Returns what the enclosing scope had put away, while local_symbols still holds the symbols of
// the scope being closed. Call finish_block with those first and resume_context after it; the
// other way round, the block would get the enclosing scope's symbols and using directives.
scope_context symtab_builder::pop_context()
{
    KIV_ASSERT(!scope_stack_.empty());
    scope_context context = std::move(scope_stack_.back());
    scope_stack_.pop_back();
    return context;
}

void symtab_builder::resume_context(scope_context&& closed)
{
    local_symbols = std::move(closed.locals);
    param_symbols = std::move(closed.params);
    using_directives = closed.using_directives;
}

block* symtab_builder::finish_block(symbol* function, pending_list& symbols, std::size_t old_blocks, core_addr start,
                                    core_addr end)
{
    return finish_block_internal(function, symbols, old_blocks, start, end, false, false);
}

block* symtab_builder::finish_block_internal(symbol* function, pending_list& symbols, std::size_t old_blocks,
                                             core_addr start, core_addr end, bool is_global, bool expandable)
{
    obstack& pool = objfile_->objfile_obstack;
    block* made = is_global ? allocate_global_block(pool) : allocate_block(pool);
    if (function) {
        made->dict = dict_create_linear(pool, symbols);
        made->function = function;
        function->function_block = made;
        // Needs the argument symbols, so it comes before the list is cleared.
        derive_parameter_types(function->type, symbols);
    } else if (expandable) {
        // Leaves room for augment_type_symtab to add the symbols of later units.
        made->dict = dict_create_hashed_expandable(pool);
        dict_add_pending(made->dict, symbols);
    } else {
        made->dict = dict_create_hashed(pool, symbols);
    }
    symbols.clear();

    // A bad range is reported but does not stop the reading. A block from 0x200 to 0x1f0 becomes
    // the empty 0x200-0x200.
    if (end < start && function)
        complaint("block end address less than block start address in %s (patched it)", function->print_name());
    else if (end < start)
        complaint("block end address %s less than block start address %s (patched it)",
                  format_target_address(objfile_->arch, end), format_target_address(objfile_->arch, start));
    made->start = start;
    made->end = std::max(start, end);
    // Taken, not copied, so that the block finished next does not get the same directives.
    made->using_directives = std::exchange(using_directives, nullptr);

    adopt_inner_blocks(made, old_blocks);
    // Goes in front of the blocks it encloses. With A pending before the scope opened and X and Y
    // finished inside it, B gives A, B, X, Y. So an outer block precedes an inner one with the
    // same start, as find_block_in_blockvector needs, and the static and then the global block,
    // both put in at 0, end up at their fixed indexes.
    pending_blocks_.insert(pending_blocks_.begin() + static_cast<std::ptrdiff_t>(old_blocks), made);
    return made;
}

void symtab_builder::adopt_inner_blocks(block* outer, std::size_t old_blocks)
{
    auto address = [&](core_addr at) { return format_target_address(objfile_->arch, at); };
    for (block* inner : std::span(pending_blocks_).subspan(old_blocks) | std::views::reverse) {
        // Already adopted by a scope further in, so it is not a direct child of this one.
        if (inner->superblock)
            continue;
        inner->superblock = outer;
        // A nested function may lie anywhere.
        if (inner->function || (inner->start >= outer->start && inner->end <= outer->end))
            continue;
        if (outer->function)
            complaint("inner block not inside outer block in %s", outer->function->print_name());
        else
            complaint("inner block (%s-%s) not inside outer block (%s-%s)", address(inner->start), address(inner->end),
                      address(outer->start), address(outer->end));
        // Cut to fit: an inner 0x10-0x60 in an outer 0x20-0x50 becomes 0x20-0x50.
        inner->start = std::max(inner->start, outer->start);
        inner->end = std::min(inner->end, outer->end);
    }
}

void symtab_builder::record_block_range(block* b, core_addr start, core_addr last)
{
    // The last address is part of the range, while a block's end is not: for a block 0x10-0x20 a
    // range with last 0x1f is the whole block and needs no map.
    if (start != b->start || last + 1 != b->end)
        pending_addrmap_needed_ = true;
    // Kept even when it matches the block, because a map needed by one block replaces the search
    // by bounds for the whole unit.
    pending_ranges_.push_back({.start = start, .last = last, .b = b});
}

// Ending the unit

block* symtab_builder::end_symtab_get_static_block(core_addr end, bool expandable)
{
    // The end of the unit closes a function still open. Scopes further out than that one are
    // dropped with a complaint.
    if (!scope_stack_.empty()) {
        scope_context last = pop_context();
        finish_block(last.name, local_symbols, last.old_blocks, last.start_addr, end);
        if (!scope_stack_.empty())
            complaint("Context stack not empty in end_symtab");
        scope_stack_.clear();
    }
    // Sorted before the static and global blocks exist, so these keep their places at the front.
    // The sort must be stable, or an inner block could move ahead of an outer one with the same
    // start.
    if (objfile_->flags & objfile_reordered)
        std::ranges::stable_sort(pending_blocks_, {}, &block::start);

    // Nothing was recorded for the unit. The null tells end_symtab_from_static_block to make no
    // symtabs.
    if (pending_blocks_.empty() && file_symbols.empty() && global_symbols.empty() && !have_line_numbers_ &&
        !pending_macros && !imports_units)
        return nullptr;
    return finish_block_internal(nullptr, file_symbols, 0, unit_start_addr, end, false, expandable);
}

blockvector* symtab_builder::make_blockvector()
{
    obstack& pool = objfile_->objfile_obstack;
    // The symtabs of a resumed unit point to this blockvector already, so it is filled in place
    // instead of being replaced.
    blockvector* made = resumed_ ? resumed_->blocks : pool.make<blockvector>();
    made->blocks = pool.copy_array(pending_blocks_);
    if (pending_addrmap_needed_) {
        mutable_addrmap ranges;
        for (const block_range& range : pending_ranges_)
            addrmap_set_empty(ranges, range.start, range.last, range.b);
        made->map = addrmap_create_fixed(ranges, pool);
    }

    // Only reported, but lookups by address search the local blocks by start and rely on this
    // order.
    for (std::size_t i = 1; i < made->blocks.size(); ++i)
        if (made->blocks[i - 1]->start > made->blocks[i]->start)
            complaint("block at %s out of order", hex_string_32(made->blocks[i]->start));
    return made;
}

// A compiler may spell the main file one way in the unit and another way in its line table.
void symtab_builder::watch_main_source_file_lossage()
{
    if (subfiles_.empty())
        return;
    auto main = std::prev(subfiles_.end());
    // Lines of its own mean that both spellings agree. A main file with a symtab comes from a
    // resumed unit, where this was settled when the lines were read; its line vector is empty on
    // purpose.
    if (!main->line_vector.empty() || main->symtab)
        return;

    auto is_alias = [&](const subfile& other) {
        return file_name_equal(file_base_name(other.name), file_base_name(main->name));
    };
    // With two files of the same base name there is no telling which is the main one, so both are
    // left as they are.
    if (std::count_if(subfiles_.begin(), main, is_alias) != 1)
        return;
    auto alias = std::find_if(subfiles_.begin(), main, is_alias);
    // If the unit says "src/a.c" and the line table "./a.c", the lines move to "src/a.c" and the
    // other subfile goes, so that the file does not get two symtabs.
    main->line_vector = std::move(alias->line_vector);
    main->symtab = alias->symtab;
    subfiles_.erase(alias);
}

symtab* symtab_builder::finish_subfile(subfile& file, blockvector* blocks, macro_set* macros, int line_section)
{
    if (objfile_->flags & objfile_reordered && !std::ranges::is_sorted(file.line_vector, line_before))
        sort_lines(file.line_vector);

    // A subfile has a symtab already when the reader made one early or when the unit is resumed.
    symtab* table = file.symtab ? file.symtab : allocate_symtab(file.name, objfile_);
    table->blockvector = blocks;
    table->macro_table = macros;
    if (resumed_) // the lines are in place already
        return table;
    table->linetable = objfile_->objfile_obstack.copy_array(file.line_vector);
    table->line_section_index = line_section;
    table->dirname = file.dirname.empty() ? nullptr : objfile_->objfile_obstack.copy_string(file.dirname);
    table->language = file.language;
    // Readers describe the unit only once, on its main file.
    const subfile& main = subfiles_.back();
    // The file's own value wins, then the main file's; without either, the symtab's debug format
    // stays as it was.
    if (const char* format = file.debugformat ? file.debugformat : main.debugformat)
        table->debugformat = format;
    table->producer = file.producer ? file.producer : main.producer;
    return table;
}

symtab* symtab_builder::end_symtab_from_static_block(block* static_block, int line_section, bool expandable)
{
    // Must precede the check of the main file, which depends on the lines read here.
    if (objfile_->sf && objfile_->sf->sym_load_line_tables)
        objfile_->sf->sym_load_line_tables();
    watch_main_source_file_lossage();

    symtab* primary = nullptr;
    if (static_block && !subfiles_.empty()) {
        // The static block has adopted the others by now, so it is the only one left for the
        // global block to adopt. Both cover the same addresses.
        finish_block_internal(nullptr, global_symbols, 0, unit_start_addr, static_block->end, true, expandable);
        blockvector* blocks = make_blockvector();
        // The plain pointer is taken before ownership moves to the object file; the symtabs only
        // refer to the macros.
        macro_set* macros = pending_macros.get();
        if (macros)
            objfile_->macro_tables.push_back(std::move(pending_macros));

        // The main file is at the back, so the last symtab made is the primary one.
        for (subfile& file : subfiles_)
            primary = finish_subfile(file, blocks, macros, line_section);
        if (resumed_) {
            finish_resumed_unit(blocks);
        } else {
            blocks->symtabs = collect_symtabs_with_lines(objfile_, blocks, subfiles_.size());
            make_symtab_primary(primary);
        }
        give_symtab_to_all(primary);
    }
    discard_unfinished_symtabs();
    reset();
    return primary;
}

// The symtabs are on the object file's lists already, where they were put when the lines were read.
void symtab_builder::finish_resumed_unit(blockvector* blocks)
{
    KIV_ASSERT(blocks == resumed_->blocks && resumed_->primary->primary);
    // The unit's symtabs were made before it had a global block, so the owner of the new block is
    // set here.
    set_block_symtab(blocks->global_block(), resumed_->primary);
}

// Ends a unit of which only the lines were read. Its symtabs share a blockvector without blocks,
// and each is given `unread`. What resume_line_tables needs goes into `kept`, which is left
// untouched, with null returned, when there were no lines.
symtab* symtab_builder::end_line_tables(unit_line_tables& kept, int line_section, unread_unit* unread)
{
    if (objfile_->sf && objfile_->sf->sym_load_line_tables)
        objfile_->sf->sym_load_line_tables();
    watch_main_source_file_lossage();

    symtab* primary = nullptr;
    if (have_line_numbers_ && !subfiles_.empty()) {
        blockvector* blocks = objfile_->objfile_obstack.make<blockvector>();
        for (subfile& file : subfiles_) {
            // The symtab is stored in the subfile so that finish_subfile finds it again when the
            // unit is resumed.
            primary = file.symtab = finish_subfile(file, blocks, nullptr, line_section);
            primary->blockvector.set_unread(unread);
        }
        blocks->symtabs = collect_symtabs_with_lines(objfile_, blocks, subfiles_.size());
        make_symtab_primary(primary);

        kept = {.subfiles = subfiles_, .blocks = blocks, .primary = primary};
        // The obstack has its own copy of the lines, so the kept subfiles need not hold them too.
        for (subfile& file : kept.subfiles)
            file.line_vector = {};
    }
    discard_unfinished_symtabs();
    reset();
    return primary;
}

// Call it after the unit is started, since reset() would undo it, and before symbols are finished.
// `kept` must live until the unit ends, because only a pointer to it is stored.
void symtab_builder::resume_line_tables(const unit_line_tables& kept)
{
    subfiles_ = kept.subfiles;
    // The subfiles are copies, so the index is built anew to point to these and not to the kept
    // ones.
    subfiles_by_name_.clear();
    for (subfile& file : subfiles_)
        index_subfile(&file);
    current_subfile = &subfiles_.back();
    // Keeps a unit with lines but no symbols from being taken for an empty one.
    have_line_numbers_ = true;
    resumed_ = &kept;
}

symtab* symtab_builder::end_symtab(core_addr end, int line_section)
{
    return end_symtab_from_static_block(end_symtab_get_static_block(end, false), line_section, false);
}

symtab* symtab_builder::end_expandable_symtab(core_addr end, int line_section)
{
    return end_symtab_from_static_block(end_symtab_get_static_block(end, true), line_section, true);
}

// Adds the symbols of a further unit to the blocks of an existing symtab instead of making new
// ones. `primary` must come from end_expandable_symtab, as other dictionaries are not made to
// grow. Blocks, macros and lines have no place here; they are reported and then dropped by
// reset().
void symtab_builder::augment_type_symtab(symtab* primary)
{
    if (!scope_stack_.empty())
        complaint("Context stack not empty in augment_type_symtab");
    if (!pending_blocks_.empty())
        complaint("Blocks in a type symtab");
    if (pending_macros)
        complaint("Macro in a type symtab");
    if (have_line_numbers_)
        complaint("Line numbers recorded in a type symtab");

    auto add_to = [&](const block* b, const pending_list& symbols) {
        for (symbol* sym : symbols)
            give_symtab(sym, primary);
        dict_add_pending(b->dict, symbols);
    };
    add_to(primary->blockvector->static_block(), file_symbols);
    add_to(primary->blockvector->global_block(), global_symbols);
    reset();
}

} // namespace kiv
