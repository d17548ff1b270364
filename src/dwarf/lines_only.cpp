// A unit's lines, read alone, and the functions that hold its addresses, found without making its blocks.
#include "dwarf/lines_only.h"

#include "common/options.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/line_program.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/ranges.h"
#include "dwarf/scopes.h"
#include "dwarf/settings.h"
#include "dwarf/types.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"
#include "ruk/mapping.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/types_alone.h"
#include "utility/ascii.h"
#include "value/type.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <ranges>
#include <tuple>
#include <utility>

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

// Notes the outer DIEs that a walk meets, in order: each namespace, the first of each list of them, the first after
// each namespace, and one in every so many of the others. Any other lies after one noted, in the same list, before the
// next one noted, so that a few are passed over to reach it.
class outer_die_notes {
public:
    static constexpr std::int32_t not_noted = -2;

    explicit outer_die_notes(std::vector<outer_die>& outer) : outer_(outer) {}

    // A namespace is always noted, and given its place in the list, which the DIEs in it name as their scope.
    [[gnu::always_inline]] std::int32_t note(dwarf_offset offset, std::int32_t scope, bool is_namespace)
    {
        const bool noted = is_namespace || after_namespace_ || scope != scope_ || ++passed_ == spacing;
        after_namespace_ = is_namespace;
        scope_ = scope;
        if (!noted)
            return not_noted;
        passed_ = 0;
        outer_.push_back({.offset = offset, .scope = scope, .is_namespace = is_namespace});
        return static_cast<std::int32_t>(outer_.size() - 1);
    }

private:
    static constexpr unsigned spacing = 16;

    std::vector<outer_die>& outer_;
    std::int32_t scope_ = -1;
    bool after_namespace_ = true; // so that the first is noted
    unsigned passed_ = 0;
};

// The DIEs that the index of functions looks at: those that hold functions or blocks, and any that has code of its
// own or takes attributes from another. The others are passed over with all that is below them. Of each DIE, only the
// attributes that the index asks for are read, but for a function at the top level that has no linkage name.
class function_die_reader {
public:
    // With `enumerations`, the enumerations are read too, which with the classes tell the names of the types defined in
    // functions.
    function_die_reader(die_reader_state& reader, bool enumerations)
        : reader_(reader), unit_(reader.unit()), enumerations_(enumerations)
    {}

    // What read_die_tree returns, less the DIEs and attributes passed over. The outer DIEs are noted in `outer`.
    std::vector<die_record*> read_tree(die_record* top, bool has_children, std::vector<outer_die>& outer)
    {
        // About one DIE in three is read, and they take a dozen bytes each.
        constexpr std::size_t typical_bytes_per_die_read = 36;
        std::vector<die_record*> dies{top};
        dies.reserve(unit_.header.total_length() / typical_bytes_per_die_read);
        die_record** link = &top->child;
        outer_die_notes notes(outer);
        open_namespaces_.clear();
        for (die_record* parent = has_children ? top : nullptr; parent;) {
            const dwarf_offset start = reader_.offset();
            const abbreviation* entry = reader_.read_abbreviation();
            if (!entry) {
                if (!open_namespaces_.empty() && open_namespaces_.back().die == parent)
                    open_namespaces_.pop_back();
                link = &parent->sibling;
                parent = parent->parent;
                continue;
            }
            const std::int32_t place = parent == top || parent->tag == DW_TAG_namespace
                                           ? note_outer(notes, start, parent == top, parent, entry->tag)
                                           : outer_die_notes::not_noted;
            const decision& kept = decide(*entry);
            if (!kept.read) {
                if (parent->parent == top && (passed_at_top_.empty() || passed_at_top_.back() != parent))
                    passed_at_top_.push_back(parent);
                reader_.skip_die(*entry);
                continue;
            }
            die_record* die = read_die(*entry, start, kept, kept.may_be_named_alone && parent == top);
            dies.push_back(die);
            die->parent = parent;
            *link = die;
            link = entry->has_children ? &die->child : &die->sibling;
            if (entry->has_children && kept.declaration_alone && pass_unread_children(die, top)) {
                link = &die->sibling;
            } else if (entry->has_children) {
                parent = die;
                if (entry->tag == DW_TAG_namespace && place >= 0)
                    open_namespaces_.push_back({.die = die, .place = place});
            }
        }
        return dies;
    }

