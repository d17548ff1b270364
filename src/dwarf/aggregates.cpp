// Reading structures with their members, bases and methods, and enumerations with their enumerators.
#include "dwarf/aggregates.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/names.h"
#include "dwarf/operations.h"
#include "dwarf/per_objfile.h"
#include "dwarf/producer.h"
#include "dwarf/scopes.h"
#include "dwarf/simple_location.h"
#include "dwarf/symbols.h"
#include "dwarf/types.h"
#include "dwarf/unit_reader.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "utility/text.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr std::uint8_t discriminant_range = 1; // in a list of a variant's choices, the other kind is one value

// A DIE with a signature only stands for the type of a type unit.
type* type_by_signature(const die_record* die)
{
    const attribute* signature = die_find_attribute(die, DW_AT_signature);
    return signature ? lookup_die_type(die, *signature) : nullptr;
}

type* new_aggregate(const die_record* die, type_code code, const char* tag)
{
    type* made = alloc_type(die->unit->file());
    made->main_type->code = code;
    made->main_type->tagname = tag;
    set_aggregate_length(made, die_number(die, DW_AT_byte_size));
    if (die_is_declaration(die))
        made->set_flags(TYPE_FLAG_STUB);
    return record_die_type(die, made);
}

ulongest default_accessibility(const die_record* die)
{
    const dwarf_loaded_unit& unit = *die->unit;
    const bool by_old_rule =
        unit.header.dwarf_version < 3 || producer_has_old_default_accessibility(unit.producer_text());
    const bool is_private = by_old_rule ? die->tag == DW_TAG_inheritance : die->parent->tag == DW_TAG_class_type;
    return is_private ? DW_ACCESS_private : DW_ACCESS_public;
}

ulongest accessibility_of(const die_record* die)
{
    const attribute* given = die_find_attribute(die, DW_AT_accessibility);
    return given ? given->number() : default_accessibility(die);
}

// Counted from the start of the structure, in the architecture's numbering of bits.
int member_bit_position(const die_record* die, const field& member)
{
    ulongest position = static_cast<ulongest>(member_location_offset(die).value_or(0)) * 8;
    position += die_number(die, DW_AT_data_bit_offset);

    // This one counts from the most significant bit of the member's word, and is negative where it starts before it.
    if (const attribute* bit_offset = die_find_attribute(die, DW_AT_bit_offset)) {
        if (kivarch_bits_big_endian(objfile_arch(die->unit->file())))
            position += bit_offset->number();
        else
            position += die_number(die, DW_AT_byte_size, check_typedef(member.type)->length) * 8 -
                        bit_offset->number() - member.bitsize;
    }
    return static_cast<int>(position);
}

// The slot in the virtual table; none after a complaint.
std::optional<core_addr> read_vtable_slot(std::span<const byte> expression, const dwarf_loaded_unit& unit)
{
    byte_cursor in = unit_expression_cursor(unit, expression);
    if (in.peek() == DW_OP_constu)
        return decode_simple_location(expression, unit);

    // The other way is to compute the slot's address from that of the object.
    const unsigned address_size = unit.header.address_size;
    const std::optional<dwarf_operation> first = try_read_dwarf_operation(in);
    const bool reads_pointer =
        first && (first->code == DW_OP_deref || (first->code == DW_OP_deref_size && first->number == address_size));
    if (!reads_pointer || address_size == 0) {
        complain_of_complex_location();
        return std::nullopt;
    }
    const core_addr offset = decode_simple_location(in.rest(), unit);
    if (offset % address_size != 0)
        complain_of_complex_location();
    return offset / address_size;
}

// One compiler describes a pointer to a member function as the structure that implements it.
void fix_member_function_pointer_struct(type* structure)
{
    const std::span<field> members = structure->fields();
    if (structure->code() != TYPE_CODE_STRUCT || members.size() != 2 || members[0].name_or_empty() != "__pfn" ||
        members[1].name_or_empty() != "__delta" || members[0].type->code() != TYPE_CODE_PTR)
        return;
    const type* function = members[0].type->target_type();
    if (function->code() != TYPE_CODE_FUNC || function->fields().empty() ||
        function->fields()[0].type->code() != TYPE_CODE_PTR)
        return;
    smash_to_methodptr_type(structure, method_type_from_function(function->fields()[0].type->target_type(), function));
}

