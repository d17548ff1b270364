// Skimming a unit for the DIEs that partial symbols are made of. This is where the time of loading a file goes.
#include "dwarf/partial_die.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/stack_guard.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/ranges.h"
#include "dwarf/simple_location.h"
#include "dwarf/unit_reader.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/symbol.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"

namespace kiv {
namespace {

// A search for a kept DIE by its offset starts among those of the stretch of bytes that holds the offset: a stretch
// of a large unit holds a dozen or so, where the unit holds many thousands.
constexpr int stretch_bits = 9;

// The DIEs whose contents are code: the full reader reads them only where the linker kept their code.
bool is_code_scope(std::uint32_t tag)
{
    return tag == DW_TAG_subprogram || tag == DW_TAG_lexical_block || tag == DW_TAG_inlined_subroutine;
}

class partial_die_loader {
public:
    partial_die_loader(die_reader_state& reader, simple_die_visitor visit_simple)
        : reader_(reader), unit_(reader.unit()), visit_simple_(visit_simple), load_all_(unit_.per_cu.load_all_dies),
          is_cplus_(unit_.is(language_number::cplus)), is_ada_(unit_.is(language_number::ada)),
          // Ada names its array types as it names its other types.
          indexed_(is_ada_ ? tag_traits::indexed | tag_traits::array : tag_traits::indexed)
    {}

    partial_die_record* load()
    {
        // Of a large unit's bytes, one in thirty-five or so begins a DIE that is kept: room for a few more at once
        // spares most units the copies of growing.
        constexpr std::size_t bytes_per_kept_die = 32;
        const std::size_t expected = unit_.header.unit_length / bytes_per_kept_die;
        unit_.partial_dies.clear();
        unit_.partial_die_offsets.clear();
        unit_.partial_die_stretches.clear();
        unit_.has_local_types = false;
        unit_.local_type_dies.clear();
        set_masks();
        unit_.partial_dies.reserve(expected);
        unit_.partial_die_offsets.reserve(expected);
        for (;;) {
            const dwarf_offset offset = reader_.offset();
            if (const abbreviation* entry = reader_.read_abbreviation()) {
                load_die(offset, *entry);
            } else if (parent_) {
                link_ = &parent_->sibling;
                set_parent(parent_->parent);
            } else {
                mark_inlined_functions();
                index_stretches();
                return first_;
            }
        }
    }

private:
    void set_parent(partial_die_record* parent) { set_parent(parent, parent && is_code_scope(parent->tag)); }
    void set_parent(partial_die_record* parent, bool in_code)
    {
        parent_ = parent;
        in_code_ = in_code;
        set_masks();
    }

    // Which DIEs are read below the parent, and which tell something of it or of the unit even when they are not.
    void set_masks()
    {
        if (load_all_)
            wanted_ = tag_traits::any;
        else if (!in_code_)
            wanted_ = indexed_;
        else if (is_cplus_) // the methods of a local class are defined at the top level: having it spares a reread;
            // and the names of local classes and enumerations tell which instances of templates may spell them bare
            wanted_ = tag_traits::block_or_inlined | tag_traits::structure | tag_traits::enumeration;
        else // the inlined calls tell which functions the unit holds copies of
            wanted_ = tag_traits::block_or_inlined | (is_ada_ ? indexed_ : 0);

        noticed_ = 0;
        if (is_cplus_ && parent_)
            noticed_ |= tag_traits::template_parameter | tag_traits::unnamed_class;
        if (is_cplus_ && in_code_ && !unit_.has_local_types)
            noticed_ |= tag_traits::structure | tag_traits::enumeration;
    }

