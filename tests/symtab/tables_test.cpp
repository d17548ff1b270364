// The containers and builders behind the symbol tables, on input that no compiler is likely to give.
#include "ruk/file.h"
#include "ruk/section.h"
#include "support/debugger.h"
#include "symtab/builder.h"
#include "symtab/byte_cache.h"
#include "symtab/dictionary.h"
#include "symtab/macro_table.h"
#include "symtab/minimal_symbol.h"
#include "symtab/minimal_symbol_index.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/section_offsets.h"
#include "symtab/symbol_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

using transition_list = std::vector<std::pair<core_addr, void*>>;

// The callback answers 0 each time, since any other answer would end the walk early. It takes a
// map of either kind, which lets a test compare the one being built with the fixed one.
transition_list transitions_of(const addrmap* map)
{
    transition_list found;
    addrmap_foreach(map, [&](core_addr address, void* value) {
        found.emplace_back(address, value);
        return 0;
    });
    return found;
}

// A range fills only the addresses that have no value yet. The second range starts inside the
// first and so gets 0x2000 to 0x27ff alone.
TEST(address_map, earlier_ranges_win)
{
    int a, b;
    mutable_addrmap building;
    addrmap_set_empty(building, 0x1000, 0x1fff, &a);
    addrmap_set_empty(building, 0x1800, 0x27ff, &b);
    // Joins the range before it, which has the same value, so there must be no transition at
    // 0x2800.
    addrmap_set_empty(building, 0x2800, 0x2fff, &b);
    // Runs to the last address, so no transition follows to end it; an end at 0xffffffff + 1 could
    // not be written down.
    addrmap_set_empty(building, 0xffff0000, 0xffffffff, &a);
    obstack pool;
    const addrmap* map = addrmap_create_fixed(building, pool);
    const transition_list expected{{0, nullptr}, {0x1000, &a}, {0x2000, &b}, {0x3000, nullptr}, {0xffff0000, &a}};
    EXPECT_EQ(transitions_of(map), expected);
    // The fixed map starts with a transition at 0 even where nothing is mapped. The map being
    // built has none, hence the comparison from the second one on.
    EXPECT_EQ(transitions_of(&building), transition_list(expected.begin() + 1, expected.end()));

    const std::pair<core_addr, void*> found[] = {{0, nullptr}, {0xfff, nullptr},  {0x1000, &a},    {0x1fff, &a},
                                                 {0x2000, &b}, {0x3000, nullptr}, {0xffffffff, &a}};
    for (auto [address, value] : found)
        EXPECT_EQ(addrmap_find(map, address), value) << address;

    // A walk ends with the first answer that is not 0, and gives it back.
    int visited = 0;
    // The walk sees 0, 0x1000 and 0x2000. The third has the value &b, so the answer is 7 after
    // three visits.
    EXPECT_EQ(addrmap_foreach(map, [&](core_addr, void* value) { return ++visited, value == &b ? 7 : 0; }), 7);
    EXPECT_EQ(visited, 3);
}

// Every transition moves, the one at 0 included, so that nothing maps below the first; what a move would carry past
// either end of the address space is cut there rather than brought round to the other.
TEST(address_map, relocation_moves_every_transition)
{
    int a, b;
    obstack pool;
    mutable_addrmap building;
    addrmap_set_empty(building, 0x1000, 0x1fff, &a);
    addrmap_set_empty(building, 0x2000, 0x2fff, &b);
    addrmap_set_empty(building, 0xffff0000, 0xffffffff, &a);
    addrmap* map = addrmap_create_fixed(building, pool);

    // The move carries the last range up to 0xffff8000, and what would have gone past 0xffffffff
    // is cut off. The transition at 0 moves to 0x8000, and a search below it must still give null.
    addrmap_relocate(map, 0x8000);
    EXPECT_EQ(transitions_of(map), (transition_list{{0x8000, nullptr},
                                                    {0x9000, &a},
                                                    {0xa000, &b},
                                                    {0xb000, nullptr},
                                                    {0xffff8000, &a}}));
    const std::pair<core_addr, void*> moved_up[] = {{0x100, nullptr},     {0x8fff, nullptr}, {0x9000, &a},
                                                    {0xafff, &b},         {0xb000, nullptr}, {0xffff7fff, nullptr},
                                                    {0xffff8000, &a},     {0xffffffff, &a}};
    for (auto [address, value] : moved_up)
        EXPECT_EQ(addrmap_find(map, address), value) << address;

    // The unsigned negative stands for a move down by 0x10000. The transitions from 0x8000 to
    // 0xb000 would all pass 0; the last of them, a null, is what holds at 0 afterwards. The top
    // 0x10000 addresses have nothing moved into them, so a null transition appears at 0xffff0000.
    addrmap_relocate(map, -0x10000u);
    EXPECT_EQ(transitions_of(map), (transition_list{{0, nullptr}, {0xfffe8000, &a}, {0xffff0000, nullptr}}));

    mutable_addrmap low;
    addrmap_set_empty(low, 0x1000, 0x1fff, &a);
    addrmap_set_empty(low, 0x2000, 0x27ff, &b);
    map = addrmap_create_fixed(low, pool);
    // Here the move cuts a range in two: 0x1800 to 0x1fff of &a survives as 0 to 0x7ff, &b follows
    // at 0x800, and its end at 0x2800 comes to 0x1000.
    addrmap_relocate(map, -0x1800u);
    EXPECT_EQ(transitions_of(map), (transition_list{{0, &a}, {0x800, &b}, {0x1000, nullptr}}));
    EXPECT_EQ(addrmap_find(map, 0xffffffff), nullptr);

    // A move down that only the transition at 0 passes, with the top mapped, needs one transition more.
    mutable_addrmap high;
    addrmap_set_empty(high, 0x1000, 0xffffffff, &a);
    map = addrmap_create_fixed(high, pool);
    addrmap_relocate(map, -0x800u);
    EXPECT_EQ(transitions_of(map), (transition_list{{0, nullptr}, {0x800, &a}, {0xfffff800, nullptr}}));
    // The last mapped address was 0xffffffff, and 0xffffffff - 0x800 = 0xfffff7ff, just below the
    // added transition.
    EXPECT_EQ(addrmap_find(map, 0xfffff7ff), &a);
}