// Collects the members of one structure, and then gives them to its type. Of the two parts of that work, the
// symbols that its children add to the symtab (constant members) come with the walk over the unit; what lives in the
// type alone, its layout, may be read later. The symbols of its template arguments, which are in no block, go with
// the layout when `arguments_with_layout`.
class structure_reader {
public:
    enum class part { whole, symbols, layout };

    // The methods whose physnames wait go to `delayed_methods`.
    structure_reader(const die_record* die, type* structure, unit_expansion& expansion,
                     std::vector<delayed_method_info>& delayed_methods, part wanted, bool arguments_with_layout = false)
        : die_(die), unit_(*die->unit), structure_(structure), expansion_(&expansion),
          delayed_methods_(delayed_methods), symbols_(wanted != part::layout), layout_(wanted != part::symbols),
          arguments_(wanted == part::whole || (wanted == part::layout) == arguments_with_layout)
    {}

    void read()
    {
        for (die_record* child : die_->children())
            add_child(child);

        if (!template_arguments_.empty())
            cplus_part().template_arguments = storage().copy_array(template_arguments_);
        if (!layout_)
            return;
        attach_struct_fields();
        if (is_ada())
            note_dynamic_layout();
        attach_struct_methods();
        find_vtable_pointer();
        if (!typedefs_.empty())
            cplus_part().typedef_fields = storage().copy_array(typedefs_);
        if (cplus_struct* own = structure_->own_cplus_stuff())
            own->is_java = unit_.is(language_number::java);
    }

private:
    struct pending_field {
        kiv::field field;
        ulongest accessibility;
        bool is_virtual = false;
    };

    struct method_group {
        const char* name;
        std::vector<fn_field> overloads;
        std::vector<die_record*> dies;
    };

    bool is_ada() const { return unit_.is(language_number::ada); }
    obstack& storage() const { return type_storage(structure_); }
    cplus_struct& cplus_part() const { return allocate_cplus_struct_type(structure_); }

    void add_child(die_record* child)
    {
        if (is_template_parameter_tag(child->tag)) {
            if (arguments_)
                add_template_argument(child);
        } else if (child->tag == DW_TAG_member && !die_is_declaration(child)) {
            if (layout_)
                add_data_member(child);
        } else if (child->tag == DW_TAG_member || child->tag == DW_TAG_variant) {
            add_static_member(child); // it may give a symbol as well as a field
        } else if (child->tag == DW_TAG_variant_part && is_ada()) {
            if (layout_)
                add_variant_part(child);
        } else if (layout_) {
            add_layout_child(child);
        }
    }

    void add_layout_child(die_record* child)
    {
        if (child->tag == DW_TAG_inheritance)
            add_base_class(child);
        else if (child->tag == DW_TAG_subprogram)
            add_struct_method(child);
        else if (child->tag == DW_TAG_typedef)
            add_typedef(child);
    }

    void add_base_class(const die_record* die)
    {
        field base{.type = die_attribute_type(die)};
        base.name = type_tag_or_name(base.type);
        base.set_bitpos(static_cast<int>(static_cast<ulongest>(member_location_offset(die).value_or(0)) * 8));
        const ulongest virtuality = die_number(die, DW_AT_virtuality);
        bases_.push_back({base, accessibility_of(die),
                          virtuality == DW_VIRTUALITY_virtual || virtuality == DW_VIRTUALITY_pure_virtual});
    }

    void add_data_member(const die_record* die)
    {
        member_dies_.emplace_back(members_.size(), die);
        members_.push_back(read_data_member(die));
    }

    // After the bases, which come first.
    void note_dynamic_layout()
    {
        for (auto& [index, die] : member_dies_)
            index += bases_.size();
        note_dynamic_record(die_, structure_, member_dies_);
    }

    pending_field read_data_member(const die_record* die) const
    {
        const char* name = die_name(die);
        field member{.type = die_attribute_type(die),
                     .name = name ? name : "",
                     .bitsize = static_cast<unsigned>(die_number(die, DW_AT_bit_size)),
                     .artificial = die_find_attribute(die, DW_AT_artificial) != nullptr};
        member.set_bitpos(member_bit_position(die, member));
        // Such a field is shown as unavailable.
        if (member.bitsize != 0 && !bit_size_fits_type(member.type, member.bitsize))
            complaint("bit-field \"%s\" of %u bits does not fit its type - DIE at 0x%x [in module %s]", member.name,
                      member.bitsize, die->offset, die->unit->module());
        return {member, member.artificial ? ulongest{DW_ACCESS_private} : accessibility_of(die)};
    }

