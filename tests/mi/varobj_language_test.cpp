// Which rules a tree of variable objects follows, by the language of its root's expression.
#include "mi/varobj.h"
#include "mi/varobj_language.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv {
namespace {

// Each language is looked up, stored in a root and read back through the object, so the row's
// number and name check both the choice and the way to it.
TEST(varobj_language, picks_the_rules_of_the_root_language)
{
    struct row {
        language_number language;
        int rules;
        const char* name;
    };
    // Only C++, Java and Ada have rules of their own. The others fall back to those of C, even
    // automatic and unknown: Fortran, for one, must give 1 and "C".
    const row rows[] = {
        {language_number::c, 1, "C"},          {language_number::cplus, 2, "C++"},
        {language_number::java, 3, "Java"},    {language_number::ada, 4, "Ada"},
        {language_number::objc, 1, "C"},       {language_number::d, 1, "C"},
        {language_number::go, 1, "C"},         {language_number::fortran, 1, "C"},
        {language_number::modula2, 1, "C"},    {language_number::pascal, 1, "C"},
        {language_number::assembly, 1, "C"},   {language_number::opencl, 1, "C"},
        {language_number::minimal, 1, "C"},    {language_number::automatic, 1, "C"},
        {language_number::unknown, 1, "C"},
    };
    for (const row& each : rows) {
        varobj object;
        // The rules hang on the root, not on the object, so even a lone object needs one.
        object.root = std::make_shared<varobj_root_part>();
        object.root->lang = &varobj_language_for(each.language);
        EXPECT_EQ(varobj_get_language(object), each.rules) << static_cast<int>(each.language);
        EXPECT_STREQ(object.root->lang->language_name(), each.name) << static_cast<int>(each.language);
    }
}

} // namespace
} // namespace kiv