    void load_die(dwarf_offset offset, const abbreviation& entry)
    {
        if (entry.traits & noticed_) [[unlikely]]
            notice(entry);
        if (!(entry.traits & wanted_))
            return reader_.skip_die(entry);

        // Made where it is kept, as nearly all are; the pool takes back one that is not.
        void* storage = unit_.pool.allocate(sizeof(partial_die_record), alignof(partial_die_record));
        partial_die_record& die = *new (storage) partial_die_record{
            .offset = offset,
            .tag = entry.tag,
            .has_children = entry.has_children,
            .is_external = entry.external_by_form,
            .is_declaration = entry.declaration_by_form,
            .has_type = entry.has_type,
            .has_const_value = entry.has_const_value,
            .may_be_artificial = entry.attribute_names.may_have(DW_AT_artificial),
            .unit = &unit_,
            .parent = parent_};
        const attribute_places places = read_attributes(die, entry);
        const std::optional<dwarf_offset> sibling = places.sibling;
        if (entry.traits & tag_traits::code_scope)
            note_code(die, entry, places.ranges);

        if (!load_all_ && is_simple(die)) {
            partial_die_record simple = die;
            unit_.pool.free_from(&die);
            if (visit_simple_)
                visit_simple_(simple);
        } else if (!load_all_ && die.tag == DW_TAG_member && !die.is_declaration) {
            // Only a static member has a definition that refers back to it.
            unit_.pool.free_from(&die);
        } else if (keep(die, entry); die.has_children && has_wanted_children(die, entry)) {
            set_parent(&die, entry.traits & tag_traits::code_scope);
            link_ = &die.child;
            return;
        }

        if (sibling)
            reader_.seek(*sibling);
        else if (die.has_children)
            reader_.skip_children();
    }

    // What a class without a name holds is named bare, however deep the class lies in others: the scopes around it
    // tell the scan where to look for it.
    void note_unnamed_class()
    {
        for (partial_die_record* scope = parent_; scope && !scope->holds_unnamed_class; scope = scope->parent)
            scope->holds_unnamed_class = true;
    }

    // A template's arguments mark the DIE that they belong to. A lambda's class has no name: only a named one defined
    // in code can be spelt bare among the template arguments of a name.
    void notice(const abbreviation& entry)
    {
        if (entry.traits & tag_traits::template_parameter)
            parent_->has_template_arguments = true;
        if (entry.traits & tag_traits::unnamed_class) [[unlikely]]
            note_unnamed_class();
        if ((entry.traits & (tag_traits::structure | tag_traits::enumeration)) &&
            entry.attribute_names.may_have(DW_AT_name)) {
            unit_.has_local_types = true;
            set_masks();
        }
    }

    // The full reader reads what a function holds only where the linker kept its code, and that of each block and
    // inlined call in it likewise: a copy of an inlined function in a function that the linker dropped gives no
    // symbol.
    void note_code(partial_die_record& die, const abbreviation& entry, std::optional<std::uint64_t> ranges)
    {
        const bool within_code = !in_code_ || parent_->reads_code;
        const bool has_name = die.tag != DW_TAG_subprogram || die.name || die.linkage_name || die.has_specification;
        die.reads_code =
            within_code && has_name && (die.has_pc_info || (ranges && range_list_has_code(unit_, *ranges)));
        if (die.reads_code && die.tag == DW_TAG_inlined_subroutine && entry.has_call_site && die.has_specification)
            inlined_functions_.push_back(die.specification_offset);
    }

    // Marks the functions that the inlined calls name, among the DIEs kept. A function nested straight in another's
    // code is kept in Ada alone, where it can have a symbol of its own.
    void mark_inlined_functions()
    {
        std::ranges::sort(inlined_functions_);
        const auto repeated = std::ranges::unique(inlined_functions_);
        inlined_functions_.erase(repeated.begin(), repeated.end());
        const std::span<const dwarf_offset> offsets = unit_.partial_die_offsets;
        for (const dwarf_offset function : inlined_functions_)
            if (const auto found = std::ranges::lower_bound(offsets, function);
                found != offsets.end() && *found == function)
                unit_.partial_dies[found - offsets.begin()]->has_inlined_copy = true;
    }