    // The Ada support knows a variant part in the form that names it: a component whose type is a union named after
    // the discriminant, each member of which is one variant, named by the choices that select it. A variant part
    // given as a DWARF variant part becomes that. Its members keep their places in the record, so the component and
    // its variants all start where the record does.
    void add_variant_part(const die_record* die)
    {
        const std::optional<field> component = read_variant_part(die, fields_end(members_));
        if (!component)
            return;
        members_.push_back({*component, ulongest{DW_ACCESS_public}});
        // A record whose size depends on its discriminants states it as an expression: it takes the most it holds.
        const attribute* size = die_find_attribute(die_, DW_AT_byte_size);
        if (!size || !size->is_constant())
            set_aggregate_length(structure_, std::max<ulongest>(structure_->length, component->type->length));
    }

    // BEFORE is where the members in front of the part end. A variant is as long as the record with it and without
    // the others, so that the Ada support's fixed record, the record less the part plus the variant, ends where the
    // variant chosen does.
    std::optional<field> read_variant_part(const die_record* die, ulongest before) const
    {
        check_host_stack(); // variants hold variant parts
        const die_record* discriminant = variant_discriminant(die);
        const char* discriminant_name = discriminant ? die_name(discriminant) : nullptr;
        if (!discriminant_name) {
            complaint("variant part without a named discriminant - DIE at 0x%x [in module %s]", die->offset,
                      die->unit->module());
            return std::nullopt;
        }
        const bool is_signed = !discriminant_is_unsigned(discriminant);
        ulongest longest_variant = before;
        std::vector<field> variants;
        for (const die_record* child : die->children()) {
            if (child->tag != DW_TAG_variant)
                continue;
            type* variant = read_variant(child, before);
            longest_variant = std::max<ulongest>(longest_variant, variant->length);
            variants.push_back({.type = variant, .name = storage().copy_string(variant_choices(child, is_signed))});
        }

        type* part = made_type(TYPE_CODE_UNION);
        const std::string_view record_name = structure_->main_type->tagname ? structure_->main_type->tagname : "";
        part->main_type->tagname =
            storage().copy_string(std::string(record_name) + "___" + discriminant_name + "___XVN");
        set_aggregate_length(part, longest_variant);
        const std::span<field> fields = allocate_type_fields(part, variants.size());
        std::copy(variants.begin(), variants.end(), fields.begin());

        field component{.type = part, .name = storage().copy_string(std::string(discriminant_name) + "___XVN")};
        component.set_bitpos(0);
        return component;
    }

    // Where the last of these members ends, in bytes from the start of the record.
    static ulongest fields_end(std::span<const pending_field> members)
    {
        ulongest end = 0;
        for (const pending_field& member : members) {
            const field& given = member.field;
            const ulongest bits = given.bitsize != 0 ? given.bitsize : ulongest{check_typedef(given.type)->length} * 8;
            end = std::max<ulongest>(end, (static_cast<ulongest>(given.bitpos()) + bits + 7) / 8);
        }
        return end;
    }

    // A type of the reader's own making is complete, even without members: there is nothing to look up for it.
    type* made_type(type_code code) const
    {
        type* made = alloc_type(unit_.file());
        made->main_type->code = code;
        made->set_flags(TYPE_STUB_SUPPORTED);
        return made;
    }

    static const die_record* variant_discriminant(const die_record* die)
    {
        const attribute* reference = die_find_attribute(die, DW_AT_discr);
        return reference && reference->is_reference() ? follow_die_reference(die, *reference) : nullptr;
    }

    static bool discriminant_is_unsigned(const die_record* discriminant)
    {
        type* given = die_attribute_type(discriminant);
        return given && check_typedef(given)->is_unsigned();
    }

