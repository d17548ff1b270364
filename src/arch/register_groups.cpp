/*
 * Defines the standard register groups, keeps the groups that an architecture adds for itself, and
 * gives the default rule for which register belongs to which group. Groups are told apart by
 * address, so the exported pointers are the values to compare with and a copy of a group would
 * match nothing. The register cache asks about the save and restore groups to decide what a
 * snapshot holds and what is written back.
 */
#include "arch/register_groups.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/register_dump.h"
#include "cli/command.h"
#include "common/errors.h"
#include "ui/output.h"
#include "value/type.h"

namespace kiv {

namespace {

constexpr reggroup general_group{"general", reggroup_type::user};
constexpr reggroup float_group{"float", reggroup_type::user};
constexpr reggroup system_group{"system", reggroup_type::user};
constexpr reggroup vector_group{"vector", reggroup_type::user};
constexpr reggroup all_group{"all", reggroup_type::user};
constexpr reggroup save_group{"save", reggroup_type::internal};
constexpr reggroup restore_group{"restore", reggroup_type::internal};

// This order is also the order in which the groups are listed.
constexpr const reggroup* default_groups[] = {&general_group, &float_group, &system_group, &vector_group,
                                              &all_group,     &save_group,  &restore_group};

const data_key<kivarch, std::vector<const reggroup*>> own_groups;

void reggroups_dump(kivarch* arch, ui_file& stream)
{
    unfiltered_fprintf(stream, " %-10s %-10s\n", "Group", "Type");
    for (const reggroup* group : kivarch_reggroups(arch))
        unfiltered_fprintf(stream, " %-10s %-10s\n", group->name,
                           group->type == reggroup_type::user ? "user" : "internal");
}

void maintenance_print_reggroups(std::string_view args, bool)
{
    print_to_optional_file(args, "maintenance print reggroups",
                           [](ui_file& stream) { reggroups_dump(get_current_arch(), stream); });
}

} // namespace

// These pointers are visible to other files only because the header declares them extern; a const
// at namespace scope is otherwise private to its file.
const reggroup* const general_reggroup = &general_group;
const reggroup* const float_reggroup = &float_group;
const reggroup* const system_reggroup = &system_group;
const reggroup* const vector_reggroup = &vector_group;
const reggroup* const all_reggroup = &all_group;
const reggroup* const save_reggroup = &save_group;
const reggroup* const restore_reggroup = &restore_group;

std::span<const reggroup* const> kivarch_reggroups(kivarch* arch)
{
    // Looks without creating an entry, since an empty list would hide the defaults. The span views
    // the stored vector, so it must not be kept across a call to add_group.
    if (const std::vector<const reggroup*>* groups = own_groups.get(arch))
        return *groups;
    return default_groups;
}

void add_group(kivarch* arch, const reggroup* group)
{
    KIV_ASSERT(group);
    // The first group added replaces the defaults in the listing, so an architecture that still
    // wants them listed must add them as well.
    own_groups.get_or_create(arch).push_back(group);
}

bool default_register_reggroup_p(kivarch* arch, int regnum, const reggroup* group)
{
    if (kivarch_register_name(arch, regnum).empty())
        return false;
    // By default only raw registers are saved and restored. A snapshot then leaves pseudo
    // registers unknown, and reading one computes it from the saved raw registers.
    if (group == save_reggroup || group == restore_reggroup)
        return regnum < kivarch_num_regs(arch);

    const type* held = register_type(arch, regnum);
    bool is_float = held->code() == TYPE_CODE_FLT;
    bool is_vector = held->has(TYPE_FLAG_VECTOR);
    // A named vector register is in "all" and "vector" but not in "general". No register is in
    // "system" or in an added group by this rule.
    return group == all_reggroup || (group == float_reggroup && is_float) || (group == vector_reggroup && is_vector) ||
           (group == general_reggroup && !is_float && !is_vector);
}

void _initialize_reggroup()
{
    add_cmd("reggroups", command_class::internals, maintenance_print_reggroups,
            "Print the internal register group names.\nTakes an optional file parameter.", maintenanceprintlist);
}

} // namespace kiv