// Ranges in ascending order take a shorter way into the map than others, and must leave it as the longer way would.
TEST(address_map, ranges_in_any_order_map_as_each_address_alone_would)
{
    // Checks the map against an array with one slot for each address, filled by the plain rule
    // that the first value to reach an address stays. The seed is fixed, so a failing round comes
    // again on the next run.
    constexpr core_addr top = 0xffffffff;
    int values[3];
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        mutable_addrmap building;
        std::vector<void*> expected(64 + 1); // the last stands for every address from 64 up
        core_addr next = 0;
        for (int range = 0; range < 12; ++range) {
            // Three ranges in four start at or just after the end of the one before, so both ways
            // into the map are mixed within one round.
            const bool ascending = random() % 4 != 0;
            const core_addr start = ascending ? next + random() % 3 : random() % 64;
            // One range in eight runs to the top of the address space; the others cover one to six
            // addresses.
            const core_addr last = random() % 8 == 0 ? top : start + random() % 6;
            void* value = &values[random() % 3];
            // With a start of at most 58, a short range ends at 63 or below, so slot 64 can stand
            // for the rest of the address space.
            if (start > 58) // so that only a range to the top reaches 64
                continue;
            // After a range to the top, `next` is 64, and an ascending start from there is skipped
            // above. Only starts picked at random can then add anything, until one of them sets
            // `next` lower again.
            next = last == top ? 64 : last + 1;
            addrmap_set_empty(building, start, last, value);
            // A null slot means that no range has reached the address yet; the values are
            // addresses of array elements and so are never null themselves.
            for (core_addr address = start; address <= std::min<core_addr>(last, 64); ++address)
                if (!expected[address])
                    expected[address] = value;
        }
        // Neighbouring transitions must differ in value, and the first must not be null, since
        // null is what holds before it.
        for (auto position = building.transitions.begin(); position != building.transitions.end(); ++position)
            EXPECT_NE(position->second, position == building.transitions.begin() ? nullptr : std::prev(position)->second)
                << "a transition that changes nothing, at " << position->first << " in round " << round;

        obstack pool;
        const addrmap* map = addrmap_create_fixed(building, pool);
        for (core_addr address = 0; address <= 64; ++address)
            EXPECT_EQ(addrmap_find(map, address), expected[address]) << address << " in round " << round;
        // The very last address and address 64 share one slot, so this shows that a range to the
        // top really reaches it.
        EXPECT_EQ(addrmap_find(map, top), expected[64]) << "round " << round;
    }
}

// A lookup reads one bucket, so two names that the comparison may call equal must have the same
// hash, or the symbol would never be seen. A hash shared by unlike names costs only time.
TEST(dictionary, names_that_answer_to_one_another_hash_alike)
{
    // In each pair the stored name comes first and then a spelling that must reach it. "a_ _b"
    // goes with "b" because the blank does not keep the two underscores apart, and what comes
    // before a double underscore does not count.
    const std::pair<const char*, const char*> pairs[] = {
        {"a__b(int)", "a__b"},
        {"f<int, char>", "f<int,char>"},
        {"getX (void)", "getX"},
        {"_start(int)", "_start"},
        {"Name", "name"},
        {"_ada_pck__t", "t"},
        {"pck__tTKB", "t"},
        {"pck__t__2", "pck__t"},
        {"m<int, std::less<int> > const", "m<int,std::less<int>>const"},
        {" g \t<  a,\nb >", "g<a,b>"},
        {"std::__cxx11::list<int>", "cxx11::list<int>"},
        {"a_ _b", "b"},
        {"a.b", "a"},
        {"f$x", "f"},
        {"pX", "p"},
        // A C++ name hashes alike with or without the tags of its ABI and the keywords that start its types.
        {"app::spelt[abi:cxx11](app::Word)", "app::spelt"},
        {"A[abi:x][abi:y]::f", "A::f"},
        {"f<union U, struct S<enum E> >", "f<U,S<E>>"},
        {"f< class  C>", "f<C>"}};
    for (auto [stored, wanted] : pairs)
        EXPECT_EQ(dict_hash(stored), dict_hash(wanted)) << stored;
    // One underscore does not start the hash again, as two would.
    EXPECT_NE(dict_hash("a_b"), dict_hash("b"));
    // "union" is dropped only as a whole word. If it were dropped from "unions" too, what is left
    // would be "f<s>".
    EXPECT_NE(dict_hash("f<unions>"), dict_hash("f<s>"));
}

// Holds both hashes to a plain loop that takes one byte at a time, so that a faster way of reading
// the name cannot change its result.
TEST(minimal_symbol_index, names_hash_as_they_would_one_byte_at_a_time)
{
    // The second form leaves out blanks and stops at the first "(". Where there is none, find
    // gives npos and substr takes the whole name.
    auto one_at_a_time = [](std::string_view name, bool skip_space) {
        unsigned hash = 0;
        for (char c : name.substr(0, skip_space ? name.find('(') : name.npos))
            if (!skip_space || !is_space(c))
                hash = name_hash_next(hash, c);
        return hash;
    };
    // The lengths run from nothing to several words, since an error in reading more than one byte
    // at a time would show at the ends. There are bytes above 0x7f, which a signed char makes
    // negative, and "(anonymous namespace)::x", of which the second hash reads nothing at all.
    for (std::string_view name :
         {"", "a", "Ab", "abc", "abcd", "ABCDE", "_ZN7testing8UnitTest3RunEv", "\xff\x80 \t",
          "std::vector<int, std::allocator<int> >::push_back(int const&)", "f (int)", "operator new[](unsigned int)",
          "a b c d e f g h", "x\ny\rz\vw\fv\tu!", "(anonymous namespace)::x"}) {
        EXPECT_EQ(msymbol_name_hash(name), one_at_a_time(name, false)) << name;
        EXPECT_EQ(msymbol_name_hash_nospace(name), one_at_a_time(name, true)) << name;
    }
    EXPECT_EQ(msymbol_name_hash_nospace("f (int)"), msymbol_name_hash("f"));
}