    type* read_variant(const die_record* die, ulongest before) const
    {
        type* variant = made_type(TYPE_CODE_STRUCT);
        std::vector<pending_field> members;
        std::vector<std::pair<std::size_t, const die_record*>> member_dies;
        for (const die_record* child : die->children()) {
            if (child->tag == DW_TAG_member && !die_is_declaration(child)) {
                member_dies.emplace_back(members.size(), child);
                members.push_back(read_data_member(child));
            } else if (child->tag == DW_TAG_variant_part)
                if (const std::optional<field> inner = read_variant_part(child, std::max(before, fields_end(members))))
                    members.push_back({*inner, ulongest{DW_ACCESS_public}});
        }
        set_aggregate_length(variant, std::max(before, fields_end(members)));
        const std::span<field> fields = allocate_type_fields(variant, members.size());
        for (std::size_t index = 0; index < members.size(); ++index)
            fields[index] = members[index].field;
        // Its members lie where they lie in the record, so it is shaped as the record is.
        note_dynamic_record(die, variant, member_dies);
        return variant;
    }

    // "S" and a value for each value that selects the variant, "R", a low bound, "T" and a high bound for each
    // range, a negative number ending in "m"; "O" for the variant that the others leave. A list that ends inside a
    // choice keeps the choices before it, so a variant whose list is unreadable is one that nothing selects.
    static std::string variant_choices(const die_record* die, bool is_signed)
    {
        const auto number = [](longest value) {
            return value < 0 ? std::to_string(-static_cast<ulongest>(value)) + "m" : std::to_string(value);
        };
        if (const attribute* single = die_find_attribute(die, DW_AT_discr_value)) {
            const longest value = single->form == DW_FORM_sdata || is_signed ? single->constant_or(0)
                                                                             : static_cast<longest>(single->number());
            return "S" + number(value);
        }
        const attribute* list = die_find_attribute(die, DW_AT_discr_list);
        if (!list)
            return "O";
        byte_cursor in = unit_expression_cursor(*die->unit, list->block());
        const auto read = [&] { return is_signed ? in.sleb128() : static_cast<longest>(in.uleb128()); };
        std::string choices;
        while (!in.at_end()) {
            const bool is_range = in.u8() == discriminant_range;
            const longest low = read();
            const longest high = is_range ? read() : low;
            if (!in.ok())
                break;
            choices += is_range ? "R" + number(low) + "T" + number(high) : "S" + number(low);
        }
        if (!in.ok() || !list->is_block())
            complaint("malformed list of discriminant values - DIE at 0x%x [in module %s]", die->offset,
                      die->unit->module());
        return choices;
    }

    void add_static_member(die_record* die)
    {
        const char* name = die_name(die);
        if (!name)
            return;
        // A constant may have no definition anywhere, so its declaration has to give the symbol.
        if (symbols_ && die_find_attribute(die, DW_AT_const_value) && die_flag(die, DW_AT_external))
            new_symbol_full(die, nullptr, *expansion_);
        if (!layout_)
            return;

        field member{.type = die_attribute_type(die), .name = name};
        member.set_physname(die_physname(die));
        members_.push_back({member, accessibility_of(die)});
    }

    void add_typedef(die_record* die)
    {
        if (const char* name = die_name(die))
            typedefs_.push_back({name, type_of_die(die)});
    }

    void add_template_argument(die_record* die)
    {
        if (symbol* argument = new_symbol_full(die, nullptr, *expansion_))
            template_arguments_.push_back(argument);
    }

    void add_struct_method(die_record* die)
    {
        if (is_ada())
            throw_formatted_error("unexpected member function in Ada type");
        const char* name = die_name(die);
        if (!name)
            return;

        const auto [entry, is_new] = group_by_name_.try_emplace(name, groups_.size());
        if (is_new)
            groups_.push_back({.name = name});
        groups_[entry->second].overloads.push_back(read_method(die, name));
        groups_[entry->second].dies.push_back(die);
    }

    fn_field read_method(die_record* die, const char* name) const
    {
        const type* function = type_of_die(die);
        const ulongest accessibility = accessibility_of(die);
        fn_field method{.physname = unit_.is_cplus_or_java() ? "" : die_physname(die),
                        .type = method_type_from_function(structure_, function),
                        .is_private = accessibility == DW_ACCESS_private,
                        .is_protected = accessibility == DW_ACCESS_protected,
                        .is_artificial = die_flag(die, DW_AT_artificial)};
        if (function->fields().empty() || !function->fields()[0].artificial) // it takes no object
            method.voffset = fn_field::voffset_static;
        if (die_find_attribute(die, DW_AT_containing_type))
            method.fcontext = die_containing_class_type(die);
        read_virtuality(method, die, name);
        return method;
    }

