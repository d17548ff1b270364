// The index of partial symbols by name, over names that a compiler seldom gives in such numbers: what a key reads of
// them, and names that end alike or come again.
#include "common/names.h"
#include "ruk/file.h"
#include "support/debugger.h"
#include "symtab/objfile.h"
#include "symtab/partial_name_index.h"
#include "symtab/partial_symtab.h"
#include "symtab/symbol.h"
#include "symtab/symbol_file.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kiv {
namespace {

class partial_name_index_test : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        ruk_file_ptr object = ruk_create("made.o", symfile_ruk_open(KIV_TEST_PROGRAMS "/places.clang-O0").get());
        file = allocate_objfile(kiv_ruk_ref(std::move(object)), objfile_reordered);
    }

    // A unit of C++ functions with these names, each a global, and a static too when `statics` is set.
    partial_symtab* add_unit(const std::vector<std::string>& names, bool statics = false)
    {
        partial_symtab* pst = start_psymtab(file, "unit" + std::to_string(units++) + ".cpp", 0);
        for (const std::string& name : names) {
            add_psymbol_to_list(name, true, VAR_DOMAIN, LOC_BLOCK, file->global_psymbols, 0, 0x1000,
                                language_number::cplus, file);
            if (statics)
                add_psymbol_to_list(name, true, VAR_DOMAIN, LOC_BLOCK, file->static_psymbols, 0, 0x2000,
                                    language_number::cplus, file);
        }
        pst->global_count = file->global_psymbols.size() - pst->globals_start;
        pst->static_count = file->static_psymbols.size() - pst->statics_start;
        return pst;
    }

    // The names of the symbols offered for `spelling`, once for each time that one is offered.
    std::vector<std::string> offered(std::string_view spelling)
    {
        std::vector<std::string> names;
        partial_name_index::of(file).for_each_candidate(spelling, [&](const partial_name_index::candidate& found) {
            names.push_back(symbol_search_name(found.sym));
        });
        return names;
    }

    bool offers(std::string_view spelling, std::string_view name)
    {
        const std::vector<std::string> names = offered(spelling);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    objfile* file = nullptr;
    int units = 0;
};

// Every spelling below answers to its name (which the test checks first), and so must find it in the index.
TEST_F(partial_name_index_test, a_symbol_is_offered_for_each_spelling_that_answers_to_its_name)
{
    struct case_row {
        std::string name;
        std::vector<std::string> spellings;
    };
    const std::vector<case_row> rows = {
        // What comes before each "(", and the whole name, white space aside.
        {"ns::function_of_a_long_name(int, char)",
         {"ns::function_of_a_long_name", "ns::function_of_a_long_name(int, char)",
          "ns :: function_of_a_long_name ( int,char )"}},
        {"(anonymous namespace)::helper(long)",
         {"(anonymous namespace)::helper", "(anonymous namespace)::helper(long)"}},
        {"f", {"f", " f "}},
        {"g(int)", {"g", "g(int)"}},
        {"(*)(int)", {"(*)(int)"}},
        // A tag, near the start and where the end of a key reads.
        {"h[abi:cxx11](int)", {"h", "h(int)", "h[abi:cxx11]", "h[abi:cxx11](int)"}},
        {"std::basic_string<char>[abi:cxx11] scope::text_of_some_length()",
         {"std::basic_string<char> scope::text_of_some_length()",
          "std::basic_string<char>[abi:cxx11] scope::text_of_some_length"}},
        // Class keys among the parameters, where the end of a key reads and before it.
        {"take(struct point)", {"take(point)", "take(struct point)", "take"}},
        {"a_scope_long_enough_for_both_ends::take(union U, int)",
         {"a_scope_long_enough_for_both_ends::take(U, int)", "a_scope_long_enough_for_both_ends::take(union U, int)"}},
        {"a_scope_long_enough_for_both_ends::take(class C*, int, long, char, short, bool, float)",
         {"a_scope_long_enough_for_both_ends::take(C*, int, long, char, short, bool, float)"}},
        {"v<enum E>::w(enum E)", {"v<E>::w(E)", "v<enum E>::w", "v<E>::w"}},
        // A "(" within the first eight characters that keys read, after blanks.
        {"a b c d e(int)", {"a b c d e", "abcde(int)"}},
        {"x\ty\tz(int)(char)", {"xyz", "xyz(int)", "x y z(int)(char)"}},
        // "struct" that is not a key where a type starts.
        {"my_struct s(int)", {"my_struct s(int)", "my_struct s"}},
        // The scope of a default argument, which a name may leave out, where the start and the end of a key read.
        {"f(int)::{default arg#1}::g()",
         {"f(int)::{default arg#1}::g()", "f(int)::g()", "f(int)::g", "f(int)::{default arg#1}::g"}},
        {"f(T)::{default arg#2}::{lambda()#1}::operator()() const",
         {"f(T)::{default arg#2}::{lambda()#1}::operator()() const", "f(T)::{lambda()#1}::operator()() const"}},
    };
    // Among enough others that a key which reads the wrong characters seldom falls in the right bucket by chance.
    std::vector<std::string> names;
    for (int i = 0; i < 4096; ++i)
        names.push_back("other" + std::to_string(i) + "(int)");
    for (const case_row& row : rows)
        names.push_back(row.name);
    add_unit(names);
    for (const case_row& row : rows)
        for (const std::string& spelling : row.spellings) {
            ASSERT_TRUE(search_name_answers_to(row.name.c_str(), spelling)) << row.name << " / " << spelling;
            EXPECT_TRUE(offers(spelling, row.name)) << row.name << " / " << spelling;
        }

    // Keys fold letter case, for the searches that do.
    case_sensitivity = case_sensitivity_level::off;
    const std::pair<const char*, const char*> folded[] = {
        {"ns::function_of_a_long_name(int, char)", "NS::Function_Of_A_Long_Name"},
        {"take(struct point)", "TAKE(POINT)"},
        {"h[abi:cxx11](int)", "H(INT)"}};
    for (auto [name, spelling] : folded) {
        ASSERT_TRUE(search_name_answers_to(name, spelling)) << spelling;
        EXPECT_TRUE(offers(spelling, name)) << spelling;
    }
    case_sensitivity = case_sensitivity_level::on;
}