TEST(macro_table, a_definition_reaches_from_its_line_through_includes_to_its_end)
{
    bcache texts;
    macro_set table(texts);
    macro_file_node* main = macro_set_main(&table, "a.c");
    macro_file_node* first = macro_add_include(main, 6, "dir/b.h");
    macro_file_node* second = macro_add_include(main, 6, "dirc.h");
    macro_file_node* nested = macro_add_include(first, 1, "c.h");
    EXPECT_EQ(second->included_at_line, 7);
    // A name matches at the end of a path, but only after a slash. "c.h" must therefore give the
    // nested file and not dirc.h, which ends in the same characters and lies nearer to the root.
    EXPECT_EQ(macro_find_file(main, "b.h"), first);
    EXPECT_EQ(macro_find_file(main, "c.h"), nested);

    macro_add_object_def({nested, 100}, "M", "1");
    // A second definition at the very same place does not replace the first, so "1" is what is
    // found below.
    macro_add_object_def({nested, 100}, "M", "2");
    macro_remove_def({main, 8}, "M");
    const std::pair<macro_position, const char*> expected[] = {
        {{main, 6}, ""},   {{nested, 99}, ""}, {{nested, 100}, "1"}, {{first, 1}, ""},
        {{first, 2}, "1"}, {{second, 1}, "1"}, {{main, 7}, "1"},     {{main, 8}, ""}};
    // A place where M is not defined gives a default macro_def, whose replacement compares equal
    // to the empty string in the table.
    for (auto [where, replacement] : expected)
        EXPECT_STREQ(macro_find_def(where, "M").value_or(macro_def{}).replacement, replacement)
            << where.file->filename << ':' << where.line;
}

// Gives each test a fresh objfile around an object made in memory, so that symbols, lines and
// sections can be put in by hand without a compiler's output.
class tables : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        // An unlinked object of two sections.
        ruk_file_ptr object = ruk_create("made.o", symfile_ruk_open(KIV_TEST_PROGRAMS "/places.clang-O0").get());
        // The sections belong to the object and are pointed to from here, so they have to be made
        // while `object` still holds it. Its ownership goes to the objfile at the end of this
        // function.
        text = ruk_make_section_with_flags(object.get(), ".text", ruk_section::ALLOC | ruk_section::CODE);
        data = ruk_make_section_with_flags(object.get(), ".data", ruk_section::ALLOC);
        // The sizes count in the layout test: .text is too large to fit below 0x800, and .data has
        // an alignment of 2 to the power 3, which is 8 bytes.
        text->size = 0x1004;
        data->size = 0x10;
        data->alignment_power = 3;
        file = allocate_objfile(kiv_ruk_ref(std::move(object)), objfile_reordered);
    }

    // The symbol is made on the objfile's obstack, so it lasts as long as the objfile and is not
    // freed by itself.
    symbol* new_symbol(std::string_view name)
    {
        symbol* made = file->objfile_obstack.make<symbol>();
        made->language = language_number::c;
        symbol_set_names(made, name, true, file);
        return made;
    }

    // Both point into the object that `file` holds, and are good no longer than it is.
    ruk_section *text = nullptr, *data = nullptr;
    objfile* file = nullptr;
};

// Runs the same checks on the hashed and the linear kind, which must behave alike to a caller.
TEST_F(tables, expandable_dictionaries_keep_every_symbol_as_they_grow)
{
    for (auto create : {dict_create_hashed_expandable, dict_create_linear_expandable}) {
        dictionary* dict = create(file->objfile_obstack);
        std::vector<symbol*> added;
        for (int i = 0; i < 300; ++i)
            dict_add_symbol(dict, added.emplace_back(new_symbol("s" + std::to_string(i))));

        dict_iterator position;
        // Answers 0 for equal names, as strcmp does, so a function that returns true for a match
        // would turn the search round.
        auto compare = [](std::string_view a, std::string_view b) { return a.compare(b); };
        // The names differ from one another, so the first match must be the very symbol that was
        // added, however often the table has been made again since.
        for (symbol* sym : added)
            EXPECT_EQ(dict_iter_match_first(dict, sym->name, compare, position), sym);
        // The searches above would not notice a symbol that growth had put in twice; the count
        // does.
        int count = 0;
        for (symbol* sym = dict_iterator_first(dict, position); sym; sym = dict_iterator_next(position))
            ++count;
        EXPECT_EQ(count, 300);
    }
}

// Compares pointers and not text: a name asked for again must give the same stored copy, also
// after the cache has grown around it.
TEST_F(tables, the_name_cache_keeps_each_name_and_its_demangling_once_as_it_grows)
{
    // Makes the mangled name of a function without parameters. For 12 the function is "f12", three
    // characters long, so the result is "_Z3f12v", which demangles to "f12()".
    auto name_of = [](int i) {
        std::string function = "f" + std::to_string(i);
        return "_Z" + std::to_string(function.size()) + function + "v";
    };
    auto named = [&](int i) {
        symbol* sym = file->objfile_obstack.make<symbol>();
        sym->language = language_number::cplus;
        symbol_set_names(sym, name_of(i), true, file);
        return sym;
    };
    std::vector<const symbol*> first;
    for (int i = 0; i < 2000; ++i)
        first.push_back(named(i));
    // Starts only when the 2000 names are all in, so the early ones have been through whatever
    // growth the later ones caused.
    for (int i = 0; i < 2000; ++i) {
        const symbol* again = named(i);
        EXPECT_EQ(again->name, first[i]->name) << i;
        EXPECT_EQ(again->demangled, first[i]->demangled) << i;
        EXPECT_STREQ(again->demangled, ("f" + std::to_string(i) + "()").c_str()) << i;
    }
}