    void read_virtuality(fn_field& method, const die_record* die, const char* name) const
    {
        const attribute* location = die_find_attribute(die, DW_AT_vtable_elem_location);
        if (!location) {
            if (die_flag(die, DW_AT_virtuality)) {
                complaint("Member function \"%s\" (offset %d) is virtual but the vtable offset is not specified", name,
                          die->offset);
                cplus_part().is_dynamic = dynamic_class::yes;
            }
        } else if (location->block().empty()) {
            complain_of_location_form(*location, name);
        } else {
            if (const std::optional<core_addr> slot = read_vtable_slot(location->block(), unit_))
                method.voffset = *slot + fn_field::voffset_first_virtual;
            if (!method.fcontext && !method.type->fields().empty())
                method.fcontext = method.type->fields()[0].type->target_type();
        }
    }

    // The base classes come first.
    void attach_struct_fields()
    {
        if (!bases_.empty() && !is_ada())
            cplus_part().n_baseclasses = static_cast<int>(bases_.size());
        members_.insert(members_.begin(), bases_.begin(), bases_.end());

        const std::span<field> fields = allocate_type_fields(structure_, members_.size());
        for (std::size_t index = 0; index < members_.size(); ++index) {
            fields[index] = members_[index].field;
            mark_field(members_[index], index);
        }
    }

    void mark_field(const pending_field& member, std::size_t index) const
    {
        if (member.accessibility < DW_ACCESS_public || member.accessibility > DW_ACCESS_private)
            complaint("unsupported accessibility %d", member.accessibility);
        if (is_ada()) {
            if (member.is_virtual)
                throw_formatted_error("unexpected virtuality in component of Ada type");
            return;
        }
        if (member.accessibility == DW_ACCESS_private)
            set_field_bit(structure_, cplus_part().private_field_bits, index);
        if (member.accessibility == DW_ACCESS_protected)
            set_field_bit(structure_, cplus_part().protected_field_bits, index);
        if (member.is_virtual)
            set_field_bit(structure_, cplus_part().virtual_field_bits, index);
    }

    void attach_struct_methods() const
    {
        if (groups_.empty())
            return;
        const std::span<fn_fieldlist> lists = storage().make_array<fn_fieldlist>(groups_.size());
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            lists[i] = {groups_[i].name, storage().copy_array(groups_[i].overloads)};
            for (std::size_t j = 0; unit_.is_cplus_or_java() && j < groups_[i].dies.size(); ++j)
                delayed_methods_.push_back({&lists[i].overloads[j], groups_[i].dies[j]});
        }
        cplus_part().fn_fieldlists = lists;
    }

    // The index of the last member whose name passes, or -1.
    int find_last_member(function_ref<bool(std::string_view)> matches) const
    {
        for (int index = structure_->nfields() - 1; index >= structure_->n_baseclasses(); --index)
            if (matches(structure_->fields()[index].name_or_empty()))
                return index;
        return -1;
    }

    void find_vtable_pointer() const
    {
        type_core& core = *structure_->main_type;
        if (!die_find_attribute(die_, DW_AT_containing_type)) {
            if (!unit_.producer_text().starts_with("IBM(R) XL C/C++ Advanced Edition"))
                return;
            core.vptr_fieldno = find_last_member([](std::string_view name) { return name == "__vfp"; });
            core.vptr_basetype = core.vptr_fieldno >= 0 ? structure_ : nullptr;
            return;
        }

        core.vptr_basetype = die_containing_class_type(die_);
        if (core.vptr_basetype != structure_) {
            core.vptr_fieldno = core.vptr_basetype->vptr_fieldno();
            return;
        }
        core.vptr_fieldno = find_last_member([&](std::string_view name) {
            return name.starts_with("_vptr$") || name.starts_with("_vptr.") ||
                   (unit_.is(language_number::java) && name.starts_with("vtable"));
        });
        if (core.vptr_fieldno < 0)
            complaint("virtual function table pointer not found when defining class '%s'",
                      text_or_empty(type_tag_or_name(structure_)));
    }

    const die_record* die_;
    const dwarf_loaded_unit& unit_;
    type* structure_;
    unit_expansion* expansion_;
    std::vector<delayed_method_info>& delayed_methods_;
    bool symbols_, layout_, arguments_;

    std::vector<pending_field> bases_, members_;
    std::vector<std::pair<std::size_t, const die_record*>> member_dies_; // the data members' indices among members_
    std::vector<method_group> groups_;
    std::unordered_map<std::string_view, std::size_t> group_by_name_;
    std::vector<typedef_field> typedefs_;
    std::vector<symbol*> template_arguments_;
};

