// The test that spares a lookup by demangled name from demangling every minimal symbol must let every name through
// whose demangled form answers, whatever the shape of the name.
#include "common/names.h"
#include "ruk/mapping.h"
#include "support/debugger.h"
#include "support/page_map.h"
#include "symtab/demangled_name_filter.h"
#include "symtab/minimal_symbol_index.h"
#include "symtab/name_cache.h"
#include "utility/ascii.h"
#include "utility/obstack.h"
#include "utility/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

// The demangled name as a minimal symbol of the automatic language gets it.
std::optional<std::string> demangled_form(const std::string& mangled)
{
    for (language_number language :
         {language_number::objc, language_number::cplus, language_number::d, language_number::go})
        if (std::optional<std::string> text = demangle_in_language(mangled, language))
            return text;
    return std::nullopt;
}

std::string without_blanks(std::string_view text)
{
    std::string kept;
    for (char c : text)
        if (!is_space(c))
            kept += c;
    return kept;
}

// The demangled name itself, without blanks, and without its parameter list: each is what a user may ask for.
std::vector<std::string> names_that_answer(const std::string& demangled)
{
    std::vector<std::string> names = {demangled, without_blanks(demangled)};
    if (demangled.ends_with(')') || demangled.ends_with(") const")) {
        int depth = 0;
        for (std::size_t i = demangled.rfind(')') + 1; i-- > 0;) {
            depth += demangled[i] == ')' ? 1 : demangled[i] == '(' ? -1 : 0;
            if (depth == 0) {
                names.push_back(demangled.substr(0, i));
                names.push_back(without_blanks(demangled.substr(0, i)));
                break;
            }
        }
    }
    return names;
}

// Returns how many of the names were demangled.
int expect_let_through(const std::vector<std::string>& mangled_names)
{
    int demangled_count = 0;
    for (const std::string& mangled : mangled_names) {
        const std::optional<std::string> demangled = demangled_form(mangled);
        if (!demangled)
            continue;
        ++demangled_count;
        for (const std::string& wanted : names_that_answer(*demangled)) {
            if (search_name_answers_to(demangled->c_str(), wanted)) {
                EXPECT_TRUE(demangled_name_filter(wanted).may_answer(mangled.c_str()))
                    << mangled << " as " << *demangled << " asked for as " << wanted;
            }
        }
    }
    return demangled_count;
}