// The same name at two addresses is two symbols, and each must have its demangled form, not just
// the first. The record at 0x20 that comes twice is merged into one, hence 2 and not 3.
TEST_F(tables, every_minimal_symbol_of_a_mangled_name_is_demangled)
{
    minimal_symbol_collection collection(file);
    for (core_addr address : {0x10, 0x20, 0x20})
        collection.record_minimal_symbol_full("_ZL1fi", true, address, minsym_file_text, 0, text);
    collection.install_minimal_symbols();
    ASSERT_EQ(file->msymbols.size(), 2u);
    for (const minimal_symbol& sym : file->msymbols)
        EXPECT_STREQ(symbol_display_name(&sym), "f(int)");
}

// A name that is not mangled is copied, since the debugging information names the same function with it and its
// partial symbol shares the copy; a mangled one stays where the reader found it. A search of every name still finds
// each symbol, whichever of the two runs of names it lies in.
TEST_F(tables, minimal_symbols_copy_only_their_names_that_are_not_mangled)
{
    std::string table; // as a file's string table holds the names, one after another
    for (int i = 0; i < 40; ++i) {
        const std::string own = "f" + std::to_string(i);
        // One name in three is plain, such as "plain_f1"; the others are mangled, such as
        // "_ZL2f0i" for f0(int). That makes 13 plain names and 27 mangled ones.
        table.append(i % 3 == 1 ? "plain_" + own : "_ZL" + std::to_string(own.size()) + own + "i").push_back('\0');
    }
    minimal_symbol_collection collection(file);
    core_addr address = 0x10;
    // Steps from one string to the next over its zero. The table must not change from here on,
    // since the mangled symbols go on pointing into it.
    for (const char* name = table.data(); name != table.data() + table.size(); name += std::strlen(name) + 1)
        collection.record_minimal_symbol_full(name, false, address += 4, minsym_file_text, 0, text);
    collection.install_minimal_symbols();
    ASSERT_EQ(file->msymbols.size(), 40u);

    minimal_symbol_index index(file->msymbols, file->demangled_names.get());
    // std::less orders any two pointers, while a bare < between pointers into different objects
    // has no defined result, and the copied names lie outside the table.
    const auto in_table = [&, before = std::less<const char*>()](const char* name) {
        return !before(name, table.data()) && before(name, table.data() + table.size());
    };
    for (minimal_symbol& sym : file->msymbols) {
        const bool mangled = std::string_view(sym.name).starts_with("_Z");
        EXPECT_EQ(in_table(sym.name), mangled) << sym.name;
        if (!mangled)
            continue;
        // The callback answers false so that the visit goes on to the end. A count of 1 then shows
        // that the symbol was neither missed nor offered twice.
        int found = 0;
        index.visit_by_demangled_name(symbol_display_name(&sym), true, false, [&](minimal_symbol* candidate) {
            found += candidate == &sym;
            return false;
        });
        EXPECT_EQ(found, 1) << symbol_display_name(&sym);
    }
}

// The further names of an instance are worked out once, whether few symbols have been asked of so far or many.
TEST_F(tables, an_instance_keeps_its_further_names_however_many_are_asked_of)
{
    // The first loop asks about each symbol once and keeps the pointers; the second asks again
    // when all have been worked out. The answer must then be the same pointer, not just the same
    // text.
    minimal_symbol_collection collection(file);
    constexpr int count = 64;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        // For f7 this is "_Z2f7IiEvT_". A template instance is needed because its demangled name
        // has a return type and template arguments that can be left out.
        const std::string mangled = "_Z" + std::to_string(name.size()) + name + "IiEvT_"; // void fN<int>(int)
        collection.record_minimal_symbol_full(mangled, true, 0x10 + 4 * i, minsym_file_text, 0, text);
    }
    collection.install_minimal_symbols();
    ASSERT_EQ(file->msymbols.size(), std::size_t{count});
    minimal_symbol_index index(file->msymbols);
    std::vector<const char*> first;
    for (const minimal_symbol& sym : file->msymbols)
        first.push_back(index.template_name(&sym));
    for (std::size_t i = 0; i < file->msymbols.size(); ++i) {
        const minimal_symbol& sym = file->msymbols[i];
        const std::string name(std::string_view(symbol_display_name(&sym)).substr(5)); // after "void "
        EXPECT_STREQ(index.name_without_return_type(&sym), name.c_str());
        ASSERT_NE(first[i], nullptr);
        // The template's name is the function without its arguments in angle brackets:
        // "f7<int>(int)" gives "f7(int)". This compares text, while the last check of the loop
        // compares addresses.
        EXPECT_EQ(first[i], name.substr(0, name.find('<')) + "(int)");
        EXPECT_EQ(index.template_name(&sym), first[i]) << name;
    }
}