// Defers the physnames of methods until they are first asked for, when the types that they need are made. Working
// them out is most of the cost of reading a class, and few are ever asked for.
struct deferred_physname {
    dwarf2_per_cu* unit;
    dwarf_offset die;
};

const char* resolve_physname(const void* data)
{
    const auto& deferred = *static_cast<const deferred_physname*>(data);
    const scoped_reading_symtab reading;
    dwarf_loaded_unit* loaded = load_cu(*deferred.unit, language_number::minimal);
    die_record* die = loaded ? follow_die_offset(*loaded, deferred.die) : nullptr;
    return die ? die_physname(die) : nullptr;
}

// What the layout of a class will have, as its children tell by their tags, names and declaration flags.
struct layout_outline {
    std::size_t fields = 0;
    bool has_methods = false;
    // It may be what one compiler makes of a pointer to a member function, which changes its code.
    bool may_be_method_pointer = false;
    // The symbol of a template argument needs what only the walk knows where the argument names its file or has a
    // location (whose kind the unit's symtab records).
    bool arguments_need_walk = false;
};

// Only a pointer type makes a type whose code is that of a pointer, unless a base type of addresses does.
bool may_be_pointer_type(const die_record* die)
{
    const attribute* reference = die_find_attribute(die, DW_AT_type);
    if (!reference)
        return false;
    const std::uint16_t tag = follow_die_reference(die, *reference)->tag;
    return tag == DW_TAG_pointer_type || tag == DW_TAG_base_type;
}

// Whether die_name gives a name, for a member or a method of C or C++, without spelling it.
bool has_name(const die_record* die)
{
    const attribute* name = die_find_attribute(die, DW_AT_name);
    return name && name->string();
}

layout_outline outline_layout(const die_record* die)
{
    layout_outline outline;
    bool has_pointer_base = false;
    for (const die_record* child : die->children()) {
        if (child->tag == DW_TAG_inheritance) {
            has_pointer_base = has_pointer_base || may_be_pointer_type(child);
            ++outline.fields;
        } else if (child->tag == DW_TAG_member && !die_is_declaration(child)) {
            ++outline.fields;
        } else if (child->tag == DW_TAG_member || child->tag == DW_TAG_variant) {
            outline.fields += has_name(child);
        } else if (child->tag == DW_TAG_variant_part) {
            ++outline.fields;
        } else if (child->tag == DW_TAG_subprogram && !outline.has_methods) {
            outline.has_methods = has_name(child);
        } else if (is_template_parameter_tag(child->tag) && !outline.arguments_need_walk) {
            outline.arguments_need_walk =
                die_find_attribute(child, DW_AT_decl_file) || die_find_attribute(child, DW_AT_location);
        }
    }
    // Its first field, a base or a member, is a pointer named "__pfn". A base is named as its type is.
    if (outline.fields == 2 && die->tag != DW_TAG_union_type) {
        outline.may_be_method_pointer = has_pointer_base;
        for (const die_record* child : die->children())
            if (child->tag == DW_TAG_member || child->tag == DW_TAG_variant)
                outline.may_be_method_pointer |= text_or_empty(die_name(child)) == std::string_view("__pfn");
    }
    return outline;
}

// The layout of a class that a walk for a unit's types left to be read when it is first asked for. It is read from
// the class's DIE as the walk would have read it, from the unit loaded again if its DIEs have gone meanwhile.
struct deferred_layout : deferred_contents {
    dwarf2_per_cu* unit = nullptr;
    dwarf_offset die = 0;
    type* structure = nullptr;
    bool arguments_with_layout = false;
};