    // For each stretch of the unit, the first kept DIE at or after its start, then the number of DIEs.
    void index_stretches()
    {
        const std::span<const dwarf_offset> offsets = unit_.partial_die_offsets;
        const std::uint64_t start = unit_.header.offset;
        const std::size_t stretches = (std::uint64_t{unit_.header.total_length()} >> stretch_bits) + 1;
        std::vector<std::uint32_t>& firsts = unit_.partial_die_stretches;
        firsts.resize(stretches + 1);
        std::size_t next = 0;
        for (std::size_t stretch = 0; stretch < stretches; ++stretch) {
            const std::uint64_t stretch_start = start + (std::uint64_t{stretch} << stretch_bits);
            while (next < offsets.size() && offsets[next] < stretch_start)
                ++next;
            firsts[stretch] = static_cast<std::uint32_t>(next);
        }
        firsts[stretches] = static_cast<std::uint32_t>(offsets.size());
    }

    // Nothing refers to these, and they have no scope to work out.
    bool is_simple(const partial_die_record& die) const
    {
        if (die.tag == DW_TAG_enumerator)
            return parent_ && parent_->tag == DW_TAG_enumeration_type && !parent_->has_specification &&
                   !parent_->parent;
        if (parent_ || die.has_specification || die.is_declaration)
            return false;
        return die.tag == DW_TAG_base_type || die.tag == DW_TAG_subrange_type ||
               (die.tag == DW_TAG_typedef && !die.has_children);
    }

    bool has_wanted_children(const partial_die_record& die, const abbreviation& entry) const
    {
        if (load_all_)
            return true;
        switch (die.tag) {
        case DW_TAG_namespace:
        case DW_TAG_module: return true;
        case DW_TAG_enumeration_type: return !in_code_; // the enumerators of a local one name nothing outside it
        case DW_TAG_lexical_block:
        case DW_TAG_subprogram: return is_cplus_ || is_ada_ || die.reads_code;
        case DW_TAG_inlined_subroutine: return die.reads_code;
        default: return (entry.traits & tag_traits::structure) && !unit_.is(language_number::c);
        }
    }

    void keep(partial_die_record& die, const abbreviation& entry)
    {
        if (die.tag == DW_TAG_typedef && die.has_children)
            complaint("DW_TAG_typedef has childen - DIE at 0x%x [in module %s]", die.offset, unit_.module());
        if ((entry.traits & (tag_traits::structure | tag_traits::enumeration)) &&
            (in_code_ || (parent_ && parent_->is_local_type)) && is_cplus_) [[unlikely]] {
            die.is_local_type = true;
            unit_.local_type_dies.push_back(&die);
        }
        unit_.partial_dies.push_back(&die);
        unit_.partial_die_offsets.push_back(die.offset);
        *link_ = &die;
        link_ = &die.sibling;
    }

    // Where the DIE says that its sibling is, and the list of its ranges where no pair of bounds stands for it.
    struct attribute_places {
        std::optional<dwarf_offset> sibling;
        std::optional<std::uint64_t> ranges;
    };