// The table is sorted by address sixteen bits at a time; what that gives must be what a stable sort by address and
// name gives, equal records keeping the order they came in.
TEST_F(tables, minimal_symbols_sort_by_address_then_name_keeping_the_order_of_equals)
{
    const char* const names[] = {"b", "a", "ab"};
    // By strcmp the order is "a", "ab", "b", so one name is the start of another and neither the
    // order here nor the length alone gives the right result.
    std::vector<minimal_symbol> made(3000);
    // A small generator of its own gives the same records on every run and platform; the
    // multiplication wraps, as unsigned arithmetic is defined to.
    std::uint32_t state = 1;
    for (std::uint32_t i = 0; i < made.size(); ++i) {
        state = state * 1103515245 + 12345;
        made[i].name = names[(state >> 16) % 3];
        // Five values for the upper sixteen bits and four for the lower, so both halves decide the
        // order. With three names that makes at most 60 different keys for 3000 records, and so a
        // great many equals.
        made[i].address = (state >> 20) % 5 * 0x10000 + (state >> 10) % 4 * 4;
        // The size holds the record's first position and takes no part in the comparison, so it
        // shows below whether equal records kept their order.
        made[i].size = i;
    }
    std::vector<minimal_symbol> expected = made;
    std::ranges::stable_sort(expected, [](const minimal_symbol& a, const minimal_symbol& b) {
        return a.address != b.address ? a.address < b.address : std::strcmp(a.name, b.name) < 0;
    });
    file->msymbols = made;
    msymbols_sort(file);
    ASSERT_EQ(file->msymbols.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(file->msymbols[i].size, expected[i].size) << i;
        EXPECT_EQ(file->msymbols[i].address, expected[i].address) << i;
    }
    file->msymbols = {};
}

// The rows overlap on purpose: symbols without a size inside one that has it, a stub and its plt
// symbol at one address, markers at the start of a function. A lookup by address has to pick the
// one that best covers it.
TEST_F(tables, minimal_symbols_are_chosen_by_size_and_kind)
{
    const struct {
        const char* name;
        core_addr address, size;
        minimal_symbol_kind kind;
    } rows[] = {{"sized", 0x100, 0x40, minsym_text},
                {"label", 0x110, 0, minsym_file_text},
                {"constant", 0x120, 4, minsym_abs},
                {"stub", 0x200, 8, minsym_solib_trampoline},
                {"stub@plt", 0x200, 8, minsym_text},
                {"sized", 0x300, 8, minsym_file_text},
                {"tovak_compiled.", 0x400, 8, minsym_file_text},
                {"function", 0x500, 0x18, minsym_text},
                {"marker_end", 0x500, 0, minsym_file_text},
                {"marker_start", 0x500, 0, minsym_file_text},
                {"inner", 0x508, 0, minsym_file_text}};
    minimal_symbol_collection collection(file);
    // Recording may give null, in which case there is no symbol to set a size on.
    for (const auto& row : rows)
        if (minimal_symbol* made =
                collection.record_minimal_symbol_full(row.name, true, row.address, row.kind, 0, text))
            made->size = row.size;
    collection.install_minimal_symbols();

    // At 0x124 "sized" still covers the address, so the absolute "constant" and the sizeless
    // "label" do not count; at 0x140 it has ended and "label" is what remains. At 0x208 "stub@plt"
    // has just ended and nothing is found. At 0x50c "function" wins over the nearer "inner", which
    // is found only from 0x518, where "function" ends.
    const std::pair<core_addr, const char*> expected[] = {{0xff, ""},          {0x124, "sized"},    {0x140, "label"},
                                                          {0x204, "stub@plt"}, {0x208, ""},         {0x400, ""},
                                                          {0x500, "function"}, {0x50c, "function"}, {0x518, "inner"}};
    for (auto [pc, name] : expected) {
        const minimal_symbol* found = lookup_minimal_symbol_by_pc(pc);
        EXPECT_STREQ(found ? found->name : "", name) << pc;
    }
    // The lookup above passes over the trampoline at this address in favour of "stub@plt"; this
    // one looks for the trampoline alone.
    EXPECT_STREQ(lookup_solib_trampoline_symbol_by_pc(0x204)->name, "stub");
    // Two symbols have this name, and the one of kind minsym_text at 0x100 answers, not the
    // minsym_file_text one at 0x300.
    EXPECT_EQ(lookup_minimal_symbol("sized")->address, 0x100u);
    EXPECT_EQ(lookup_minimal_symbol("label", "other.c"), nullptr);
}

// Gives the builder lines out of order, an inner block that runs past its function, and the main
// file under a second path, then looks at what end_symtab makes of them.
TEST_F(tables, the_builder_repairs_blocks_and_finds_the_main_file_under_another_name)
{
    symtab_builder builder(file);
    builder.start_symtab("main.c", "/build", 0x100);
    subfile* alias = builder.start_subfile("../src/main.c", "/build");
    for (auto [line, pc] : {std::pair{7, 0x140u}, {0, 0x180u}, {65535, 0x100u}, {9, 0x120u}, {0, 0x120u}})
        builder.record_line(alias, line, pc);
    builder.start_subfile("inline.cc", "/build");

    // The scope is opened before the inner block is finished and closed before the function's own.
    // The context that comes back tells finish_block which blocks are older than the function, so
    // that the newer ones become its children.
    builder.push_context(0, 0x100);
    block* inner = builder.finish_block(nullptr, builder.local_symbols, 0, 0x110, 0x500);
    scope_context outer = builder.pop_context();
    block* body = builder.finish_block(new_symbol("f"), builder.local_symbols, outer.old_blocks, 0x100, 0x180);
    const symtab* primary = builder.end_symtab(0x180, 0);

    // The lines were recorded under "../src/main.c", yet they must end up in the table of the main
    // file, which keeps the name that it was started with.
    EXPECT_STREQ(primary->filename, "main.c");
    // A main.c alone would be C; the .cc file in the same unit makes it C++.
    EXPECT_EQ(primary->language, language_number::cplus);
    std::vector<int> lines;
    for (const linetable_entry& entry : primary->linetable)
        lines.push_back(entry.line);
    // Line 65535 is left out, and the end of a sequence takes the line that had no code before it.
    EXPECT_EQ(lines, (std::vector{0, 7, 0}));
    // The inner block asked for an end at 0x500 and is cut to the end of the function around it.
    EXPECT_EQ(inner->end, 0x180u);
    // 0x10c lies before the inner block starts, so the function's block answers. The end of a
    // block is not part of it, and so 0x180 finds nothing.
    EXPECT_EQ(find_block_in_blockvector(primary->blockvector, 0x10c), body);
    EXPECT_EQ(find_block_in_blockvector(primary->blockvector, 0x17c), inner);
    EXPECT_EQ(find_block_in_blockvector(primary->blockvector, 0x180), nullptr);
}

