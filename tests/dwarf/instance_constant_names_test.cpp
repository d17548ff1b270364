// What the ends of the names of the static members with a value of instances of class templates tell a search of
// variables by pattern before their unit spells them.
#include "support/debugger.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "utility/format.h"
#include "utility/regex/regex.h"

#include <algorithm>
#include <string>

namespace kiv {
namespace {

class instance_constant_names : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        command(string_printf("file %s/instance_static_members.clang-O0", KIV_TEST_PROGRAMS));
    }

    // The unit of Holder<T>, whose instances have a member with a value and nest a class with another.
    static partial_symtab* holder_unit()
    {
        for (objfile* file : current_objfiles())
            for (partial_symtab* pst : require_partial_symbols(file, true)->all_psymtabs())
                if (pst->reading->static_constants_may_match)
                    return pst;
        return nullptr;
    }
};

TEST_F(instance_constant_names, tell_a_search_of_variables_which_units_to_spell)
{
    partial_symtab* unit = holder_unit();
    ASSERT_NE(unit, nullptr);
    // The instances' own symbols answer for these names.
    const char* const instances[] = {"Holder<char>", "Holder<long>", "constant<int, 4>", "constant<bool, true>"};
    const struct {
        const char* pattern;
        bool may_match;
    } cases[] = {
        {"fixed$", true}, {"::depth", true}, {"r::de", true}, {"Inner", true}, {"val", true}, {"^.*d", true},
        {"npos", false},  {"^Plain", false}, {"Holder", false}, {"counter", false}, {"fixed<", false},
    };
    for (const auto& [pattern, may_match] : cases) {
        regex_pattern compiled;
        ASSERT_EQ(regcomp(compiled, pattern, reg_nosub), regex_error::none);
        auto matches = [&](const char* name) { return regexec(compiled, name) == regex_answer::match; };
        auto end_may_match = [&](std::string_view end) { return regex_may_match_in_tail(compiled, end); };
        const bool may = unit->reading->static_constants_may_match(unit, matches, end_may_match);
        EXPECT_EQ(may, may_match) << pattern;
        const bool instance_matches = std::ranges::any_of(instances, matches);
        for (const char* name : unit->reading->spell_static_constants(unit))
            EXPECT_TRUE(may || instance_matches || !matches(name))
                << pattern << " matches " << name << ", which the unit said could not";
    }
    EXPECT_EQ(unit->reading->spell_static_constants(unit).size(), 5U);
}

} // namespace
} // namespace kiv