    attribute_places read_attributes(partial_die_record& die, const abbreviation& entry)
    {
        std::optional<dwarf_offset> sibling;
        std::optional<std::uint64_t> ranges;
        std::optional<attribute> low_pc, high_pc;
        bool is_main_program = false;

        for (const skip_step& step : entry.index_steps) {
            reader_.skip_run(step.before);
            const attribute_spec spec = step.spec;
            const auto read = [&] { return reader_.read_attribute(spec); };
            switch (step.action) {
            case index_action::name: die.name = reader_.read_unexamined_string(spec); break;
            case index_action::linkage_name: die.linkage_name = reader_.read_unexamined_string(spec); break;
            case index_action::low_pc: low_pc = reader_.read_code_bound(spec); break;
            case index_action::high_pc: high_pc = reader_.read_code_bound(spec); break;
            case index_action::location: set_location(die, read()); break;
            case index_action::external: die.is_external = reader_.read_flag(spec); break;
            case index_action::declaration: die.is_declaration = reader_.read_flag(spec); break;
            case index_action::enum_class: die.is_enum_class = reader_.read_flag(spec); break;
            case index_action::specification:
                die.has_specification = true;
                die.specification_offset = reader_.read_reference(spec);
                break;
            case index_action::signature: die.type_unit = read().type_unit(); break;
            case index_action::sibling: sibling = reader_.sibling_position(read()); break;
            case index_action::ranges: ranges = reader_.read_number(spec); break;
            case index_action::import: die.import_offset = reader_.read_reference(spec); break;
            case index_action::calling_convention: is_main_program = reader_.read_number(spec) == DW_CC_program; break;
            case index_action::pass: reader_.skip_form(spec.form); // one whose size is in its value
            }
        }
        reader_.skip_run(entry.index_last_run);

        if (low_pc && high_pc)
            set_code(die, *low_pc, *high_pc);
        if (die.linkage_name && unit_.is(language_number::ada))
            die.name = die.linkage_name;
        if (is_main_program && die.name && unit_.is(language_number::fortran)) {
            set_main_name(die.name);
            language_of_main = language_number::fortran;
        }
        return {.sibling = sibling, .ranges = high_pc ? std::nullopt : ranges};
    }

    static void set_location(partial_die_record& die, const attribute& location)
    {
        if (location.is_block())
            die.location = location.block();
        else
            complain_of_location_form(location, "partial symbol information");
    }

    void set_code(partial_die_record& die, const attribute& low, const attribute& high) const
    {
        die.code = {low.address(), high.is_address() ? high.address() : low.address() + high.address()};
        if (unit_.dwarf.was_discarded(die.code.low))
            complaint("DW_AT_low_pc %s is zero for DIE at 0x%x [in module %s]", "0x0", die.offset, unit_.module());
        else if (die.code.empty())
            complaint("DW_AT_low_pc %s is not < DW_AT_high_pc %s for DIE at 0x%x [in module %s]",
                      hex_string_32(die.code.low), hex_string_32(die.code.high), die.offset, unit_.module());
        else
            die.has_pc_info = true;
    }

    die_reader_state& reader_;
    dwarf_loaded_unit& unit_;
    simple_die_visitor visit_simple_;
    const bool load_all_;
    const bool is_cplus_;
    const bool is_ada_;
    const std::uint16_t indexed_; // the traits of what is read outside code
    bool in_code_ = false; // the parent is a function, block or inlined call
    std::uint16_t wanted_ = 0;  // the tag traits of the DIEs that are read
    std::uint16_t noticed_ = 0; // of those that are noticed, whether or not they are read