void read_deferred_layout(const deferred_contents& contents)
{
    const auto& deferred = static_cast<const deferred_layout&>(contents);
    const scoped_reading_symtab reading;
    dwarf_loaded_unit* loaded = load_cu(*deferred.unit, language_number::minimal);
    die_record* die = loaded ? follow_die_offset(*loaded, deferred.die) : nullptr;
    if (!die || !is_structure_tag(die->tag))
        throw_formatted_error("Dwarf Error: Cannot find DIE at 0x%x [in module %s]", deferred.die,
                              deferred.unit->owner->module());
    // The template arguments' symbols are made as the walk would have made them, in a unit whose namespaces it had
    // seen. A walk of the unit may be under way meanwhile: its lines stay as they are.
    const scoped_restore walked_lines(loaded->line_header);
    unit_expansion expansion(*loaded);
    expansion.types_only = true;
    expansion.builder.has_namespace_info = true;
    std::vector<delayed_method_info> methods;
    structure_reader(die, deferred.structure, expansion, methods, structure_reader::part::layout,
                     deferred.arguments_with_layout)
        .read();
    defer_method_physnames(methods, *deferred.unit);
}

// A layout is deferred only where reading it later reads what reading it now would: in a unit of C or C++ whose DIEs
// name none of another unit. A class without a name is printed with its contents wherever it is named, so it is read at
// once. Most classes that a unit reads whole are never looked into, and their methods' types are most of its cost.
bool may_defer_layout(const die_record* die, const type* structure)
{
    const dwarf_loaded_unit& unit = *die->unit;
    return (unit.is(language_number::c) || unit.is(language_number::cplus)) &&
           !unit.may_refer_outside && structure->tagname();
}

// The symbols that the class's children give are made now, and the rest is left to be read when first asked for.
bool defer_layout(die_record* die, type* structure, unit_expansion& expansion)
{
    if (!may_defer_layout(die, structure))
        return false;
    const layout_outline outline = outline_layout(die);
    if (outline.may_be_method_pointer)
        return false;

    // Where a walk for types knows no more than the unit tells, the symbols of the template arguments wait with the
    // layout. A whole read gives them their symtab, which the symbols made later would lack.
    const bool arguments_with_layout =
        expansion.types_only && !outline.arguments_need_walk && expansion.builder.has_namespace_info;
    std::vector<delayed_method_info> none;
    structure_reader(die, structure, expansion, none, structure_reader::part::symbols, arguments_with_layout).read();
    auto* deferred = expansion.unit.dwarf.pool().make<deferred_layout>();
    deferred->fill = read_deferred_layout;
    deferred->has_fields = outline.fields != 0;
    deferred->has_methods = outline.has_methods;
    deferred->unit = &die->unit->per_cu;
    deferred->die = die->offset;
    deferred->structure = structure;
    deferred->arguments_with_layout = arguments_with_layout;
    structure->main_type->deferred = deferred;
    return true;
}

void read_layout(die_record* die, type* structure, unit_expansion& expansion)
{
    if (defer_layout(die, structure, expansion))
        return;
    // What a walk for types deferred, this fills in again.
    structure->main_type->deferred = nullptr;
    structure_reader(die, structure, expansion, expansion.delayed_methods, structure_reader::part::whole).read();
    fix_member_function_pointer_struct(structure);
}

void read_enumerators(const die_record* die, type* enumeration, unit_expansion& expansion)
{
    std::vector<field> enumerators;
    bool any_negative = false, any_overlap = false;
    longest bits_seen = 0;
    for (die_record* child : die->children()) {
        if (child->tag != DW_TAG_enumerator) {
            expand_die(child, expansion);
        } else if (const symbol* constant = new_symbol_full(child, enumeration, expansion)) {
            const longest number = constant->aclass == LOC_CONST ? constant->constant : 0;
            any_negative |= number < 0;
            any_overlap |= (number & bits_seen) != 0;
            bits_seen |= number;
            enumerators.push_back({.name = constant->name});
            enumerators.back().set_enumval(number);
        }
    }

    std::ranges::copy(enumerators, allocate_type_fields(enumeration, enumerators.size()).begin());
    if (!any_negative)
        enumeration->set_flags(any_overlap ? TYPE_FLAG_UNSIGNED : TYPE_FLAG_UNSIGNED | TYPE_FLAG_FLAG_ENUM);
}

// Whether the DIE's children are to fill the type in. One with a signature leaves that to its type unit.
bool defines_contents(const die_record* die)
{
    return die->child && !die_find_attribute(die, DW_AT_signature);
}