// A pending list is searched by whole linkage names, the symbol added last first; aliases never join it.
TEST_F(tables, a_pending_symbol_is_found_by_its_whole_name_the_latest_first)
{
    pending_list list;
    symbol* first = new_symbol("counter");
    symbol* later = new_symbol("counter");
    // The list gets four of these five, as "#counter" is an alias. The two named "counter" have
    // others before and between them, so the search cannot succeed by position alone.
    for (symbol* each : {new_symbol("c"), first, new_symbol("counters"), later, new_symbol("#counter")})
        add_symbol_to_list(each, list);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(find_symbol_in_list(list, "counter"), later);
    // The view covers only the first seven characters of a longer text and has no zero after them,
    // so the comparison must go by length.
    const std::string_view longer = "counter_total";
    EXPECT_EQ(find_symbol_in_list(list, longer.substr(0, 7)), later);
    for (std::string_view missing : {"count", "counter_", "Counter", "#counter", ""})
        EXPECT_EQ(find_symbol_in_list(list, missing), nullptr) << missing;
    EXPECT_STREQ(find_symbol_in_list(list, "c")->name, "c");
    // Takes off the latest "counter", which brings the earlier one of that name back into view.
    list.pop_back();
    EXPECT_EQ(find_symbol_in_list(list, "counter"), first);
    EXPECT_EQ(find_symbol_in_list({}, "counter"), nullptr);
}

// Sequences of rows, each in order, lie anywhere and share addresses; the table is what sorting every row stably gives.
TEST_F(tables, the_builder_orders_lines_as_a_stable_sort_of_every_row)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        symtab_builder builder(file);
        builder.start_symtab("main.c", "/build", 0x100);
        std::vector<linetable_entry> expected;
        for (int sequence = 0; sequence < 40; ++sequence) {
            // The start is a multiple of 4 from 0x100 to 0x1fc, so forty sequences are bound to
            // overlap and meet at many addresses.
            core_addr pc = 0x100 + random() % 64 * 4;
            for (unsigned row = 0, rows = random() % 6; row <= rows; ++row, pc += random() % 3 * 4) {
                const int line = row == rows ? 0 : static_cast<int>(1 + random() % 50);
                builder.record_line(builder.current_subfile, line, pc);
                // An end takes away the rows just before it at the same address, since they cover
                // nothing. This can reach back into the sequence recorded before, and the model
                // must do so as the builder does.
                while (line == 0 && !expected.empty() && expected.back().pc == pc)
                    expected.pop_back();
                expected.push_back({.line = line, .pc = pc});
            }
        }
        // false sorts before true, so at one address the end of a sequence comes before the lines
        // that start there. The other way round, the end would cut off the sequence that follows.
        // Rows equal in both keep the order in which they were recorded.
        std::ranges::stable_sort(expected, {}, [](const linetable_entry& entry) {
            return std::pair(entry.pc, entry.line != 0);
        });
        const symtab* primary = builder.end_symtab(0x400, 0);
        ASSERT_NE(primary, nullptr);
        std::vector<std::pair<int, core_addr>> made, wanted;
        for (const linetable_entry& entry : primary->linetable)
            made.emplace_back(entry.line, entry.pc);
        for (const linetable_entry& entry : expected)
            wanted.emplace_back(entry.line, entry.pc);
        EXPECT_EQ(made, wanted) << "round " << round;
    }
}

// The inner scope destroys the builder without a call of end_symtab. The symtab that was already
// allocated for its subfile must then be taken off the objfile's list again.
TEST_F(tables, an_abandoned_unit_leaves_no_symtab)
{
    {
        symtab_builder builder(file);
        builder.start_symtab("main.c", "", 0);
        builder.current_subfile->symtab = allocate_symtab("main.c", file);
    }
    EXPECT_EQ(file->symtabs, nullptr);
}

// The caller gives an address for .data alone and .text has to find room. Its 0x1004 bytes do not
// fit below 0x800, so it goes after .data, at 0x800 + 0x10 = 0x810. The addresses are set in the
// sections themselves, and so the offsets stay 0.
TEST_F(tables, sections_of_an_unlinked_object_are_laid_out_around_those_given)
{
    section_addr_info addresses{{.addr = 0x800, .name = ".data"}};
    addr_info_make_relative(addresses, file->oruk.get());
    default_symfile_offsets(file, addresses);
    EXPECT_EQ(data->vma, 0x800u);
    EXPECT_EQ(text->vma, 0x810u);
    EXPECT_EQ(file->section_offsets, (std::vector<core_addr>{0, 0}));
}