TEST(demangled_name_filter, lets_through_every_name_that_answers)
{
    const std::vector<std::string> names = {
        "_ZN7testing8UnitTest3RunEv", "_ZNK7testing8UnitTest10test_suiteEi", "_Z3fooi", "_Z3foov.cold",
        "_ZN3FooC1Ev", "_ZN3FooD0Ev", "_ZNSsC1Ev", "_ZNSt6vectorIiSaIiEE9push_backERKi", "_ZNSt6vectorIiSaIiEEC2Ev",
        "_ZNKSs4sizeEv", "_ZN3FooplERKS_", "_ZN3FoocviEv", "_ZN3FoocvPKcEv", "_ZN3FooclEv", "_ZnwjPv", "_ZdlPv",
        "_Z3fooIiEvT_", "_Z3fooI3BarE3BazT_", "_ZN2ns3fooIiEENS_3RetEv", "_ZN3Foo3barB5cxx11Ev", "_ZTV3Foo",
        "_ZTIN2ns3FooE", "_ZTSN2ns3FooE", "_ZThn4_N3Foo3barEv", "_ZGVZ4mainE1x", "_ZZ4mainE1x", "_ZZ4mainENKUlvE_clEv",
        "_ZN12_GLOBAL__N_13fooEv", "_ZNSt3__112basic_stringIcNS_11char_traitsIcEENS_9allocatorIcEEE6appendEPKc",
        "_Z1fM3FooFivE", "_Z1fM3Foo3Bar", "_ZN1AIiE1fIcEEvv", "_ZN1a1a1aEv", "_ZN1a1aC2Ev", "_Z4funcIJidEEvDpT_",
        "_Z1fILi42EEvv", "_Z1fIL_Z1gvEEvv", "_ZL7helperv", "_ZN3Foo3bazE", "_ZN5Outer5InnerUt_E", "_Z3fooPFviE",
        "_Z1fA10_i", "_Z1fIiEPFN3Foo3RunEvEv", "_Z1fIiEPA3_KcEv", "_Z1fIiEPFU3AS13FooEv", "_Z1fIiEPFM3Foo3BarEv", "_ZNKSt8functionIFvvEEclEv", "_ZTT3Foo", "_ZTC3Foo0_3Bar", "_ZGR1x_", "_ZN3Foo3barEv.isra.0",
        "_Z3foov.constprop.0.cold", "_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE4sizeEv",
        // template functions local to other functions, whose return types begin their names
        "_ZZ8untaggediENK3$_4clIiEEDaT_", "_ZZN5outer5innerB1xEiENK3$_2clIiiEEDaT_PT0_",
        "_ZZZ6nestediENK3$_0clIcEEDaT_ENKUlDpOT_E_clIJRKicEEEDaS4_", "_ZZ4mainENKUlTyT_E_clIiEEDaS_",
        // old-style and C names
        "foo__Fi", "bar__3Fooi", "__ct__3Foo", "_$_3Foo", "__vt_3Foo", "__tf3Foo", "__ti3Foo", "_GLOBAL_$I$foo",
        "pkg__obj", "__thunk_8__3Foo", "main", "printf", "__cxa_atexit", "_GLOBAL__sub_I_main.cpp",
        // other languages
        "_i_Foo__bar_", "_c_Foo_Cat_do_it_", "_D3foo3barFZv", "_Dmain", "__ModuleInfo_3foo", "go.main.f",
        "go.net..z2fhttp.Get", "main.main", "__go_init_main", "libgo_runtime.runtime.f",
    };
    EXPECT_GT(expect_let_through(names), 50);
}

TEST(demangled_name_filter, keeps_back_names_without_the_words)
{
    const demangled_name_filter filter("testing::UnitTest::Run");
    EXPECT_TRUE(filter.filters());
    EXPECT_TRUE(filter.may_answer("_ZN7testing8UnitTest3RunEv"));
    EXPECT_FALSE(filter.may_answer("_ZN7testing8UnitTest4StopEv"));
    EXPECT_FALSE(filter.may_answer("_ZN7testing4Test3RunEv"));
    // Other languages' forms are not the C++ demanglers'.
    EXPECT_TRUE(filter.may_answer("_i_Foo__bar_"));
    EXPECT_TRUE(filter.may_answer("go.x.y"));

    for (std::string_view unfiltered : {"vtable for Foo", "Foo::operator==", "Ret foo<int>", "std::string", "f<int>",
                                        "void f<g()>", "{unnamed type#1}", "Foo virtual table", "42",
                                        "Bar Foo::*", "char const (*f<int>())[3]"})
        EXPECT_FALSE(demangled_name_filter(unfiltered).filters()) << unfiltered;
    for (std::string_view filtered : {"std::vector<int>::push_back", "Foo::bar [abi:cxx11]", "a.b", "_start",
                                      "(anonymous namespace)::f"})
        EXPECT_TRUE(demangled_name_filter(filtered).filters()) << filtered;
}

// The symbols that a lookup by demangled name offers and that have the name.
std::vector<const minimal_symbol*> answering(minimal_symbol_index& index, std::string_view wanted, bool may_filter)
{
    std::vector<const minimal_symbol*> found;
    index.visit_by_demangled_name(wanted, may_filter, false, [&](minimal_symbol* sym) {
        if (symbol_has_name(sym, wanted))
            found.push_back(sym);
        return false;
    });
    return found;
}

