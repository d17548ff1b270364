// The partial reader's test for the names that its DIEs spell otherwise than a demangled name does, whatever the
// encoding: a class without a name, spelt by where it lies, and the standard classes that the mangling abbreviates.
#include "dwarf/partial_die.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(partial_names, what_a_demangled_name_spells_otherwise_is_found_among_template_arguments)
{
    for (const char* name : {"Manager<(lambda at t.cpp:27:18)>", "wrap<(unnamed struct at t.cpp:28:5), int>",
                             "f<(anonymous union at t.cpp:1:2)>", "g<main()::<lambda()> >",
                             "(anonymous namespace)::h<(lambda at t.cpp:3:4) &>",
                             "shown<std::basic_ostream<char, std::char_traits<char> > >",
                             "std::basic_istream<char, std::char_traits<char> >",
                             "A<int, std::basic_iostream<char, std::char_traits<char> > *>",
                             "std::basic_string<char, std::char_traits<char>, std::allocator<char> >"})
        EXPECT_TRUE(spelt_otherwise_when_demangled(name)) << name;
    for (const char* name :
         {"Manager<int>", "(anonymous namespace)::A<(anonymous namespace)::B>", "f<void (int)>", "lambda<unnamed>",
          "operator()", "g<(char)65>", "",
          "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
          "std::basic_ostream<wchar_t, std::char_traits<wchar_t> >", "std::basic_string<char, traits>"})
        EXPECT_FALSE(spelt_otherwise_when_demangled(name)) << name;
}

} // namespace
} // namespace kiv