// Checks that growth keeps stored strings where they are, since callers hold pointers to them, and
// that the statistics add up.
TEST_F(tables, the_byte_cache_keeps_each_string_once_as_it_grows)
{
    bcache cache;
    auto bytes_of = [](std::string_view text) {
        return std::span(reinterpret_cast<const byte*>(text.data()), text.size());
    };
    auto intern = [&](std::string_view text) {
        // Compares as many bytes as the text has, so it needs a stored string of at least that
        // length.
        auto equals = [&](const void* stored) { return std::memcmp(stored, text.data(), text.size()) == 0; };
        return cache.intern_full(bytes_of(text), hash_continue(bytes_of(text)), equals);
    };
    auto name = [](int i) { return "name" + std::to_string(i); };

    // Five strings for each of the first 1021 buckets fill it; the next request grows the table first.
    std::vector<const void*> stored;
    for (int i = 0; i < 5105; ++i) {
        bcache::result first = intern(name(i));
        ASSERT_TRUE(first.added) << i;
        stored.push_back(first.stored);
    }
    cache.print_statistics("names");
    EXPECT_NE(printed().find("    Hash table size:           1021\n"), std::string::npos);
    // The first of these requests makes the table grow, and the strings must still be found at
    // their old addresses afterwards.
    for (int i = 0; i < 5105; ++i) {
        bcache::result again = intern(name(i));
        EXPECT_FALSE(again.added) << i;
        EXPECT_EQ(again.stored, stored[i]) << i;
    }
    // With and without its terminating zero, a name is two strings.
    EXPECT_NE(cache.intern_string("name7"), stored[7]);
    EXPECT_EQ(cache.intern_string("name7"), cache.intern_string("name7"));

    cache.print_statistics("names");
    std::string statistics = printed();
    // The requests are 5105 + 5105 + 3 = 10213, and the one new string after the first 5105 makes
    // 5106. Growing from nothing to 1021 and then to 2053 makes two expansions. The second hashes
    // the 5105 stored strings again, and 10213 + 5105 = 15318. The longest entry is "name5104", at
    // 8 bytes.
    for (const char* line : {"    Total object count:  10213\n", "    Unique object count: 5106\n",
                             "    Hash table size:           2053\n", "    Hash table expands:        2\n",
                             "    Hash table hashes:         15318\n", "    Max entry size:     8\n"})
        EXPECT_NE(statistics.find(line), statistics.npos) << line;

    // Before any growth too.
    bcache small;
    const char* once = small.intern_string("once");
    EXPECT_EQ(small.intern_string("once"), once);

    // With nothing stored, the averages and percentages would divide by zero, and so they are
    // printed as not applicable.
    bcache empty;
    EXPECT_EQ(empty.memory_used(), 0u);
    empty.print_statistics("nothing");
    statistics = printed();
    std::size_t not_applicable = 0;
    for (std::size_t at = 0; (at = statistics.find("(not applicable)\n", at)) != statistics.npos; ++at)
        ++not_applicable;
    EXPECT_EQ(not_applicable, 7u);
    EXPECT_NE(statistics.find("    Hash table size:             0\n"), statistics.npos);
}

