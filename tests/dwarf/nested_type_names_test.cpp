// What the ends of the names of the types nested in an instance of a class template tell a search by pattern before
// their unit spells them.
#include "support/debugger.h"
#include "symtab/lazy_symbols.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "utility/format.h"
#include "utility/regex/regex.h"

#include <cstring>
#include <string>

namespace kiv {
namespace {

class nested_type_names : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        command(string_printf("file %s/nested_types.clang-O0", KIV_TEST_PROGRAMS));
    }

    // The unit that holds box<int>, which nests a union, a typedef and an enumeration.
    static partial_symtab* shelf_unit()
    {
        for (objfile* file : current_objfiles())
            for (partial_symtab* pst : require_partial_symbols(file, true)->all_psymtabs())
                if (pst->reading->nested_types_may_match && std::strstr(pst->filename, "shelf.cpp"))
                    return pst;
        return nullptr;
    }

    // Whether the unit may hold a match without reading it, and whether its spelt names hold one that the instance's
    // own name does not.
    static std::pair<bool, bool> answers(partial_symtab* pst, const char* text)
    {
        regex_pattern pattern;
        EXPECT_EQ(regcomp(pattern, text, reg_nosub), regex_error::none);
        auto matches = [&](const char* name) { return regexec(pattern, name) == regex_answer::match; };
        auto end_may_match = [&](std::string_view end) { return regex_may_match_in_tail(pattern, end); };
        const bool may = pst->reading->nested_types_may_match(pst, matches, end_may_match);
        bool spelt = false;
        for (const char* name : pst->reading->spell_nested_types(pst))
            spelt |= matches(name) && !matches("box<int>");
        return {may, spelt};
    }
};

TEST_F(nested_type_names, tell_a_search_which_units_to_spell)
{
    partial_symtab* shelf = shelf_unit();
    ASSERT_NE(shelf, nullptr);
    const struct {
        const char* pattern;
        bool may_match;
    } cases[] = {
        {"handle", true}, {"::slot$", true}, {"t>::h", true}, {"sta", true},
        // The instance's own symbol answers for a match in its name.
        {"box", false}, {"^slot", false}, {"Matcher", false}, {"handle<", false}, {"slot$x", false},
    };
    for (const auto& [pattern, may_match] : cases) {
        const auto [may, spelt] = answers(shelf, pattern);
        EXPECT_EQ(may, may_match) << pattern;
        EXPECT_TRUE(may || !spelt) << pattern << " matches a spelt name that the unit said could not";
    }
}

} // namespace
} // namespace kiv
