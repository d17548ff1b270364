// A unit's lines, read alone, and the functions that hold its addresses, found without making its blocks.
#include "dwarf/lines_only.h"

#include "common/options.h"
#include "common/scope_guard.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/line_program.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/ranges.h"
#include "dwarf/scopes.h"
#include "dwarf/settings.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"

#include <algorithm>

namespace kiv {
namespace {

bool has_macros(const die_record* top)
{
    return die_own_attribute(top, DW_AT_macro_info) ||
           die_own_attribute(top, DW_AT_GNU_macros);
}

// What the debugging traces or the verbose messages would show differs when the lines are read first.
bool anyone_watches_reading()
{
    return info_verbose || dwarf2_read_debug || dwarf2_die_debug || symtab_create_tracing;
}

// The imported units of a unit are read with it; the files that it includes have nothing of their own.
bool has_unread_imports(const partial_symtab* pst)
{
    return std::ranges::any_of(pst->dependencies, [](const partial_symtab* dependency) {
        return !dependency->readin && !dependency->user && dependency->reader_data;
    });
}

// Where `link` points at `wanted` on the list that `next` makes.
template <symtab* symtab::*next>
symtab** link_to(symtab** head, const symtab* wanted)
{
    symtab** link = head;
    while (*link != wanted)
        link = &((*link)->*next);
    return link;
}

} // namespace

bool lines_only_unit::read(dwarf_loaded_unit& unit, const die_record* top)
{
    if (top->tag != DW_TAG_compile_unit || has_macros(top))
        return false;
    set_unit_language(unit, top, language_number::minimal);
    find_unit_base_address(unit, top);
    correct_language_by_producer(unit);

    // Without bounds of its own, the unit's range is that of its functions.
    const std::optional<pc_bounds> code = die_pc_bounds(top);
    std::optional<line_program_header> lines = read_line_program_header(top);
    if (!code || !lines)
        return false;

    objfile* file = unit.file();
    symtab* const older = file->symtabs;
    const auto [name, directory] = unit_file_and_directory(top);
    const core_addr low = std::min(code->low, code->high) + unit.dwarf.text_offset();
    symtab* primary = nullptr;
    {
        symtab_builder builder(file);
        start_unit_symtab(builder, unit, name, directory, low);
        decode_line_program(*lines, unit, builder, directory);
        primary = builder.end_line_tables(tables, file->sect_index_text, this);
    }
    if (!primary)
        return false;

    // As the expansion sets it; some compilers call everything C, and then the file's name knows better.
    if (!unit.is(language_number::c))
        primary->language = unit.language;
    language_ = unit.language;
    files = lines->files;
    start = low;
    end = std::max(low, code->high + unit.dwarf.text_offset());
    for (symtab* table = file->symtabs; table != older; table = table->next)
        symtabs.push_back(table);
    return true;
}

void lines_only_unit::read_whole()
{
    expand_unit_now(unit_);
}

// The blocks that expansion would make, as far as they decide which function holds an address: the functions that
// are not inlined, and the inlined ones and the lexical blocks within them. Whatever might make the whole unit's
// answer differ from the innermost function around the address (blocks that stray outside their function, functions
// that overlap or are nested, blocks that are out of order where no address map would be made) leaves the index
// unknown, and the whole unit is read instead.
class lines_only_unit::function_indexer {
public:
    function_indexer(dwarf_loaded_unit& unit, function_index& index)
        : unit_(unit), index_(index), offset_(unit.dwarf.text_offset())
    {}

    void run()
    {
        const die_record* top = unit_.dies.front();
        if (!unit_.is(language_number::c) && !unit_.is(language_number::cplus))
            return;
        if (check_physname) // it complains as each symbol is made
            return;
        std::size_t unit_intervals = 0;
        visit_block_ranges(top, [&](pc_bounds) { ++unit_intervals; });
        has_address_map_ = unit_intervals > 1;

        scan_scope(top);
        if (!sound_ || (!has_address_map_ && !in_order_ && !(unit_.file()->flags & objfile_reordered)))
            return;
        std::ranges::sort(index_.intervals, {}, &function_interval::low);
        for (std::size_t i = 1; i < index_.intervals.size(); ++i)
            if (index_.intervals[i].low < index_.intervals[i - 1].high)
                return;
        index_.known = true;
    }

private:
    static bool is_block_tag(std::uint32_t tag)
    {
        return tag == DW_TAG_lexical_block || tag == DW_TAG_try_block || tag == DW_TAG_catch_block;
    }