// What the index of partial symbols by name finds must be what a walk over every unit's lists finds.
TEST_F(tables, partial_symbols_are_found_by_name_as_a_walk_over_every_unit_finds_them)
{
    struct named {
        const char* name;
        bool global;
        symbol_domain domain;
        address_class aclass;
    };
    // A unit's symbols are one run in lists that the whole file shares: start_psymtab notes where
    // the run starts, and the counts are what has been added since. Units must therefore be filled
    // one after another, never in turns.
    auto add_unit = [&](std::string_view filename, std::initializer_list<named> symbols) {
        partial_symtab* pst = start_psymtab(file, filename, 0);
        for (const named& sym : symbols)
            add_psymbol_to_list(sym.name, true, sym.domain, sym.aclass,
                                sym.global ? file->global_psymbols : file->static_psymbols, 0, 0,
                                language_number::cplus, file);
        pst->global_count = file->global_psymbols.size() - pst->globals_start;
        pst->static_count = file->static_psymbols.size() - pst->statics_start;
        sort_psymtab_global_symbols(pst);
    };
    add_unit("a.cc", {{"ns", true, VAR_DOMAIN, LOC_TYPEDEF},
                      {"f(int)", true, VAR_DOMAIN, LOC_BLOCK},
                      {"(anonymous namespace)::g", true, VAR_DOMAIN, LOC_BLOCK},
                      {"Outer<void (int)>::h", true, VAR_DOMAIN, LOC_BLOCK},
                      {"Foo", false, STRUCT_DOMAIN, LOC_TYPEDEF},
                      {"foo", true, VAR_DOMAIN, LOC_STATIC}});
    add_unit("b.cc", {{"std::vector<int, std::allocator<int> >::size", true, VAR_DOMAIN, LOC_BLOCK},
                      {"Foo", false, STRUCT_DOMAIN, LOC_TYPEDEF},
                      {"ns", false, VAR_DOMAIN, LOC_TYPEDEF},
                      {"a_rather_long_name_of_a_function", true, VAR_DOMAIN, LOC_BLOCK}});
    // Names with the words that a C++ name may leave out: at its start, at the end of what comes before a "(", at its
    // end, and far from all of those.
    add_unit("d.cc", {{"k(struct S)", true, VAR_DOMAIN, LOC_BLOCK},
                      {"kk(union U, int)", false, VAR_DOMAIN, LOC_BLOCK},
                      {"kv(struct S)::a_rather_long_member", true, VAR_DOMAIN, LOC_BLOCK},
                      {"some::rather_long_scope::fn(int, union Word)", true, VAR_DOMAIN, LOC_BLOCK},
                      {"some::rather_long_scope::far(union Word, int, int, int, int, char)", true, VAR_DOMAIN,
                       LOC_BLOCK},
                      {"outer::wrapped(class Cls)::inner(int)", false, VAR_DOMAIN, LOC_BLOCK},
                      {"outer::wrapped(enum    E)", true, VAR_DOMAIN, LOC_BLOCK},
                      {"some::tagged[abi:cxx11](int)", true, VAR_DOMAIN, LOC_BLOCK},
                      {"some::long_template<struct Sx, int>::tagged_member[abi:cxx11]", true, VAR_DOMAIN,
                       LOC_BLOCK}});

    // The plain search that the index is held to. It gives at most one match for a unit, the first
    // in list order, with the units in the objfile's order.
    auto walk = [&](std::string_view name, partial_symbol_lists lists, symbol_domain domain) {
        std::vector<partial_symbol_match> found;
        for (partial_symtab* pst : file->all_psymtabs())
            for (const bool global : {true, false}) {
                // Passes over the globals when only statics are asked for, and the other way
                // round; `both` passes over neither.
                if (lists == (global ? partial_symbol_lists::statics : partial_symbol_lists::globals))
                    continue;
                auto answers = [&](const partial_symbol* sym) {
                    return symbol_matches_domain(sym->language, sym->domain, domain) && symbol_has_name(sym, name);
                };
                std::span<partial_symbol*> list = global ? pst->globals() : pst->statics();
                if (auto first = std::ranges::find_if(list, answers); first != list.end()) {
                    found.push_back({pst, *first});
                    // A match among the globals settles the unit, so its statics are not looked
                    // at.
                    break;
                }
            }
        return found;
    };
    // Spellings that must be found stand beside near misses, such as a long name short of its last
    // letter, a bare scope and the empty string. For those the index must find no more than the
    // walk does.
    const char* const names[] = {"ns",
                                 "f",
                                 "f(int)",
                                 "f (int)",
                                 "F",
                                 "foo",
                                 "FOO",
                                 "(anonymous namespace)::g",
                                 "(anonymous namespace)",
                                 "",
                                 "Outer<void",
                                 "Outer<void(int)>::h",
                                 "Outer",
                                 "std::vector<int,std::allocator<int>>::size",
                                 "std :: vector < int, std::allocator<int> > :: size",
                                 "std::vector<int, std::allocator<int> >",
                                 "a_rather_long_name_of_a_function",
                                 "A_RATHER_LONG_NAME_OF_A_FUNCTION",
                                 "a_rather_long_name_of_a_functio",
                                 "k(S)",
                                 "k(struct S)",
                                 "k",
                                 "kk(U,int)",
                                 "kk(union U, int)",
                                 "kv(S)::a_rather_long_member",
                                 "kv(struct S)::a_rather_long_member",
                                 "some::rather_long_scope::fn(int, Word)",
                                 "some::rather_long_scope::fn(int, union Word)",
                                 "some::rather_long_scope::fn",
                                 "some::rather_long_scope::far(Word, int, int, int, int, char)",
                                 "some::rather_long_scope::far(union Word, int, int, int, int, char)",
                                 "some::rather_long_scope::far",
                                 "outer::wrapped(Cls)::inner",
                                 "outer::wrapped(class Cls)::inner(int)",
                                 "outer::wrapped(E)",
                                 "outer::wrapped",
                                 "some::tagged",
                                 "some::tagged(int)",
                                 "some::tagged[abi:cxx11]",
                                 "some::long_template<Sx, int>::tagged_member",
                                 "some::long_template<struct Sx,int>::tagged_member[abi:cxx11]",
                                 "nowhere"};
    // A failed ASSERT leaves only this lambda, not the test, but it does keep the loop below it
    // from reading past the shorter list.
    auto compare_all = [&] {
        for (const char* name : names)
            for (auto lists :
                 {partial_symbol_lists::globals, partial_symbol_lists::statics, partial_symbol_lists::both})
                for (symbol_domain domain : {VAR_DOMAIN, STRUCT_DOMAIN}) {
                    const std::vector<partial_symbol_match> found = find_partial_symbols(file, name, lists, domain);
                    const std::vector<partial_symbol_match> expected = walk(name, lists, domain);
                    ASSERT_EQ(found.size(), expected.size()) << '"' << name << '"';
                    for (std::size_t i = 0; i < found.size(); ++i) {
                        EXPECT_EQ(found[i].pst, expected[i].pst) << '"' << name << '"';
                        EXPECT_EQ(found[i].sym, expected[i].sym) << '"' << name << '"';
                    }
                }
    };
    compare_all();
    EXPECT_EQ(find_partial_symbols(file, "f", partial_symbol_lists::globals, VAR_DOMAIN).size(), 1u);
    // One for each of the two units that have a static Foo; the matches are not merged by name.
    EXPECT_EQ(find_partial_symbols(file, "Foo", partial_symbol_lists::statics, STRUCT_DOMAIN).size(), 2u);

    command("set case-sensitive off");
    // The same spellings again, now with letter case folded, so that "F" and
    // "A_RATHER_LONG_NAME_OF_A_FUNCTION" have something to find.
    compare_all();
    // One match for a.cc and one for b.cc. In b.cc the only candidate is the class Foo, so a C++
    // class name answers in VAR_DOMAIN too.
    EXPECT_EQ(find_partial_symbols(file, "FOO", partial_symbol_lists::both, VAR_DOMAIN).size(), 2u);
    // Later searches would otherwise go on folding case, as the setting belongs to the debugger
    // and not to this file.
    command("set case-sensitive auto");

    // A unit made after a search is found by the next; so is the order of a unit's globals, once they are sorted.
    add_unit("c.cc", {{"late", true, VAR_DOMAIN, LOC_STATIC}, {"LATE", true, VAR_DOMAIN, LOC_BLOCK}});
    command("set case-sensitive off");
    // With case folded, "late" and "LATE" both answer to one spelling, and which is found depends
    // on the order of the unit's globals. The index has to follow that order as it is after this
    // call.
    for (partial_symtab* pst : file->all_psymtabs())
        pst->sorted_globals();
    compare_all();
    const std::vector<partial_symbol_match> late =
        find_partial_symbols(file, "late", partial_symbol_lists::globals, VAR_DOMAIN);
    // Two symbols answer, but they are in one unit, so there is one match; the next check is that
    // it is the same symbol that the walk meets first.
    ASSERT_EQ(late.size(), 1u);
    EXPECT_STREQ(late[0].sym->name, walk("late", partial_symbol_lists::globals, VAR_DOMAIN)[0].sym->name);
}

} // namespace
} // namespace kiv