    // Whether die_physname would see the same of the DIE here as in the whole tree: it is at the top level, has no
    // children and refers to no other DIE, and all its attributes were read.
    bool names_alone(const die_record* die) const
    {
        return die->parent && !die->parent->parent && !die->child &&
               !std::ranges::binary_search(passed_at_top_, die->offset, {}, &die_record::offset) &&
               die->attributes.size() == abbreviation_size(die) &&
               std::ranges::none_of(die->attributes, [](const attribute& value) {
                   return value.is_reference() || value.is_signature();
               });
    }

private:
    // To the next attribute that is read, or whose size is in its value.
    struct read_step {
        std::uint32_t before = 0; // bytes of attributes passed over
        attribute_spec spec;
        bool read = false;
    };

    // Looked up for every DIE: a size of a power of two makes finding one a shift.
    struct alignas(64) decision {
        bool known = false;
        bool read = false;
        bool may_be_named_alone = false;   // a function with code and no linkage name, read whole at the top level
        bool declaration_alone = false;    // a function without code or links, whose children are seldom read
        std::uint16_t attribute_count = 0; // of those that are asked for
        attribute_name_set asked_names;    // theirs
        std::uint16_t size = 0;            // of the abbreviation
        std::vector<read_step> steps;      // to read those asked for
        std::uint32_t last_run = 0;
    };

    // The size of a form that is the same in every unit.
    static std::optional<std::uint32_t> constant_size(std::uint16_t form)
    {
        switch (form) {
        case DW_FORM_flag_present: return 0;
        case DW_FORM_data1:
        case DW_FORM_ref1:
        case DW_FORM_flag: return 1;
        case DW_FORM_data2:
        case DW_FORM_ref2: return 2;
        case DW_FORM_data4:
        case DW_FORM_ref4: return 4;
        case DW_FORM_data8:
        case DW_FORM_ref8:
        case DW_FORM_ref_sig8: return 8;
        default: return std::nullopt;
        }
    }

    static void plan_steps(const abbreviation& entry, decision& made)
    {
        std::uint32_t run = 0;
        for (const attribute_spec& spec : entry.attributes) {
            const bool read = is_asked_for(spec.name);
            const std::optional<std::uint32_t> size = read ? std::nullopt : constant_size(spec.form);
            if (size) {
                run += *size;
                continue;
            }
            made.steps.push_back({.before = run, .spec = spec, .read = read});
            run = 0;
        }
        made.last_run = run;
    }

    bool is_read_by_tag(std::uint32_t tag) const
    {
        return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block ||
               tag == DW_TAG_try_block || tag == DW_TAG_catch_block || tag == DW_TAG_namespace ||
               tag == DW_TAG_module || is_structure_tag(tag) || (enumerations_ && tag == DW_TAG_enumeration_type);
    }

    static bool is_code_attribute(std::uint16_t name)
    {
        return name == DW_AT_low_pc || name == DW_AT_high_pc || name == DW_AT_ranges;
    }

    static bool is_link(std::uint16_t name)
    {
        return name == DW_AT_specification || name == DW_AT_abstract_origin;
    }

    // Those that the index asks for, of a DIE itself or through the DIEs that it links to.
    static bool is_asked_for(std::uint16_t name)
    {
        return is_code_attribute(name) || is_link(name) || name == DW_AT_name || name == DW_AT_linkage_name ||
               name == DW_AT_MIPS_linkage_name || name == DW_AT_call_line || name == DW_AT_call_file;
    }

    bool has_code(const abbreviation& entry) const
    {
        return std::ranges::any_of(entry.attributes, [](const attribute_spec& spec) {
            return is_code_attribute(spec.name);
        });
    }

    // Asked for every DIE, and worked out once for each abbreviation.
    [[gnu::always_inline]] const decision& decide(const abbreviation& entry)
    {
        if (entry.number < decided_.size() && decided_[entry.number].known) [[likely]]
            return decided_[entry.number];
        return decide_first(entry);
    }

    [[gnu::noinline]] const decision& decide_first(const abbreviation& entry)
    {
        if (entry.number >= decided_.size())
            decided_.resize(entry.number + 1);
        decision& made = decided_[entry.number];
        made.known = true;
        made.size = static_cast<std::uint16_t>(entry.attributes.size());
        const bool code = has_code(entry);
        const bool linked = std::ranges::any_of(entry.attributes, [](const attribute_spec& spec) {
            return is_link(spec.name);
        });
        made.read = code || linked || is_read_by_tag(entry.tag);
        made.declaration_alone = entry.tag == DW_TAG_subprogram && !code && !linked;
        made.may_be_named_alone =
            code && !linked && entry.tag == DW_TAG_subprogram &&
            std::ranges::none_of(entry.attributes, [](const attribute_spec& spec) {
                return spec.name == DW_AT_linkage_name || spec.name == DW_AT_MIPS_linkage_name;
            });
        std::vector<attribute_spec> asked;
        std::ranges::copy_if(entry.attributes, std::back_inserter(asked),
                             [](const attribute_spec& spec) { return is_asked_for(spec.name); });
        made.attribute_count = static_cast<std::uint16_t>(asked.size());
        made.asked_names = attribute_name_set(asked);
        if (made.read)
            plan_steps(entry, made);
        return made;
    }