    // A scope that is not a function's: the functions in it are at the top level.
    void scan_scope(const die_record* scope)
    {
        for (die_record* child : scope->children()) {
            if (child->tag == DW_TAG_subprogram)
                add_function(child);
            else if (child->tag == DW_TAG_inlined_subroutine || is_block_tag(child->tag))
                sound_ = sound_ && !die_pc_bounds(child);
            else if (child->tag == DW_TAG_namespace || child->tag == DW_TAG_module || is_structure_tag(child->tag))
                scan_scope(child);
        }
    }

    // As read_func_scope decides that a DIE makes a function's block: where it does, the code that the block spans.
    static std::optional<pc_bounds> function_block_bounds(const die_record* die)
    {
        const std::optional<pc_bounds> code = die_pc_bounds(die);
        const attribute* name = code ? die_find_attribute(die, DW_AT_name) : nullptr;
        return name && name->string() ? code : std::nullopt;
    }

    // Those of the block, relocated; `code` is the hull of the DIE's code.
    std::vector<pc_bounds> intervals_of(const die_record* die, pc_bounds code) const
    {
        std::vector<pc_bounds> intervals;
        if (!die_find_attribute(die, DW_AT_ranges)) // then the one pair of bounds makes the hull
            intervals.push_back({code.low + offset_, code.high + offset_});
        else
            visit_block_ranges(die, [&](pc_bounds interval) {
                intervals.push_back({interval.low + offset_, interval.high + offset_});
            });
        return intervals;
    }

    void note_start(core_addr start)
    {
        in_order_ = in_order_ && start >= last_start_;
        last_start_ = start;
    }

    void add_function(die_record* die)
    {
        const std::optional<pc_bounds> code = function_block_bounds(die);
        if (!code)
            return;
        const core_addr start = code->low + offset_;
        note_start(start);
        const std::size_t number = index_.functions.size();
        function_entry& entry = index_.functions.emplace_back(function_entry{.start = start});
        if (const char* linkage = die_linkage_name(die))
            entry.linkage = linkage;
        else
            entry.physname = die_physname(die);

        function_intervals_ = intervals_of(die, *code);
        has_address_map_ = has_address_map_ || function_intervals_.size() > 1;
        for (const pc_bounds& interval : function_intervals_)
            index_.intervals.push_back({.low = interval.low, .high = interval.high, .function = number});
        scan_body(die);
        if (const attribute* origin = die_find_attribute(die, DW_AT_abstract_origin))
            for (const die_record* inherited : follow_die_reference(die, *origin)->children())
                sound_ = sound_ && !die_pc_bounds(inherited);
    }

    bool lies_in_function(const die_record* die, pc_bounds code) const
    {
        return std::ranges::all_of(intervals_of(die, code), [&](const pc_bounds& inner) {
            return std::ranges::any_of(function_intervals_, [&](const pc_bounds& outer) {
                return inner.low >= outer.low && inner.high <= outer.high;
            });
        });
    }

    // A block inside the function, which has to lie within it.
    void add_inner_block(die_record* die, pc_bounds code)
    {
        note_start(code.low + offset_);
        sound_ = sound_ && lies_in_function(die, code);
        scan_body(die);
    }

    void scan_body(const die_record* scope)
    {
        for (die_record* child : scope->children()) {
            if (!sound_)
                return;
            const bool is_inlined = child->tag == DW_TAG_inlined_subroutine;
            if (child->tag == DW_TAG_subprogram) {
                sound_ = !function_block_bounds(child); // a nested function
            } else if (is_inlined && die_find_attribute(child, DW_AT_call_line) &&
                       die_find_attribute(child, DW_AT_call_file)) {
                if (const std::optional<pc_bounds> code = function_block_bounds(child))
                    add_inner_block(child, *code);
            } else if (is_inlined || is_block_tag(child->tag)) { // an inlined call that cannot be a frame is a block
                if (const std::optional<pc_bounds> code = die_pc_bounds(child))
                    add_inner_block(child, *code);
            } else if (child->tag == DW_TAG_namespace || child->tag == DW_TAG_module ||
                       is_structure_tag(child->tag)) {
                scan_body(child); // a local class, whose methods would be nested functions
            }
        }
    }

