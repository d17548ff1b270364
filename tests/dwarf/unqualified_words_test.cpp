// The test of names for the classes that functions define, found as whole words that no scope qualifies: the search
// by rare letters that the partial reader makes once per unit against the plain search of each word in turn.
#include "dwarf/names.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

TEST(unqualified_words, finds_a_word_only_whole_and_unqualified)
{
    struct test_case {
        std::vector<std::string_view> words;
        std::string_view name;
        bool held;
    };
    const test_case cases[] = {
        {{"Obj"}, "Holder<Obj const*>", true},
        {{"Obj"}, "Obj", true},
        {{"Obj"}, "Holder<f()::Obj>", false},
        {{"Obj"}, "Holder<Objects>", false},
        {{"Obj"}, "Holder<MyObj>", false},
        {{"Obj"}, "Holder<My_Obj, Obj2>", false},
        {{"Obj"}, "Holder<ns::Obj, Obj>", true}, // the second is bare
        {{"Obj"}, "Ob", false},
        {{"_Guard"}, "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", false},
        {{"_Guard"}, "std::_Vector_base<_Guard, std::allocator<_Guard> >", true},
        {{"_Guard"}, "__Guard<_Guard_t>", false},
        {{"impl"}, "wrap<simpl, impl_, (anonymous namespace)::impl>", false},
        {{"impl"}, "wrap<simpl, impl*>", true},
        {{"Return17", "ReturnInt", "Result"}, "Action<int (Return17)>", true},
        {{"Return17", "ReturnInt", "Result"}, "Action<ReturnInt17, Results, Return1>", false},
        {{"FinalAction", "InitialAction", "OA", "SomeAction"}, "Once<void (SomeAction&&)>", true},
        {{"FinalAction", "InitialAction", "OA", "SomeAction"}, "Once<void (Action, OAA, AOA)>", false},
        {{"AA"}, "x<AAA, A, AA>", true},
        {{"AA"}, "x<AAA, A>", false},
        {{}, "x<Obj>", false},
        {{""}, "x", false}, // the empty word stands whole only where no letter is on either side
        {{""}, "x<y>", true},
        {{""}, "", true},
        {{"Obj"}, "", false},
    };
    for (const test_case& test : cases) {
        EXPECT_EQ(unqualified_words(test.words).held_by(test.name), test.held) << test.name;
        EXPECT_EQ(holds_unqualified_word(test.name, test.words), test.held) << test.name;
    }
}

// Names and words of a few letters, so that words often stand in names, in part, qualified or whole.
TEST(unqualified_words, agrees_with_the_search_of_each_word_on_random_names)
{
    std::mt19937 random(7);
    constexpr std::string_view name_letters = "aAbB_1:<> ,*";
    constexpr std::string_view word_letters = "aAbB_1";
    const auto text = [&](std::string_view letters, std::size_t longest) {
        std::string made(std::uniform_int_distribution<std::size_t>(0, longest)(random), ' ');
        for (char& c : made)
            c = letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
        return made;
    };
    int held = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> words(std::uniform_int_distribution<int>(0, 4)(random));
        for (std::string& word : words)
            word = text(word_letters, 4);
        const std::vector<std::string_view> views(words.begin(), words.end());
        const std::string name = text(name_letters, 24);
        const bool expected = holds_unqualified_word(name, views);
        ASSERT_EQ(unqualified_words(views).held_by(name), expected) << '"' << name << "\" round " << round;
        held += expected;
    }
    // Both answers come up often.
    EXPECT_GT(held, 2000);
    EXPECT_LT(held, 18000);
}

} // namespace
} // namespace kiv