    std::size_t abbreviation_size(const die_record* die) const
    {
        return die->abbreviation_number < decided_.size() ? decided_[die->abbreviation_number].size : 0;
    }

    // The children of a DIE, where none of them is read: they are passed over as the walk would pass each of them, with
    // less to do for each. False, with the reader back at the first child, where one is read.
    bool pass_unread_children(die_record* parent, const die_record* top)
    {
        const dwarf_offset first = reader_.offset();
        bool passed = false;
        while (const abbreviation* entry = reader_.read_abbreviation()) {
            if (decide(*entry).read) {
                reader_.seek(first);
                return false;
            }
            reader_.skip_die(*entry);
            passed = true;
        }
        if (passed && parent->parent == top)
            passed_at_top_.push_back(parent);
        return true;
    }

    // The DIE and its attributes are made in one piece, the attributes right after the DIE, as a whole reading makes
    // them.
    die_record* read_die(const abbreviation& entry, dwarf_offset start, const decision& kept, bool whole)
    {
        static_assert(sizeof(die_record) % alignof(attribute) == 0);
        const std::size_t count = whole ? kept.size : kept.attribute_count;
        void* storage = unit_.pool.allocate(sizeof(die_record) + count * sizeof(attribute), alignof(die_record));
        die_record* die = new (storage) die_record{.tag = entry.tag,
                                                   .abbreviation_number = entry.number,
                                                   .offset = start,
                                                   .attribute_names = whole ? entry.attribute_names : kept.asked_names,
                                                   .unit = &unit_};
        auto* attributes = reinterpret_cast<attribute*>(die + 1);
        std::size_t read = 0;
        if (whole) {
            for (const attribute_spec& spec : entry.attributes)
                new (&attributes[read++]) attribute(reader_.read_attribute(spec));
        } else {
            for (const read_step& step : kept.steps) {
                reader_.skip_run(step.before);
                if (step.read)
                    read_asked(step.spec, &attributes[read++]);
                else
                    reader_.skip_form(step.spec.form);
            }
            reader_.skip_run(kept.last_run);
        }
        for (; read < count; ++read)
            new (&attributes[read]) attribute();
        die->attributes = {attributes, count};
        return die;
    }

    // A name in the string section is left where it lies, and may be empty: of most DIEs read here, the index asks
    // only whether they have a name, if that.
    // It is made in place.
    void read_asked(attribute_spec spec, attribute* place)
    {
        if (spec.form == DW_FORM_addr || spec.form == DW_FORM_data4) {
            new (place) attribute(reader_.read_code_bound(spec));
        } else if (spec.form != DW_FORM_strp) {
            new (place) attribute(reader_.read_attribute(spec));
        } else {
            attribute* name = new (place) attribute();
            name->name = spec.name;
            name->form = spec.form;
            name->set_string(reader_.read_unexamined_string(spec));
        }
    }

    // A namespace among the outer DIEs, while its children are read.
    struct open_namespace {
        const die_record* die = nullptr;
        std::int32_t place = 0;
    };

    // A child of the unit or of a namespace, which is an outer DIE if the namespace is one.
    std::int32_t note_outer(outer_die_notes& notes, dwarf_offset offset, bool at_top, const die_record* parent,
                            std::uint32_t tag) const
    {
        if (at_top)
            return notes.note(offset, -1, tag == DW_TAG_namespace);
        if (open_namespaces_.empty() || open_namespaces_.back().die != parent)
            return outer_die_notes::not_noted;
        return notes.note(offset, open_namespaces_.back().place, tag == DW_TAG_namespace);
    }

    die_reader_state& reader_;
    dwarf_loaded_unit& unit_;
    std::vector<decision> decided_;
    std::vector<const die_record*> passed_at_top_; // the DIEs at the top level that have children passed over, in order
    std::vector<open_namespace> open_namespaces_;   // innermost last
    bool enumerations_;
};

// The text of a string attribute, or null where it is empty, as a whole reading gives it.
const char* nonempty_string(const attribute* value)
{
    const char* text = value ? value->string() : nullptr;
    return text && *text ? text : nullptr;
}

// What die_find_attribute finds of a DIE, for one question after another: the DIEs along its links are followed once,
// as far as a question needs.
class linked_attributes {
public:
    explicit linked_attributes(const die_record* die) : near_{die} { guard_.revisits(die); }

