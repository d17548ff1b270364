// The partial reader's test for a template instance whose name spells a class without a name by where it lies.
#include "dwarf/partial_die.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(partial_names, a_class_spelt_by_its_place_is_found_among_template_arguments)
{
    for (const char* name : {"Manager<(lambda at t.cpp:27:18)>", "wrap<(unnamed struct at t.cpp:28:5), int>",
                             "f<(anonymous union at t.cpp:1:2)>", "g<main()::<lambda()> >",
                             "(anonymous namespace)::h<(lambda at t.cpp:3:4) &>"})
        EXPECT_TRUE(names_class_by_place(name)) << name;
    for (const char* name : {"Manager<int>", "(anonymous namespace)::A<(anonymous namespace)::B>", "f<void (int)>",
                             "lambda<unnamed>", "operator()", "g<(char)65>", ""})
        EXPECT_FALSE(names_class_by_place(name)) << name;
}

} // namespace
} // namespace kiv
