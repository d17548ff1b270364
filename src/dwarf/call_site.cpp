// Reading the DIEs that describe calls, and finding the call site of a return address.
#include "dwarf/call_site.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/expression_shapes.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/ranges.h"
#include "dwarf/scopes.h"
#include "dwarf/types.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "value/type.h"

namespace kiv {
namespace {

using key_kind = call_site_param_key::kind_type;
using target_kind = call_target::kind_type;

// A function's list of tail calls is of use only if it is complete, so without that promise there is none.
void link_tail_call(call_site* site, const die_record* die)
{
    // The call may be nested in lexical blocks or inlined code, so the parents are climbed until a
    // DIE that has a function type of its own.
    const die_record* owner = die->parent;
    while (owner && owner->tag != DW_TAG_subprogram && owner->tag != DW_TAG_subroutine_type)
        owner = owner->parent;
    // Either flag is promise enough. With no owner at all this test is passed over, and the
    // complaint below reports the DIE.
    if (owner && !die_flag(owner, DW_AT_GNU_all_call_sites) && !die_flag(owner, DW_AT_GNU_all_tail_call_sites))
        return;

    // The type is looked up by the owner's offset, not built here, so it must have been recorded
    // before the function's call sites are read.
    const type* function = owner ? find_die_type(owner->unit->per_cu, owner->offset) : nullptr;
    // The site goes to the front of the list: reading s1, s2 and s3 leaves s3, s2, s1. The old
    // head becomes its successor in the same step, so no earlier site is dropped.
    if (function && function->func_info())
        site->next_tail_call = std::exchange(function->func_info()->tail_call_list, site);
    else
        complaint("Cannot find function owning DW_TAG_GNU_call_site DIE 0x%x [in module %s]", die->offset,
                  die->unit->module());
}

// A declaration has no code here, so its physical name is kept and looked up when the target is
// asked for. A definition gives its low pc, still unrelocated; call_site_to_target_addr adds the
// text offset.
call_target target_of_callee(die_record* callee, const die_record* die)
{
    const bool is_declaration = die_is_declaration(callee);
    if (is_declaration) {
        if (const char* physname = die_physname(callee))
            return {.kind = target_kind::name, .name = physname};
    } else if (const std::optional<pc_bounds> code = die_pc_bounds(callee)) {
        return {.kind = target_kind::address, .address = code->low};
    }
    complaint("DW_AT_GNU_call_site_target target DIE has invalid %s, for referencing DIE 0x%x [in module %s]",
              is_declaration ? "physname" : "low pc", die->offset, die->unit->module());
    return {};
}

// The explicit target is preferred and the abstract origin is the substitute. A reference leads to
// the callee's DIE, while a block is kept unevaluated, because its value depends on the caller's
// frame at the time of the question.
call_target read_target(const die_record* die)
{
    const attribute* target = die_own_attribute(die, DW_AT_GNU_call_site_target);
    if (!target)
        target = die_own_attribute(die, DW_AT_abstract_origin);

    if (target && target->is_reference())
        return target_of_callee(follow_die_reference(die, *target), die);
    if (target && !target->block().empty())
        return {.kind = target_kind::expression, .expression = target->block()};
    // An empty block gets past both tests above and this one too, so it leaves the target
    // unspecified without a complaint.
    if (target && !target->is_block())
        complaint("DW_TAG_GNU_call_site DW_AT_GNU_call_site_target is neither block nor reference, for DIE 0x%x [in "
                  "module %s]",
                  die->offset, die->unit->module());
    return {};
}

void complain_of_missing_block(dwarf_attribute name, const die_record* die)
{
    complaint("No DW_FORM_block* %s for DW_TAG_GNU_call_site child DIE 0x%x [in module %s]", printable_attribute(name),
              die->offset, die->unit->module());
}

// A parameter is identified in one of two ways: by an abstract origin alone, which refers to the
// callee's parameter, or by a location alone, which names a register or a stack pointer offset.
// With both or neither there is no key.
std::optional<call_site_param_key> read_parameter_key(const die_record* die)
{
    const dwarf_loaded_unit& unit = *die->unit;
    const attribute* location = die_own_attribute(die, DW_AT_location);
    const attribute* origin = die_own_attribute(die, DW_AT_abstract_origin);

    if (!location && origin && origin->is_reference()) {
        // The key is relative to the start of the unit, so the reference must lie within it: in a
        // unit at 0x400, a parameter DIE at 0x4a0 gives 0xa0.
        if (const dwarf_offset offset = origin->referenced_offset(); unit.header.contains(offset))
            return call_site_param_key{key_kind::parameter_offset, offset - unit.header.offset};
        complaint("DW_AT_abstract_origin offset is not in CU for DW_TAG_GNU_call_site child DIE 0x%x [in module %s]",
                  die->offset, unit.module());
    } else if (!location || origin || !location->is_block()) {
        // This branch also takes a DIE that has both attributes, so the complaint can appear
        // although a location block is present.
        complain_of_missing_block(DW_AT_location, die);
    } else if (const std::optional<int> number = dwarf_block_is_register(location->block())) {
        // A block that consists of DW_OP_reg5 gives the key 5. The register test comes first, and
        // only a block that fails it is tried as a stack pointer offset.
        return call_site_param_key{key_kind::dwarf_register, *number};
    } else if (const auto offset = dwarf_block_is_sp_offset(objfile_arch(unit.file()), location->block())) {
        return call_site_param_key{key_kind::frame_base_offset, *offset};
    } else {
        complaint("Only single DW_OP_reg or DW_OP_fbreg is supported for DW_FORM_block* DW_AT_location is supported "
                  "for DW_TAG_GNU_call_site child DIE 0x%x [in module %s]",
                  die->offset, unit.module());
    }
    return std::nullopt;
}

std::optional<call_site_param> read_parameter(const die_record* die)
{
    const std::optional<call_site_param_key> key = read_parameter_key(die);
    if (!key)
        return std::nullopt;
    // The key and the value are both required, and a parameter without either is dropped. The data
    // value read further down is optional: one of the wrong form brings a complaint, but the
    // parameter is kept.
    const attribute* passed = die_own_attribute(die, DW_AT_GNU_call_site_value);
    if (!passed || !passed->is_block()) {
        complain_of_missing_block(DW_AT_GNU_call_site_value, die);
        return std::nullopt;
    }

    call_site_param parameter{.key = *key, .value = passed->block()};
    if (const attribute* data = die_own_attribute(die, DW_AT_GNU_call_site_data_value); data && data->is_block())
        parameter.data_value = data->block();
    else if (data)
        complain_of_missing_block(DW_AT_GNU_call_site_data_value, die);
    return parameter;
}

// A child that has another tag or cannot be read is left out, and the remaining parameters still
// count.
std::vector<call_site_param> read_parameters(const die_record* die)
{
    std::vector<call_site_param> parameters;
    for (const die_record* child : die->children()) {
        if (child->tag != DW_TAG_GNU_call_site_parameter)
            complaint("Tag %d is not DW_TAG_GNU_call_site_parameter in DW_TAG_GNU_call_site child DIE 0x%x [in module "
                      "%s]",
                      child->tag, child->offset, die->unit->module());
        else if (const std::optional<call_site_param> parameter = read_parameter(child))
            parameters.push_back(*parameter);
    }
    return parameters;
}

} // namespace

// The abstract origin of a call site is the function called, whose attributes are not the call's.
void read_call_site_scope(die_record* die, unit_expansion& expansion)
{
    dwarf_loaded_unit& unit = *die->unit;
    // The low pc of a call site is its return address, the key by which it is later found, so a
    // DIE without one is of no use.
    const attribute* return_address = die_own_attribute(die, DW_AT_low_pc);
    if (!return_address)
        return complaint("missing DW_AT_low_pc for DW_TAG_GNU_call_site DIE 0x%x [in module %s]", die->offset,
                         unit.module());
    const core_addr pc = return_address->address();
    // The first site read for a pc wins. This is tested before anything is allocated or linked, so
    // a duplicate does not get into a function's list of tail calls. The offset is added for the
    // message alone.
    if (expansion.call_sites.contains(pc))
        return complaint("Duplicate PC %s for DW_TAG_GNU_call_site DIE 0x%x [in module %s]",
                         hex_string_32(pc + unit.dwarf.text_offset()), die->offset, unit.module());

    call_site* site = unit.dwarf.pool().make<call_site>();
    site->pc = pc;
    site->per_cu = &unit.per_cu;
    site->target = read_target(die);
    // The vector is a temporary, so the parameters are copied to the pool that holds the site
    // itself.
    site->parameters = unit.dwarf.pool().copy_array(read_parameters(die));
    // The flag has to be present and nonzero; an attribute whose value is not a number reads as
    // zero and so counts as no tail call.
    if (const attribute* is_tail_call = die_own_attribute(die, DW_AT_GNU_tail_call);
        is_tail_call && is_tail_call->number())
        link_tail_call(site, die);
    expansion.call_sites.emplace(pc, site);
}

call_site* call_site_for_pc(kivarch* arch, core_addr pc)
{
    // A tail call may be its unit's last instruction, so that `pc` itself lies outside.
    const symtab* table = find_pc_symtab(pc - 1);
    // The table is keyed by unrelocated addresses, as read_call_site_scope stored them, so the
    // text offset is taken off first. The key is the full return address, not the pc - 1 that
    // served to find the symtab.
    if (table && table->call_sites)
        if (call_site* site = table->call_sites->find(pc - table->objfile->text_offset()))
            return site;

    // Reached when there is no symtab, no table of call sites or no entry in it. The function
    // throws instead of returning null, so its callers can use the result unchecked; the symbol
    // serves only the message.
    const minimal_symbol* function = lookup_minimal_symbol_by_pc(pc);
    throw_error(error_code::no_entry_value, "DW_OP_GNU_entry_value resolving cannot find DW_TAG_GNU_call_site %s in %s",
                format_target_address(arch, pc), function ? function->print_name() : "???");
}

} // namespace kiv