    // In line, so that the bit of each name asked for is known where it is asked.
    [[gnu::always_inline]] const attribute* find(dwarf_attribute name)
    {
        for (std::size_t i = 0; i < length_ || follow_link(); ++i) {
            const die_record* die = at(i);
            if (!die->attribute_names.may_have(name))
                continue;
            for (const attribute& candidate : die->attributes)
                if (candidate.name == name)
                    return &candidate;
        }
        return nullptr;
    }

    const char* linkage_name()
    {
        const attribute* found = find(DW_AT_linkage_name);
        if (!found)
            found = find(DW_AT_MIPS_linkage_name);
        return nonempty_string(found);
    }

private:
    const die_record* at(std::size_t i) const { return i < near_.size() ? near_[i] : far_[i - near_.size()]; }

    bool follow_link()
    {
        if (ended_)
            return false;
        const die_record* last = at(length_ - 1);
        const attribute* link = nullptr;
        if (last->attribute_names.may_have_link())
            for (const attribute& candidate : last->attributes)
                if (candidate.name == DW_AT_specification || candidate.name == DW_AT_abstract_origin)
                    link = &candidate;
        const die_record* next = link ? follow_die_reference(last, *link) : nullptr;
        if (!next || guard_.revisits(next)) {
            ended_ = true;
            return false;
        }
        if (length_ < near_.size())
            near_[length_] = next;
        else
            far_.push_back(next);
        ++length_;
        return true;
    }

    // A chain seldom has more than a definition, its declaration and an origin.
    std::array<const die_record*, 3> near_;
    std::vector<const die_record*> far_;
    std::size_t length_ = 1;
    cycle_guard guard_;
    bool ended_ = false;
};

// Takes the symtabs of a unit whose lines were read off the object file's lists. What followed them on each list is
// where they go back.
std::pair<symtab*, symtab*> take_off_lists(objfile* file, const lines_only_unit& lines)
{
    symtab* primary = lines.tables.primary;
    const std::pair<symtab*, symtab*> after{lines.symtabs.back()->next, primary->next_primary};
    *link_to<&symtab::next>(&file->symtabs, lines.symtabs.front()) = after.first;
    *link_to<&symtab::next_primary>(&file->primary_symtabs, primary) = after.second;
    return after;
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
        const std::span<const byte> program = lines->program.rest();
        decode_line_program(*lines, unit, builder, directory);
        // The rows are in the line tables now: only reading the whole unit runs the program again.
        ruk_mapping::release_pages_within(program.data(), program.data() + program.size());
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
    // The expansion lets go of the unit's current reading, which is this one unless that failed before.
    const std::shared_ptr<lines_only_unit> current = unit_.lines_only.get() == this ? unit_.lines_only : nullptr;
    try {
        expand_unit_now(unit_);
    } catch (...) {
        // Not while other units are read, which hold places in the lists: their reading fails with this one.
        if (current && unit_.lines_only == current && !unit_.expanded && !unit_.owner->expanding)
            forget();
        throw;
    }
    // Symtabs of a reading that failed, which are on no list, take the blocks of the unit as it is now.
    if (!current && unit_.symtab)
        for (symtab* table : symtabs) {
            table->blockvector = unit_.symtab->blockvector.as_read();
            table->blockvector.set_unread(nullptr);
        }
}

// As after any expansion that failed, the unit is left unread and its symtabs on no list: a lookup that needs the
// unit reads it again, and the others pass it by, as they would have had it been read whole at once.
void lines_only_unit::forget()
{
    objfile* file = unit_.owner->file;
    const auto [after, after_primary] = take_off_lists(file, *this);
    // The units whose types were read alone keep their places by what followed them, which may have been these.
    for (partial_symtab* pst : file->all_psymtabs()) {
        if (types_alone_place* place = pst->types_place) {
            if (std::ranges::find(symtabs, place->next_symtab) != symtabs.end())
                place->next_symtab = after;
            if (place->next_primary == tables.primary)
                place->next_primary = after_primary;
        }
    }
    unit_.symtab = nullptr;
    if (unit_.psymtab) {
        unit_.psymtab->readin = false;
        unit_.psymtab->symtab = nullptr;
    }
    unit_.failed_lines.push_back(std::move(unit_.lines_only)); // for whoever kept one of the symtabs
}