// The index searches the bytes of the names where they lie, so it is tried on names one after another in one block, on
// a name that is the tail of another, on a name kept elsewhere, and on two symbols of one name.
TEST(minimal_symbol_index, finds_by_demangled_name_what_comparing_every_name_finds)
{
    static constexpr char table[] =
        "x_Z5steerv\0_ZN4ship5steerEi\0_ZN4ship4sailEv\0main\0_ZN4ship5steerEv\0_ZN1a5steerEv_ZN1b5steerEv";
    const std::string elsewhere = "_ZN4boat5steerEi", qualified = "_ZN4boat4sailEU3fooi";
    const std::vector<std::string_view> names = {
        std::string_view(table + 1),  std::string_view(table),      std::string_view(table + 11),
        std::string_view(table + 28), std::string_view(table + 44), std::string_view(elsewhere),
        std::string_view(table + 11), std::string_view(table + 49), std::string_view(table + 79),
        std::string_view(table + 66), std::string_view(qualified),
    };
    obstack pool;
    name_cache cache(pool);
    std::vector<minimal_symbol> symbols(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        cache.name_symbol_deferred(&symbols[i], names[i], false);
    EXPECT_EQ(symbols[0].name, table + 1);
    EXPECT_TRUE(symbols[0].names_deferred);

    // What the table of every demangled name offers, against what the filtered search offers, of those that answer.
    // The search finds the names where they lie, by the cache that named them or else by the symbols themselves.
    minimal_symbol_index filtered(symbols), through_cache(symbols, &cache), every(symbols);
    EXPECT_EQ(std::string_view(table + 79), "_ZN1b5steerEv");
    for (std::string_view wanted : {"ship::steer", "steer", "steer()", "ship::sail", "boat::steer(int)",
                                    "ship::steer()", "b::steer", "boat::sail"}) {
        const std::vector<const minimal_symbol*> found = answering(filtered, wanted, true);
        EXPECT_FALSE(found.empty()) << wanted;
        EXPECT_EQ(found, answering(every, wanted, false)) << wanted;
        EXPECT_EQ(found, answering(through_cache, wanted, true)) << wanted;
    }
    EXPECT_EQ(answering(filtered, "ship::steer", true).size(), 3u);
    for (std::string_view wanted : {"main", "x", "ship"}) {
        EXPECT_TRUE(answering(filtered, wanted, true).empty()) << wanted;
        EXPECT_TRUE(answering(through_cache, wanted, true).empty()) << wanted;
    }
}

// Where the bytes of the word that is looked for are common, the search tries many places at once: it must still find
// the word wherever it stands in a long block of names, at its start, across the places tried together, and at the
// block's end, and in every symbol that holds it.
TEST(minimal_symbol_index, finds_words_of_common_bytes_in_a_long_block_of_names)
{
    std::mt19937 random(73);
    const auto identifier = [&] {
        std::string text(1 + random() % 12, 'a');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 4);
        return std::to_string(text.size()) + text;
    };
    std::string table;
    std::vector<std::size_t> starts;
    for (int name = 0; name < 3000; ++name) {
        starts.push_back(table.size());
        table += "_ZN" + identifier() + identifier() + (random() % 3 ? "Ev" : "Ei");
        table += '\0';
    }
    obstack pool;
    name_cache cache(pool);
    std::vector<minimal_symbol> symbols(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
        cache.name_symbol_deferred(&symbols[i], table.c_str() + starts[i], false);

    minimal_symbol_index filtered(symbols, &cache), every(symbols);
    int found_some = 0;
    for (int lookup = 0; lookup < 300; ++lookup) {
        // The demangled name of a symbol, the first, the last or any other, or a name that may answer to none.
        const std::size_t picked = lookup == 0 ? 0 : lookup == 1 ? symbols.size() - 1 : random() % symbols.size();
        std::string wanted = *demangled_form(symbols[picked].name);
        if (lookup % 3 == 2)
            wanted = wanted.substr(0, wanted.find('(')) + "::" + identifier().substr(1);
        const std::vector<const minimal_symbol*> found = answering(filtered, wanted, true);
        found_some += !found.empty();
        EXPECT_EQ(found, answering(every, wanted, false)) << wanted;
    }
    EXPECT_GE(found_some, 200);
}

// Names that lie where a file is mapped stay in after a search of every name, for the searches that follow, unless the
// caller reads them once: then the search gives their pages back as it passes them. Either way it finds the same.
TEST(minimal_symbol_index, a_search_for_a_caller_that_reads_the_names_once_gives_their_pages_back)
{
    std::string table;
    for (int i = 0; i < 20000; ++i)
        table += "_ZN8shipyard" + std::to_string(10000 + i) + "EPKcj" + '\0';
    table += std::string("_ZN4ship5steerEv") + '\0';
    const std::string file_name = ::testing::TempDir() + "names.bin";
    std::ofstream(file_name, std::ios::binary) << table;
    const int descriptor = ::open(file_name.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::optional<ruk_mapping> mapped = ruk_mapping::map_file(descriptor, 0, table.size());
    ::close(descriptor);
    ASSERT_TRUE(mapped);
    const char* const names = reinterpret_cast<const char*>(mapped->bytes().data());

    obstack pool;
    name_cache cache(pool);
    std::vector<minimal_symbol> symbols(20001);
    for (std::size_t i = 0, at = 0; i < symbols.size(); ++i, at += std::strlen(names + at) + 1)
        cache.name_symbol_deferred(&symbols[i], names + at, false);
    const char* const middle = names + table.size() / 2;
    auto steering = [&](bool read_once) {
        minimal_symbol_index index(symbols, &cache);
        std::optional<scoped_minimal_names_read_once> once;
        if (read_once)
            once.emplace();
        std::vector<const minimal_symbol*> found;
        index.visit_by_demangled_name("ship::steer", true, false, [&](minimal_symbol* sym) {
            if (symbol_has_name(sym, "ship::steer"))
                found.push_back(sym);
            return false;
        });
        return found;
    };
    const std::vector<const minimal_symbol*> expected = {&symbols.back()};
    EXPECT_EQ(steering(false), expected);
    EXPECT_TRUE(page_is_present(middle));
    EXPECT_EQ(steering(true), expected);
    EXPECT_FALSE(page_is_present(middle));
    EXPECT_EQ(std::string_view(middle - 4, 8), table.substr(table.size() / 2 - 4, 8));
}

// The table by linkage name must keep together the names that compare equal when letter case is ignored.
TEST(minimal_symbol_index, offers_every_name_that_differs_only_in_case)
{
    const std::vector<std::string> names = {"Steer",        "steer",           "STEER",        "steer_",
                                            "Ship::Steer7", "ship::steer7",    "SHIP::STEER7", "ship::steer8",
                                            "@[\\]^`{~",   "@[\\]^`{~",      "\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9"};
    obstack pool;
    name_cache cache(pool);
    std::vector<minimal_symbol> symbols(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        cache.name_symbol_deferred(&symbols[i], names[i], true);
    minimal_symbol_index index(symbols);
    for (const std::string& wanted : names) {
        std::vector<std::size_t> offered, expected;
        index.visit_by_linkage_name(wanted, [&](minimal_symbol* sym) {
            if (equal_ignoring_case(sym->name, wanted))
                offered.push_back(static_cast<std::size_t>(sym - symbols.data()));
            return false;
        });
        for (std::size_t i = names.size(); i-- > 0;)
            if (equal_ignoring_case(names[i], wanted))
                expected.push_back(i);
        EXPECT_EQ(offered, expected) << wanted;
    }

    // Through the cache that named them, only the symbols of exactly the name are offered, highest first.
    minimal_symbol_index exact(symbols, &cache);
    for (const std::string& wanted : {names[1], names[8], std::string("steer7"), std::string("")}) {
        std::vector<std::size_t> offered, expected;
        exact.visit_by_exact_linkage_name(wanted, [&](minimal_symbol* sym) {
            offered.push_back(static_cast<std::size_t>(sym - symbols.data()));
            return false;
        });
        for (std::size_t i = names.size(); i-- > 0;)
            if (names[i] == wanted)
                expected.push_back(i);
        EXPECT_EQ(offered, expected) << wanted;
    }
}

// A function template's instance, whose demangled name begins with its return type, answers to its name without it,
// and where asked to the template's name alone: alike in a fresh index, in one that other lookups have used, and in
// one that has demangled every name.
TEST(minimal_symbol_index, finds_instances_by_their_names_without_return_types)
{
    const std::vector<std::string> names = {
        "_ZN6shapes5twiceIiEET_S1_",     "_ZN6shapes5twiceIdEET_S1_",
        "_ZN6shapes7chooserIsEEPFiiET_", "_ZN6shapes7Counter7advanceILi2EEERiv",
        "_ZN6shapes6negateEi",           "_ZNK1AIKcEclEv",
        "_Z5applyIKcLi2EEiT_",           "main",
    };
    obstack pool;
    name_cache cache(pool);
    std::vector<minimal_symbol> symbols(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        cache.name_symbol_deferred(&symbols[i], names[i], false);

    struct further_names {
        std::size_t symbol;
        const char* without_return_type;
        const char* template_name;
    };
    minimal_symbol_index index(symbols, &cache);
    for (const further_names& expected :
         std::initializer_list<further_names>{{0, "shapes::twice<int>(int)", "shapes::twice(int)"},
                                              {2, "shapes::chooser<short>(short)", "shapes::chooser(short)"},
                                              {3, "shapes::Counter::advance<2>()", "shapes::Counter::advance()"},
                                              {6, "apply<char const, 2>(char)", "apply(char)"},
                                              {4, nullptr, nullptr},
                                              {5, nullptr, nullptr},
                                              {7, nullptr, nullptr}}) {
        const minimal_symbol* sym = &symbols[expected.symbol];
        const auto text = [](const char* name) { return name ? std::string(name) : std::string("(none)"); };
        EXPECT_EQ(text(index.name_without_return_type(sym)), text(expected.without_return_type)) << sym->name;
        EXPECT_EQ(text(index.template_name(sym)), text(expected.template_name)) << sym->name;
    }

    const auto answering = [&](minimal_symbol_index& searched, std::string_view wanted, bool may_filter,
                               bool by_template_name) {
        const auto answers = [&](const char* name) { return name && search_name_answers_to(name, wanted); };
        std::vector<std::size_t> found;
        searched.visit_by_demangled_name(wanted, may_filter, by_template_name, [&](minimal_symbol* sym) {
            if (symbol_has_name(sym, wanted) || answers(searched.name_without_return_type(sym)) ||
                (by_template_name && answers(searched.template_name(sym))))
                found.push_back(static_cast<std::size_t>(sym - symbols.data()));
            return false;
        });
        return found;
    };
    struct lookup {
        std::string_view wanted;
        bool by_template_name;
        std::vector<std::size_t> found; // from the highest address down
    };
    const std::vector<lookup> lookups = {
        {"shapes::twice<int>(int)", false, {0}},
        {"shapes::twice<double>", false, {1}},
        {"int shapes::twice<int>(int)", false, {0}},
        {"shapes::twice", true, {1, 0}},
        {"shapes::twice", false, {}},
        {"shapes::twice(double)", true, {1}},
        {"shapes::chooser<short>", false, {2}},
        {"int (*shapes::chooser<short>(short))(int)", false, {2}},
        {"shapes::chooser", true, {2}},
        {"shapes::Counter::advance<2>()", false, {3}},
        {"shapes::Counter::advance", true, {3}},
        {"apply<char const,2>", false, {6}},
        {"apply", true, {6}},
        {"shapes::negate", true, {4}},
        {"A<char const>::operator()", true, {5}},
        {"A::operator()", true, {}},
    };
    minimal_symbol_index used(symbols, &cache), every(symbols, &cache);
    for (const lookup& each : lookups) {
        minimal_symbol_index fresh(symbols, &cache);
        EXPECT_EQ(answering(fresh, each.wanted, true, each.by_template_name), each.found) << each.wanted;
        EXPECT_EQ(answering(used, each.wanted, true, each.by_template_name), each.found) << each.wanted;
        EXPECT_EQ(answering(every, each.wanted, false, each.by_template_name), each.found) << each.wanted;
    }
}

} // namespace
} // namespace kiv