bool is_part_of_layout(std::uint32_t tag)
{
    return tag == DW_TAG_member || tag == DW_TAG_inheritance || tag == DW_TAG_variant || tag == DW_TAG_variant_part ||
           is_template_parameter_tag(tag);
}

} // namespace

void defer_method_physnames(std::span<const delayed_method_info> methods, dwarf2_per_cu& unit)
{
    obstack& pool = unit.owner->pool();
    for (const auto& [method, die] : methods)
        method->physname.defer(resolve_physname, pool.make<deferred_physname>(&unit, die->offset));
}

std::optional<longest> member_location_offset(const die_record* die)
{
    const attribute* location = die_find_attribute(die, DW_AT_data_member_location);
    if (!location)
        return std::nullopt;
    if (location->is_constant())
        return location->constant_or(0);
    if (location->is_block())
        return static_cast<std::int32_t>(decode_simple_location(location->block(), *die->unit));
    complain_of_complex_location();
    return 0;
}

type* read_struct_type(die_record* die)
{
    if (type* elsewhere = type_by_signature(die))
        return elsewhere;

    const dwarf_loaded_unit& unit = *die->unit;
    const char* name = die_name(die);
    if (name && unit.is_cplus_or_java()) {
        name = die_full_name(die);
        if (type* made_meanwhile = find_die_type(unit.per_cu, die->offset)) // by way of a template argument
            return made_meanwhile;
    }

    // The symbol keeps the tree's name, by which the function's own blocks know the type.
    const char* shown = function_qualified_type_name(die, name);
    type* structure = new_aggregate(die, die->tag == DW_TAG_union_type ? TYPE_CODE_UNION : TYPE_CODE_STRUCT, shown);
    structure->main_type->specific_kind = TYPE_SPECIFIC_CPLUS_STUFF;
    if (die->tag == DW_TAG_class_type || (die->tag == DW_TAG_structure_type && unit.is_cplus_or_java()) ||
        (die->tag == DW_TAG_union_type && unit.is(language_number::cplus)))
        structure->main_type->name = shown;
    if (die->tag == DW_TAG_class_type && unit.is(language_number::cplus))
        structure->set_flags(TYPE_FLAG_DECLARED_CLASS);
    if (!producer_is_intel(unit.producer_text()))
        structure->set_flags(TYPE_STUB_SUPPORTED);
    if (!die->child && !die_find_attribute(die, DW_AT_byte_size) && producer_is_realview(unit.producer))
        structure->set_flags(TYPE_FLAG_STUB);
    attach_descriptive_type(structure, die);
    note_type_name(die, name);
    return structure;
}

type* read_enum_type(die_record* die)
{
    if (type* elsewhere = type_by_signature(die))
        return elsewhere;
    type* enumeration = new_aggregate(die, TYPE_CODE_ENUM, function_qualified_type_name(die, die_full_name(die)));
    // In C++ the tag is the type's name, as a class's is, from the start: the names of templates' instances print
    // it among their arguments before its symbol is made.
    if (die->unit->is(language_number::cplus))
        enumeration->main_type->name = enumeration->tagname();
    return enumeration;
}

void read_struct_scope(die_record* die, unit_expansion& expansion)
{
    const char* physname = nullptr;
    type* structure = type_of_die(die, physname);
    const bool is_declaration = die_is_declaration(die);
    if (defines_contents(die) && !is_declaration && structure->is_struct_or_union())
        read_layout(die, structure, expansion);

    // Even a declaration may hold nested types.
    for (die_record* child : die->children())
        if (!is_part_of_layout(child->tag))
            expand_die(child, expansion);

    if (!is_declaration || die_find_attribute(die, DW_AT_byte_size))
        new_symbol_full(die, structure, expansion, nullptr, physname);
}

void process_enumeration_scope(die_record* die, unit_expansion& expansion)
{
    type* enumeration = type_of_die(die);
    if (defines_contents(die))
        read_enumerators(die, enumeration, expansion);

    // A type unit declares the enumerations that its own type needs; their symbols come from their own units.
    const dwarf2_per_cu& unit = die->unit->per_cu;
    if (unit.is_debug_types && die_is_declaration(die) &&
        static_cast<const signatured_type&>(unit).type_offset_in_section != die->offset)
        return;
    new_symbol_full(die, enumeration, expansion);
}

} // namespace kiv