// The blocks that expansion would make, as far as they decide which function holds an address: the functions that
// are not inlined, and the inlined ones and the lexical blocks within them. Whatever might make the whole unit's
// answer differ from the innermost function around the address (blocks that stray outside their function, functions
// that overlap or are nested, blocks that are out of order where no address map would be made) leaves the index
// unknown, and the whole unit is read instead.
class lines_only_unit::function_indexer {
public:
    // Without the whole tree (`part` tells what was read), the names that need more than a function's own DIE are
    // left for later.
    function_indexer(dwarf_loaded_unit& unit, function_index& index, const function_die_reader* part)
        : unit_(unit), index_(index), offset_(unit.dwarf.text_offset()), part_(part)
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
            if (child->tag == DW_TAG_subprogram && may_have_code(child)) // most are declarations of methods
                add_function(child);
            else if (child->tag == DW_TAG_inlined_subroutine || is_block_tag(child->tag))
                sound_ = sound_ && !die_pc_bounds(child);
            else if (child->tag == DW_TAG_namespace || child->tag == DW_TAG_module || is_structure_tag(child->tag))
                scan_scope(child);
        }
    }

    // False where die_pc_bounds finds no code: the DIE has no bounds of its own and takes no attributes from another.
    static bool may_have_code(const die_record* die)
    {
        const attribute_name_set& names = die->attribute_names;
        return names.may_have(DW_AT_high_pc) || names.may_have(DW_AT_ranges) || names.may_have_link();
    }

    // As read_func_scope decides that a DIE makes a function's block: where it does, the code that the block spans.
    // What die_pc_bounds finds, with the links followed once: most functions have a pair of bounds.
    static std::optional<pc_bounds> code_bounds(const die_record* die, linked_attributes& attributes)
    {
        const attribute* high = attributes.find(DW_AT_high_pc);
        if (!high)
            return die_pc_bounds(die);
        const attribute* low = attributes.find(DW_AT_low_pc);
        if (!low)
            return std::nullopt;
        const pc_bounds code{low->address(), high->is_address() ? high->address() : low->address() + high->address()};
        if (code.empty() || die->unit->dwarf.was_discarded(code.low))
            return std::nullopt;
        return code;
    }

    static std::optional<pc_bounds> function_block_bounds(const die_record* die, linked_attributes& attributes)
    {
        const std::optional<pc_bounds> code = code_bounds(die, attributes);
        return code && (nonempty_string(attributes.find(DW_AT_name)) || attributes.linkage_name()) ? code
                                                                                                   : std::nullopt;
    }

    static std::optional<pc_bounds> function_block_bounds(const die_record* die)
    {
        linked_attributes attributes(die);
        return function_block_bounds(die, attributes);
    }

    // Those of the block, relocated; `code` is the hull of the DIE's code.
    void find_intervals(const die_record* die, pc_bounds code, linked_attributes& attributes,
                        std::vector<pc_bounds>& intervals) const
    {
        intervals.clear();
        if (!attributes.find(DW_AT_ranges)) // then the one pair of bounds makes the hull
            intervals.push_back({code.low + offset_, code.high + offset_});
        else
            visit_block_ranges(die, [&](pc_bounds interval) {
                intervals.push_back({interval.low + offset_, interval.high + offset_});
            });
    }

    void note_start(core_addr start)
    {
        in_order_ = in_order_ && start >= last_start_;
        last_start_ = start;
    }

    void add_function(die_record* die)
    {
        linked_attributes attributes(die);
        const std::optional<pc_bounds> code = function_block_bounds(die, attributes);
        if (!code)
            return;
        const core_addr start = code->low + offset_;
        note_start(start);
        const std::size_t number = index_.functions.size();
        function_entry& entry = index_.functions.emplace_back(function_entry{.start = start, .die = die->offset});
        if (const char* linkage = attributes.linkage_name())
            entry.linkage = linkage;
        else if (!part_ || part_->names_alone(die))
            entry.physname = die_physname(die);

        find_intervals(die, *code, attributes, function_intervals_);
        has_address_map_ = has_address_map_ || function_intervals_.size() > 1;
        for (const pc_bounds& interval : function_intervals_)
            index_.intervals.push_back(
                {.low = interval.low, .high = interval.high, .function = static_cast<std::uint32_t>(number)});
        scan_body(die);
        if (const attribute* origin = attributes.find(DW_AT_abstract_origin))
            for (const die_record* inherited : follow_die_reference(die, *origin)->children())
                sound_ = sound_ && !die_pc_bounds(inherited);
    }

    bool lies_in_function(const die_record* die, pc_bounds code)
    {
        linked_attributes attributes(die);
        find_intervals(die, code, attributes, block_intervals_);
        return std::ranges::all_of(block_intervals_, [&](const pc_bounds& inner) {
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
    const function_die_reader* part_;
    std::vector<pc_bounds> function_intervals_; // of the function being scanned
    std::vector<pc_bounds> block_intervals_;    // of the block being scanned in it
    core_addr last_start_ = 0;
    bool has_address_map_ = false;
    bool in_order_ = true;
    bool sound_ = true;
};

namespace {

// Which of a unit's DIEs are read: all, those that the index of functions looks at, or those and the enumerations.
enum class unit_dies { whole_tree, for_functions, for_names };

// Reads the unit's DIEs and passes them on with what was read of them (null for the whole tree). DIEs read in part do
// not stay with the unit; the outer DIEs are noted then.
void read_unit_dies(dwarf2_per_cu& unit, unit_dies which, std::vector<outer_die>& outer,
                    function_ref<void(dwarf_loaded_unit&, const function_die_reader*)> use)
{
    const bool whole_tree = which == unit_dies::whole_tree;
    init_cutu_and_read_dies(unit, unit_retention::discard,
                            [&](die_reader_state& reader, die_record* top, bool has_children) {
                                dwarf_loaded_unit& loaded = reader.unit();
                                const scope_exit forget([&] {
                                    if (!whole_tree)
                                        loaded.clear_dies();
                                });
                                std::optional<function_die_reader> part;
                                if (whole_tree)
                                    loaded.set_dies(reader.read_die_tree(top, has_children));
                                else
                                    loaded.set_dies(part.emplace(reader, which == unit_dies::for_names)
                                                        .read_tree(top, has_children, outer),
                                                    false);
                                set_unit_language(loaded, top, language_number::minimal);
                                find_unit_base_address(loaded, top);
                                correct_language_by_producer(loaded);
                                use(loaded, part ? &*part : nullptr);
                            });
}

// Those of a whole tree.
std::vector<outer_die> outer_dies_of(const dwarf_loaded_unit& unit)
{
    std::vector<outer_die> outer;
    outer_die_notes notes(outer);
    std::vector<std::pair<const die_record*, std::int32_t>> namespaces; // those met, with their places in `outer`
    for (const die_record* die : unit.dies) {
        const die_record* parent = die->parent;
        if (!parent)
            continue;
        std::int32_t scope = -1;
        if (parent->parent) {
            // A namespace is met before what it holds, and what it holds before the DIEs that follow it.
            const auto held = std::ranges::find(namespaces | std::views::reverse, parent,
                                                &std::pair<const die_record*, std::int32_t>::first);
            if (held == namespaces.rend())
                continue; // below a DIE that is no outer namespace
            scope = held->second;
            namespaces.erase(held.base(), namespaces.end());
        }
        const std::int32_t place = notes.note(die->offset, scope, die->tag == DW_TAG_namespace);
        if (die->tag == DW_TAG_namespace)
            namespaces.emplace_back(die, place);
    }
    return outer;
}

// The DIEs of a unit that are read as they are asked for: each with the outer DIE that it lies below and all that is
// below that, and the namespaces around them. Naming a DIE looks at the DIEs that its references lead to, at their
// parents and at their children, so it names a DIE here as it would in the whole tree.
class dies_on_demand final : public die_source {
public:
    dies_on_demand(die_reader_state& reader, std::span<const outer_die> outer)
        : reader_(reader), unit_(reader.unit()), outer_(outer)
    {}

    die_record* read_die(dwarf_offset offset) override
    {
        const auto after = std::ranges::upper_bound(outer_, offset, {}, &outer_die::offset);
        if (after == outer_.begin())
            return nullptr;
        const std::size_t at = static_cast<std::size_t>(after - outer_.begin()) - 1;
        if (outer_[at].is_namespace) {
            die_record* space = read_namespace(at);
            return space->offset == offset ? space : nullptr;
        }
        return read_outer_holding(outer_[at], offset);
    }

private:
    die_record* scope_of(const outer_die& outer)
    {
        return outer.scope < 0 ? unit_.dies.front() : read_namespace(static_cast<std::size_t>(outer.scope));
    }

    // Its children are those read so far. Namespaces may be nested as deep as a file makes them.
    die_record* read_namespace(std::size_t at)
    {
        if (die_record* read = unit_.find_loaded_die(outer_[at].offset))
            return read;
        check_host_stack();
        die_record* parent = scope_of(outer_[at]);
        reader_.seek(outer_[at].offset);
        die_record* space = reader_.read_die_with_attributes().die;
        space->parent = parent;
        adopt(space);
        unit_.insert_dies({&space, 1});
        return space;
    }

    // The outer DIE that holds the offset is the one noted or one of the siblings that follow it.
    die_record* read_outer_holding(const outer_die& noted, dwarf_offset offset)
    {
        reader_.seek(noted.offset);
        while (true) {
            const dwarf_offset start = reader_.offset();
            if (!reader_.skip_next_die())
                return nullptr;
            if (offset >= reader_.offset())
                continue;
            if (!unit_.find_loaded_die(start)) {
                die_record* parent = scope_of(noted);
                reader_.seek(start);
                const std::vector<die_record*> read = reader_.read_die_subtree(parent);
                adopt(read.front());
                unit_.insert_dies(read);
            }
            return unit_.find_loaded_die(offset);
        }
    }

    // Among its parent's children, in order of offset.
    void adopt(die_record* die)
    {
        die_record** link = &die->parent->child;
        while (*link && (*link)->offset < die->offset)
            link = &(*link)->sibling;
        die->sibling = *link;
        *link = die;
    }

    die_reader_state& reader_;
    dwarf_loaded_unit& unit_;
    std::span<const outer_die> outer_;
};

// Reads the unit's top DIE, and others as they are asked for. They do not stay with the unit.
template <class Names>
void read_dies_on_demand(dwarf2_per_cu& unit, std::span<const outer_die> outer, const Names* names,
                         function_ref<void(dwarf_loaded_unit&)> use)
{
    init_cutu_and_read_dies(unit, unit_retention::discard, [&](die_reader_state& reader, die_record* top, bool) {
        dwarf_loaded_unit& loaded = reader.unit();
        dies_on_demand source(reader, outer);
        const scope_exit forget([&] {
            loaded.more_dies = nullptr;
            loaded.local_class_names.reset();
            loaded.clear_dies();
        });
        loaded.set_dies({top});
        loaded.more_dies = &source;
        if (names && names->local_class_names)
            loaded.local_class_names = std::make_unique<unqualified_words>(*names->local_class_names);
        set_unit_language(loaded, top, language_number::minimal);
        find_unit_base_address(loaded, top);
        correct_language_by_producer(loaded);
        use(loaded);
    });
}

// A reference into another unit has that unit queued, to be expanded with this one: only expansion can say so.
bool left_units_queued(dwarf2_per_cu& unit)
{
    if (unit.owner->expansion_queue.empty())
        return false;
    release_unit_queue(*unit.owner);
    return true;
}

} // namespace

void lines_only_unit::index_functions()
{
    function_index& index = functions_.emplace();
    outer_dies_.clear();
    tree_names_.reset();
    const scoped_reading_symtab reading; // a physname may need types, which are made as during expansion
    const auto scan = [&](dwarf_loaded_unit& loaded, const function_die_reader* part) {
        function_indexer(loaded, index, part).run();
        if (!part)
            outer_dies_ = outer_dies_of(loaded);
    };
    try {
        if (unit_.cu && !unit_.cu->dies.empty()) {
            correct_language_by_producer(*unit_.cu);
            scan(*unit_.cu, nullptr);
        } else {
            // Most of a unit is types and variables, which say nothing of where its functions lie.
            try {
                read_unit_dies(unit_, unit_dies::for_functions, outer_dies_, scan);
            } catch (const error_exception&) {
                index = {}; // a reference to a DIE passed over, or a fault that the whole tree will show
                outer_dies_.clear();
                read_unit_dies(unit_, unit_dies::whole_tree, outer_dies_, scan);
            }
        }
    } catch (const error_exception&) {
        index = {}; // reading the whole unit will say what is wrong
    }
    if (left_units_queued(unit_))
        index = {};
    if (!index.known)
        outer_dies_ = {};
    // The lists stay as long as the unit is not read whole.
    outer_dies_.shrink_to_fit();
    index.functions.shrink_to_fit();
    index.intervals.shrink_to_fit();
    // The DIEs of most units are not read again unless the unit is read whole.
    release_unit_pages(unit_);
}

// Whether only the whole tree can name a function that has a linkage name: one that the demangler cannot read.
bool lines_only_unit::needs_tree_name(const function_entry& function) const
{
    return physname_is_tree_name(function.linkage, physname_of_linkage_name(function.linkage, *unit_.owner),
                                 language_ == language_number::cplus);
}

namespace {

// Whether a name spells a type by its keyword, as "union U" or "enum E".
bool spells_tag_keyword(std::string_view name)
{
    const auto is_identifier_char = [](char c) { return is_alnum(c) || c == '_'; };
    for (const std::string_view keyword : {"union ", "enum "})
        for (std::size_t at = name.find(keyword); at != std::string_view::npos; at = name.find(keyword, at + 1))
            if (at == 0 || !is_identifier_char(name[at - 1]))
                return true;
    return false;
}

// Expansion gives a C++ union or enumeration its tag for its name as it makes the type's symbol, in the order of the
// DIEs, and the names of the functions that follow spell it without its keyword. So do they here: the types already
// made of the DIEs before `function` that expansion makes symbols of are named as expansion would name them, until
// the function has been named. Afterwards they are as they were, for expansion to name when it comes to them, and for
// the names of the functions before them.
class tags_named_before {
public:
    tags_named_before(dwarf_loaded_unit& unit, dwarf_offset function)
    {
        if (!unit.is(language_number::cplus))
            return;
        std::vector<std::pair<dwarf_offset, type*>> candidates;
        unit.per_cu.die_types.for_each([&](dwarf_offset offset, type* made) {
            if (offset < function && made && !made->name() && made->tagname() &&
                (made->code() == TYPE_CODE_ENUM || made->code() == TYPE_CODE_UNION))
                candidates.emplace_back(offset, made);
        });
        for (const auto& [offset, made] : candidates) {
            const die_record* die = unit.find_die(offset);
            const bool has_symbol =
                die && (die->tag == DW_TAG_enumeration_type ||
                        (die->tag == DW_TAG_union_type &&
                         (!die_is_declaration(die) || die_find_attribute(die, DW_AT_byte_size))));
            if (has_symbol && !made->name()) {
                made->main_type->name = made->tagname();
                named_.push_back(made);
            }
        }
    }

    ~tags_named_before()
    {
        for (type* made : named_)
            made->main_type->name = nullptr;
    }

    tags_named_before(const tags_named_before&) = delete;
    tags_named_before& operator=(const tags_named_before&) = delete;

private:
    std::vector<type*> named_;
};

// The physname of a function, as expansion makes it when it comes to the function's DIE.
const char* physname_as_expansion_makes(dwarf_loaded_unit& unit, die_record* function)
{
    const char* physname = die_physname(function);
    if (!physname || !spells_tag_keyword(physname))
        return physname;
    const tags_named_before named(unit, function->offset);
    return die_physname(function);
}

} // namespace

// Names a function that has no linkage name, or one that does not name it, from its unit's DIEs: those that its name
// needs, where the index was made. False, with the index left unknown, where only expansion can tell.
bool lines_only_unit::name_from_tree(function_entry& function)
{
    function_index& index = *functions_;
    const scoped_reading_symtab reading;
    bool needs_whole_tree = false;
    const auto name = [&](dwarf_loaded_unit& loaded) {
        die_record* found = loaded.find_die(function.die);
        if (!found) {
            index.known = false; // the unit is not what it was
            return;
        }
        function.physname = physname_as_expansion_makes(loaded, found);
        // Which classes are defined in functions, where the DIEs read in part cannot tell, the whole tree does.
        needs_whole_tree = loaded.more_dies && loaded.whole_tree_wanted;
    };
    try {
        if (unit_.cu && !unit_.cu->dies.empty()) {
            correct_language_by_producer(*unit_.cu);
            name(*unit_.cu);
        } else if (!outer_dies_.empty()) {
            read_dies_on_demand(unit_, outer_dies_, tree_names_ ? &*tree_names_ : nullptr, name);
            if (needs_whole_tree && !tree_names_) {
                find_tree_names();
                read_dies_on_demand(unit_, outer_dies_, &*tree_names_, name);
            }
            if (needs_whole_tree) {
                std::vector<outer_die> unused;
                read_unit_dies(unit_, unit_dies::whole_tree, unused,
                               [&](dwarf_loaded_unit& loaded, const function_die_reader*) { name(loaded); });
            }
        } else {
            std::vector<outer_die> unused;
            read_unit_dies(unit_, unit_dies::whole_tree, unused,
                           [&](dwarf_loaded_unit& loaded, const function_die_reader*) { name(loaded); });
        }
    } catch (const error_exception&) {
        index.known = false;
    }
    if (left_units_queued(unit_))
        index.known = false;
    return index.known;
}

// Most units never need them, and those that do need them for few functions.
void lines_only_unit::find_tree_names()
{
    tree_names& names = tree_names_.emplace();
    std::vector<outer_die> unused;
    try {
        read_unit_dies(unit_, unit_dies::for_names, unused, [&](dwarf_loaded_unit& loaded, const function_die_reader*) {
            try {
                names.local_class_names.emplace(find_local_class_names(loaded));
            } catch (const error_exception&) {
                // only the whole tree can tell
            }
        });
    } catch (const error_exception&) {
        names = {}; // the index was made of the whole tree, which will tell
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
    if (!function.physname && function.linkage && !needs_tree_name(function))
        function.physname = physname_of_linkage_name(function.linkage, *unit_.owner);
    if (!function.physname && !name_from_tree(function))
        return std::nullopt;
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
    for (symtab* table : lines_->symtabs)
        table->blockvector.set_unread(nullptr);
    std::tie(after_, after_primary_) = take_off_lists(unit.owner->file, *lines_);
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
