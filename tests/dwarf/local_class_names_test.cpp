// The names of the classes that functions define, which a unit notes of its DIEs as they are set, against a walk of
// every DIE's scopes; and the same when the DIEs come in parts, as a unit that is read on demand takes them.
#include "dwarf/constants.h"
#include "dwarf/die.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/unit_reader.h"
#include "support/debugger.h"
#include "symtab/objfile.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kiv {
namespace {

bool is_class_or_enumeration(std::uint32_t tag)
{
    return is_structure_tag(tag) || tag == DW_TAG_enumeration_type;
}

// Below only classes, up to a function or a block. None of these programs' types takes its place from another DIE.
std::set<std::string> names_by_scopes(const dwarf_loaded_unit& unit)
{
    std::set<std::string> names;
    for (const die_record* die : unit.dies) {
        const char* name = die_string(die, DW_AT_name);
        if (!is_class_or_enumeration(die->tag) || !name || !*name)
            continue;
        const die_record* outer = die->parent;
        while (outer && is_structure_tag(outer->tag))
            outer = outer->parent;
        if (outer && (outer->tag == DW_TAG_subprogram || outer->tag == DW_TAG_lexical_block))
            names.insert(name);
    }
    return names;
}

std::set<std::string> found_names(const dwarf_loaded_unit& unit)
{
    const std::vector<std::string_view> found = find_local_class_names(unit);
    EXPECT_TRUE(std::ranges::is_sorted(found));
    EXPECT_EQ(std::ranges::adjacent_find(found), found.end());
    return {found.begin(), found.end()};
}

void expect_every_die_found(const dwarf_loaded_unit& unit, const std::vector<die_record*>& all)
{
    ASSERT_EQ(unit.dies, all);
    for (const die_record* die : all)
        ASSERT_EQ(unit.find_die(die->offset), die) << "offset " << die->offset;
    EXPECT_EQ(unit.find_die(all.back()->offset + 1), nullptr);
}

using local_class_names = debugger_test;

TEST_F(local_class_names, are_those_of_the_dies_however_they_come)
{
    std::size_t units_with_names = 0;
    for (const char* program : {"local_class_instances", "local_classes", "nested_local_classes"}) {
        command(std::string("file " KIV_TEST_PROGRAMS "/") + program + ".clang-O0");
        for (dwarf2_per_cu& cu : dw2_setup(symfile_objfile()).all_comp_units) {
            SCOPED_TRACE(std::string(program) + " unit " + std::to_string(cu.offset));
            dwarf_loaded_unit& unit = *load_cu(cu);
            const std::vector<die_record*> all = unit.dies;
            const std::set<std::string> expected = names_by_scopes(unit);
            units_with_names += !expected.empty();
            EXPECT_EQ(found_names(unit), expected);
            if (all.size() < 4)
                continue;

            // The top and the last DIEs first, then those between them in two runs, the later run first.
            const std::size_t third = all.size() / 3;
            const auto middle = all.begin() + static_cast<std::ptrdiff_t>(third);
            std::vector<die_record*> ends(all.begin(), all.begin() + 1);
            ends.insert(ends.end(), all.end() - 1, all.end());
            unit.set_dies(ends);
            unit.insert_dies({middle, all.end() - 1});
            unit.insert_dies({all.begin() + 1, middle});
            expect_every_die_found(unit, all);
            EXPECT_EQ(found_names(unit), expected);

            unit.set_dies(all);
            expect_every_die_found(unit, all);
            EXPECT_EQ(found_names(unit), expected);
        }
    }
    EXPECT_GE(units_with_names, 3u);
}

} // namespace
} // namespace kiv