    dwarf_loaded_unit& unit_;
    function_index& index_;
    core_addr offset_;
    std::vector<pc_bounds> function_intervals_; // of the function being scanned
    core_addr last_start_ = 0;
    bool has_address_map_ = false;
    bool in_order_ = true;
    bool sound_ = true;
};

void lines_only_unit::index_functions()
{
    function_index& index = functions_.emplace();
    const scoped_reading_symtab reading; // a physname may need types, which are made as during expansion
    const auto scan = [&](dwarf_loaded_unit& loaded) {
        correct_language_by_producer(loaded);
        function_indexer(loaded, index).run();
    };
    try {
        if (unit_.cu && !unit_.cu->dies.empty())
            return scan(*unit_.cu);
        init_cutu_and_read_dies(unit_, unit_retention::discard,
                                [&](die_reader_state& reader, die_record* top, bool has_children) {
                                    dwarf_loaded_unit& loaded = reader.unit();
                                    loaded.dies = reader.read_die_tree(top, has_children);
                                    set_unit_language(loaded, top, language_number::minimal);
                                    find_unit_base_address(loaded, top);
                                    scan(loaded);
                                });
    } catch (const error_exception&) {
        index = {}; // reading the whole unit will say what is wrong
    }
    // A reference into another unit has that unit queued, to be expanded with this one: only expansion can say so.
    if (!unit_.owner->expansion_queue.empty()) {
        release_unit_queue(*unit_.owner);
        index = {};
    }
}

std::optional<std::optional<function_at_pc>> lines_only_unit::function_at(core_addr pc)
{
    if (!functions_ && unit_.owner->expanding) // the queue of units to expand is in use
        return std::nullopt;
    if (!functions_)
        index_functions();
    if (!functions_->known)
        return std::nullopt;

    const std::vector<function_interval>& intervals = functions_->intervals;
    auto above = std::ranges::upper_bound(intervals, pc, {}, &function_interval::low);
    if (above == intervals.begin() || pc >= above[-1].high)
        return std::optional<function_at_pc>();

    function_entry& function = functions_->functions[above[-1].function];
    if (!function.physname)
        function.physname = physname_of_linkage_name(function.linkage, *unit_.owner);
    function_at_pc found{.start = function.start};
    symbol_set_language(&found.names, language_);
    symbol_set_names(&found.names, function.physname, false, unit_.owner->file);
    return found;
}

void dwarf2_psymtab_read_lines(partial_symtab* pst)
{
    auto* unit = static_cast<dwarf2_per_cu*>(pst->reader_data);
    if (!unit || unit->is_group() || unit->is_debug_types || unit->expanded || unit->owner->expanding ||
        anyone_watches_reading() || has_unread_imports(pst))
        return dwarf2_psymtab_to_symtab(pst);

    auto lines = std::make_shared<lines_only_unit>(*unit);
    bool read = false;
    init_cutu_and_read_dies(*unit, unit_retention::discard,
                            [&](die_reader_state& reader, die_record* top, bool) { read = lines->read(reader.unit(), top); });
    if (!read)
        return dwarf2_psymtab_to_symtab(pst);

    unit->lines_only = lines;
    unit->symtab = pst->symtab = lines->tables.primary;
    pst->readin = true;
}

void resume_after_lines(const lines_only_unit& unit, line_program_header* lines, symtab_builder& builder)
{
    builder.resume_line_tables(unit.tables);
    if (lines)
        lines->files = unit.files;
}

scoped_whole_read::scoped_whole_read(dwarf2_per_cu& unit) : unit_(unit), lines_(unit.lines_only)
{
    if (!lines_)
        return;
    objfile* file = unit.owner->file;
    for (symtab* table : lines_->symtabs)
        table->blockvector.set_unread(nullptr);
    symtab** first = link_to<&symtab::next>(&file->symtabs, lines_->symtabs.front());
    after_ = lines_->symtabs.back()->next;
    *first = after_;
    symtab* primary = lines_->tables.primary;
    symtab** primary_link = link_to<&symtab::next_primary>(&file->primary_symtabs, primary);
    after_primary_ = primary->next_primary;
    *primary_link = after_primary_;
}

scoped_whole_read::~scoped_whole_read()
{
    if (!lines_)
        return;
    objfile* file = unit_.owner->file;
    symtab** link = link_to<&symtab::next>(&file->symtabs, after_);
    lines_->symtabs.back()->next = after_;
    *link = lines_->symtabs.front();
    symtab* primary = lines_->tables.primary;
    symtab** primary_link = link_to<&symtab::next_primary>(&file->primary_symtabs, after_primary_);
    primary->next_primary = after_primary_;
    *primary_link = primary;

    if (lines_->tables.blocks->blocks.empty()) { // the reading failed: it may be tried again
        for (symtab* table : lines_->symtabs)
            table->blockvector.set_unread(lines_.get());
    } else {
        unit_.lines_only.reset();
    }
}

} // namespace kiv