// Names that end in the same characters after different text, blanks and class keys among them, and that come again
// in later units: each is found by its own name and by what comes before its "(", in every unit that has it.
// The index is made again when a unit leaves the list, though the lists of symbols keep their lengths.
TEST_F(partial_name_index_test, the_symbols_of_a_unit_taken_from_the_list_are_no_longer_offered)
{
    add_unit({"kept_function"});
    partial_symtab* taken = add_unit({"taken_function"}, true);
    EXPECT_TRUE(offers("taken_function", "taken_function"));
    discard_psymtab(taken);
    EXPECT_FALSE(offers("taken_function", "taken_function"));
    EXPECT_TRUE(offers("kept_function", "kept_function"));
    partial_symtab* added = add_unit({"added_function"});
    EXPECT_TRUE(offers("added_function", "added_function"));
    EXPECT_EQ(added->global_count, 1u);
}

TEST_F(partial_name_index_test, names_that_end_alike_or_come_again_are_each_found)
{
    // A word that is a class key or not, or a function's default argument's scope, just before ends that hold more
    // blanks than characters.
    const char* words[] = {"struct", "strucq", "enum", "enux", "(class", "(clasx", "g(int)::{default arg#1}::", ""};
    const char* ends[] = {"(int, char) const",
                          "<char const*, char const*> >::member(int)",
                          " a  b   c    d     e      f",
                          " x y z w    v   u   t  s",
                          "(struct   s   t  )",
                          "::m(enum  E,  int)",
                          "  t  struct s",
                          "(\t\tunion\tu\t)",
                          " a b c d e f g h i j k l m"};
    std::mt19937 random(64);
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i) {
        std::string start = "scope" + std::to_string(random() % 1000) + "::";
        start.resize(random() % (start.size() + 24), 'q'); // shorter than the end, or longer
        names.push_back(start + words[random() % std::size(words)] + ends[random() % std::size(ends)]);
    }
    const std::vector<std::string> first(names.begin(), names.begin() + 3000),
        second(names.begin() + 1000, names.end());
    partial_symtab* units_made[] = {add_unit(first, true), add_unit(second)};

    for (const std::string& name : names) {
        std::vector<std::string> spellings = {name};
        if (name.find('(') != name.npos)
            spellings.push_back(name.substr(0, name.find('(')));
        for (const std::string& spelling : spellings) {
            if (!search_name_answers_to(name.c_str(), spelling))
                continue;
            std::set<partial_symtab*> units_found;
            partial_name_index::of(file).for_each_candidate(spelling, [&](const partial_name_index::candidate& found) {
                if (symbol_search_name(found.sym) == name)
                    units_found.insert(found.pst);
            });
            std::set<partial_symtab*> units_holding;
            for (partial_symtab* pst : units_made)
                for (partial_symbol* sym : pst->globals())
                    if (symbol_search_name(sym) == name)
                        units_holding.insert(pst);
            EXPECT_EQ(units_found, units_holding) << name << " / " << spelling;
        }
    }
}

} // namespace
} // namespace kiv