    partial_die_record* first_ = nullptr;
    partial_die_record* parent_ = nullptr;
    partial_die_record** link_ = &first_; // where the next DIE is to be linked
    // The functions of the inlined calls that the full reader keeps.
    std::vector<dwarf_offset> inlined_functions_;
};

void partial_dies_reader(die_reader_state& reader, die_record* top, bool has_children)
{
    set_unit_language(reader.unit(), top, language_number::minimal);
    if (has_children)
        load_partial_dies(reader, nullptr);
}

partial_die_record* find_loaded_partial_die(const dwarf2_per_cu& unit, dwarf_offset offset)
{
    if (!unit.cu)
        return nullptr;
    // The offsets rise. Halving without a branch suits a search whose every step is a coin toss.
    const dwarf_loaded_unit& loaded = *unit.cu;
    const std::vector<dwarf_offset>& offsets = loaded.partial_die_offsets;
    if (offsets.empty())
        return nullptr;
    const dwarf_offset* base = offsets.data();
    std::size_t length = offsets.size();
    const std::span<const std::uint32_t> stretches = loaded.partial_die_stretches;
    if (const std::uint64_t stretch = (std::uint64_t{offset} - loaded.header.offset) >> stretch_bits;
        offset >= loaded.header.offset && stretch + 1 < stretches.size()) {
        base += stretches[stretch];
        length = stretches[stretch + 1] - stretches[stretch];
        if (length == 0)
            return nullptr;
    }
    for (; length > 1; length -= length / 2)
        base = base[length / 2] <= offset ? base + length / 2 : base;
    return *base == offset ? loaded.partial_dies[base - offsets.data()] : nullptr;
}

// Reading a unit again makes new records; those handed out before stay valid.
partial_die_record& find_partial_die_in_unit(dwarf2_per_cu& unit, dwarf_offset offset)
{
    if (!unit.cu || unit.cu->partial_dies.empty())
        init_cutu_and_read_dies(unit, unit_retention::keep, partial_dies_reader);
    partial_die_record* die = find_loaded_partial_die(unit, offset);
    if (!die && !std::exchange(unit.load_all_dies, true)) {
        init_cutu_and_read_dies(unit, unit_retention::keep, partial_dies_reader);
        die = find_loaded_partial_die(unit, offset);
    }
    if (!die)
        throw_formatted_error("could not find partial DIE 0x%x in cache [from module %s]\n", offset,
                              unit.owner->module());
    unit.cu->age = 0;
    return *die;
}

partial_die_record& partial_die_at_offset(dwarf_loaded_unit& from, dwarf_offset offset)
{
    if (from.header.contains(offset))
        return find_partial_die_in_unit(from.per_cu, offset);
    if (from.per_cu.is_debug_types)
        throw_formatted_error(
            "Dwarf Error: Type Unit at offset 0x%lx contains external reference to offset 0x%lx [in module %s].\n",
            from.header.offset, offset, from.module());
    return find_partial_die_in_unit(dwarf2_find_containing_comp_unit(from.dwarf, offset), offset);
}

// Both the name and the scope of a DIE may come from there. A DIE of another unit is not kept at hand: it lasts only
// as long as that unit stays read.
partial_die_record& specification_of(partial_die_record& die)
{
    if (die.specification)
        return *die.specification;
    partial_die_record& specification = partial_die_at_offset(*die.unit, die.specification_offset);
    if (specification.unit == die.unit)
        die.specification = &specification;
    return specification;
}

partial_die_record& follow_specifications(partial_die_record& start)
{
    partial_die_record* die = &start;
    for (cycle_guard guard; die->has_specification && !guard.revisits(die);)
        die = &specification_of(*die);
    return *die;
}

// The DIE that stands where the entity was declared. It is asked for several times for each name: mostly a DIE
// declares itself, or its declaration in a class, already found, declares it.
[[gnu::always_inline]] inline partial_die_record& declaring_die(partial_die_record& die)
{
    if (!die.has_specification)
        return die;
    if (die.specification && !die.specification->has_specification)
        return *die.specification;
    return follow_specifications(die);
}

void set_name(partial_die_record& die, std::string_view name)
{
    die.name = name.data();
    die.name_length = static_cast<std::uint32_t>(name.size());
}

void make_name_canonical(partial_die_record& die)
{
    const std::string_view name = text_or_empty(die.name);
    if (name.empty())
        die.name = nullptr;
    const bool stands_as_given = die.tag == DW_TAG_enumeration_type || die.tag == DW_TAG_enumerator;
    if (die.name)
        set_name(die, stands_as_given ? name : canonicalize_cplus_name(name, *die.unit));
}

void take_name_of(partial_die_record& die, partial_die_record& other)
{
    check_host_stack();
    complete_partial_die(other);
    if (other.name) {
        set_name(die, partial_die_name(other));
        die.is_external = die.is_external || other.is_external;
    }
}

// With type units, some compilers declare a class at the top level whatever its scope; its methods give it away.
void guess_structure_name(partial_die_record& die)
{
    if (declaring_die(die).parent)
        return;
    for (const partial_die_record* child : partial_die_list(die.child))
        if (child->tag == DW_TAG_subprogram && child->linkage_name) {
            if (const auto name = language_class_name_from_physname(die.unit->language_details, child->linkage_name))
                set_name(die, {die.unit->dwarf.pool().copy_string(*name), name->size()});
            return;
        }
}

void complete_structure_name(partial_die_record& die)
{
    dwarf_loaded_unit& unit = *die.unit;
    if (unit.is(language_number::cplus) && !unit.dwarf.types.empty() && !die.parent && die.tag != DW_TAG_interface_type)
        guess_structure_name(die);

    if (!die.name && die.linkage_name)
        if (const auto demangled = demangle_name(die.linkage_name, demangle_types))
            set_name(die, unit.dwarf.pool().copy_string(last_name_component(demangled->c_str())));
}

// A class that is defined in a type unit may be declared by its signature alone, just to hold its methods.
void take_name_from_type_unit(partial_die_record& die)
{
    signatured_type& unit = *die.type_unit;
    const comp_unit_head& header = per_cu_header_of(unit);
    take_name_of(die, find_partial_die_in_unit(unit, header.offset + header.type_offset));
}

bool gives_scope(std::uint32_t tag)
{
    return tag == DW_TAG_namespace || tag == DW_TAG_module || tag == DW_TAG_enumeration_type || is_structure_tag(tag);
}

std::string_view scope_given_by(partial_die_record& parent, const partial_die_record& die)
{
    check_host_stack();
    complete_partial_die(parent);
    // A class without a name is no scope: the full reader names what it holds bare, wherever it lies.
    if (is_structure_tag(parent.tag) && !parent.name)
        return {};
    const std::string_view outer = partial_die_scope_prefix(parent);
    dwarf_loaded_unit& unit = *parent.unit;

    if (die.tag == DW_TAG_enumerator && !parent.is_enum_class) // it belongs to the scope around its enumeration
        return outer;
    if (!gives_scope(parent.tag)) {
        complaint("unhandled containing DIE tag %d for DIE at %d", parent.tag, die.offset);
        return outer;
    }
    if (!outer.empty()) {
        // Joined where the joining of the scope before left room, and then kept in the unit's pool.
        thread_local std::string joined;
        join_scope_names_into(joined, outer, partial_die_name(parent), name_kind::full, unit);
        return {unit.pool.copy_string(joined), joined.size()};
    }
    const bool is_global_scope =
        unit.is(language_number::cplus) && parent.tag == DW_TAG_namespace && partial_die_name(parent) == "::";
    return is_global_scope ? std::string_view() : partial_die_name(parent);
}

} // namespace

partial_die_record* load_partial_dies(die_reader_state& reader, simple_die_visitor visit_simple)
{
    return partial_die_loader(reader, visit_simple).load();
}

void complete_partial_die(partial_die_record& die)
{
    if (die.completed)
        return;
    die.completed = true; // at once, in case its specifications form a loop

    make_name_canonical(die);
    if (!die.name && die.has_specification)
        take_name_of(die, specification_of(die));
    if (!die.name && die.type_unit)
        take_name_from_type_unit(die);
    if (!die.name && die.tag == DW_TAG_namespace)
        set_name(die, cp_anonymous_namespace);
    if (!is_structure_tag(die.tag))
        return;
    // A class named as some compilers name one that has none has none, as the full reader reads it, nor any from
    // elsewhere.
    if (die.name && names_no_class(die.name))
        set_name(die, {});
    else
        complete_structure_name(die);
}

const char* partial_die_linkage_name(partial_die_record& die)
{
    return die.linkage_name ? die.linkage_name : declaring_die(die).linkage_name;
}

bool partial_die_scope_is_unnamed(partial_die_record& die)
{
    partial_die_record* parent = declaring_die(die).parent;
    for (cycle_guard guard; parent && !guard.revisits(parent); parent = declaring_die(*parent).parent) {
        // Known with each scope, for each of the many names that it holds, and for the scopes within it.
        if (parent->scope_set)
            return parent->scope_unnamed;
        complete_partial_die(*parent);
        if (!gives_scope(parent->tag) || (is_structure_tag(parent->tag) && !parent->name))
            return true;
    }
    return false;
}

namespace {

bool names_class_by_place(std::string_view name)
{
    // Each spelling has a parenthesis, which most names lack.
    for (std::size_t at = name.find('('); at != std::string_view::npos; at = name.find('(', at + 1)) {
        const std::string_view rest = name.substr(at + 1);
        if (rest.starts_with("lambda at ") || rest.starts_with("unnamed ") ||
            (rest.starts_with("anonymous ") && !rest.starts_with("anonymous namespace)")) ||
            name.substr(0, at).ends_with("<lambda"))
            return true;
    }
    return false;
}

bool names_abbreviated_class(std::string_view name)
{
    static constexpr std::string_view abbreviated[] = {
        "ostream<char, std::char_traits<char> >", "istream<char, std::char_traits<char> >",
        "iostream<char, std::char_traits<char> >", "string<char, std::char_traits<char>, std::allocator<char> >"};
    constexpr std::string_view library = "std::basic_";
    // Found by its "b", which is rarer in names than the "s" that begins it.
    constexpr std::size_t before = library.find('b');
    for (std::size_t at = name.find('b', before); at != std::string_view::npos; at = name.find('b', at + 1)) {
        if (name.substr(at - before, library.size()) != library)
            continue;
        const std::string_view rest = name.substr(at - before + library.size());
        if (std::ranges::any_of(abbreviated, [&](std::string_view spelt) { return rest.starts_with(spelt); }))
            return true;
    }
    return false;
}

// A function type qualified among template arguments, "void (int) const &" or "R (C::*)(int) &&" or "void () noexcept",
// which the DIEs spell as no canonical spelling reads. The DIEs give no parameter list of a function's own, so a
// parameter list in a name is of a type among template arguments, or of an operator's name.
bool names_qualified_function_type(std::string_view name)
{
    for (std::size_t close = name.find(')'); close != std::string_view::npos; close = name.find(')', close + 1)) {
        const std::string_view rest = name.substr(close + 1);
        if (rest.starts_with(" const") || rest.starts_with(" volatile") || rest.starts_with(" &") ||
            rest.starts_with("&") || rest.starts_with(" noexcept"))
            return true;
    }
    return false;
}

} // namespace

bool spelt_otherwise_when_demangled(std::string_view name)
{
    return names_class_by_place(name) || names_abbreviated_class(name) || names_qualified_function_type(name);
}

bool partial_die_scope_spelt_otherwise(partial_die_record& die)
{
    const partial_die_record* parent = declaring_die(die).parent;
    if (parent && !parent->scope_set)
        partial_die_scope_prefix(die);
    return parent && parent->scope_spelt_otherwise;
}

partial_die_record& partial_die_declaration(partial_die_record& die)
{
    return declaring_die(die);
}

std::string_view partial_die_scope_prefix(partial_die_record& die)
{
    const dwarf_loaded_unit& unit = *die.unit;
    if (!unit.is_cplus_or_java() && !unit.is(language_number::fortran))
        return {};
    partial_die_record* parent = declaring_die(die).parent;
    if (!parent)
        return {};
    if (!parent->scope_set) {
        parent->scope_set = true;
        const std::string_view scope = scope_given_by(*parent, die);
        parent->scope = scope.empty() ? nullptr : scope.data();
        parent->scope_length = static_cast<std::uint32_t>(scope.size());
        parent->scope_spelt_otherwise = spelt_otherwise_when_demangled(scope);
        // Its scope was set on the way, where it has one.
        const partial_die_record* outer = declaring_die(*parent).parent;
        parent->scope_unnamed = !gives_scope(parent->tag) || (is_structure_tag(parent->tag) && !parent->name) ||
                                (outer && (outer->scope_set ? outer->scope_unnamed : partial_die_scope_is_unnamed(*parent)));
    }
    return {parent->scope ? parent->scope : "", parent->scope_length};
}

} // namespace kiv
