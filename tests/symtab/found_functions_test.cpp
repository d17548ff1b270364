// The positions that rbreak gives a function from what its search found are those that decoding the function's
// location FILE:'NAME' gives, and the index gives them without decoding for the names that it can answer for.
#include "lang/language.h"
#include "support/debugger.h"
#include "symtab/found_functions.h"
#include "symtab/symbol.h"
#include "symtab/symbol_search.h"
#include "symtab/symtab.h"
#include "utility/text.h"

#include <algorithm>
#include <ostream>
#include <set>

namespace kiv {
namespace {

struct decoded_position {
    std::string group;
    core_addr pc;
    int line;
    const symtab* table;
    auto operator<=>(const decoded_position&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const decoded_position& position)
    {
        return out << "[" << position.group << "] " << std::hex << position.pc << std::dec << " line " << position.line
                   << " in " << (position.table ? position.table->filename : "no file");
    }
};

std::vector<decoded_position> positions_of(const linespec_result& decoded)
{
    std::vector<decoded_position> positions;
    for (const linespec_sals& group : decoded.sal_groups)
        for (const sal_record& sal : group.sals)
            positions.push_back({group.group_name, sal.pc, sal.line, sal.symtab});
    // Their order follows the order in which units were read, which the decoding below changes.
    std::ranges::sort(positions);
    return positions;
}

class found_functions_test : public debugger_test {
protected:
    // The names of the functions whose positions the index gave; each agrees with the decoder's.
    std::set<std::string> compare_with_decoder(std::string_view program, std::string_view pattern = ".")
    {
        command(string_printf("file %s/%s", KIV_TEST_PROGRAMS, std::string(program).c_str()));
        const symbol_search_result found = search_symbols(pattern, FUNCTIONS_DOMAIN);
        std::vector<const symbol*> functions;
        for (const symbol_search_result::entry& entry : found.symbols)
            functions.push_back(entry.sym);
        found_function_index index(functions);

        std::set<std::string> answered;
        for (const symbol* sym : functions) {
            const std::string location = string_printf("%s:'%s'", sym->symtab->filename, sym->name);
            const std::optional<linespec_result> from_index = index.decode(sym, location, DECODE_LINE_FIRST_LINE);
            if (!from_index)
                continue;
            answered.insert(sym->name);
            std::string_view text = location;
            const linespec_result decoded = decode_line_full(text, DECODE_LINE_FIRST_LINE, nullptr, 0);
            EXPECT_EQ(positions_of(*from_index), positions_of(decoded)) << location;
            EXPECT_EQ(from_index->addr_string, decoded.addr_string) << location;
            EXPECT_EQ(from_index->pre_expanded, decoded.pre_expanded) << location;
        }
        return answered;
    }

    // A breakpoint keeps such a location as the decoder spells it again, FILE:NAME, and an index of the locations
    // decodes that text as the decoder does: also when the symbols are read again, and `then` has read some units of
    // them. Answers the texts that the index decoded.
    std::set<std::string> compare_kept_texts_with_decoder(std::string_view program, std::string_view then = {},
                                                          bool interrupted = false)
    {
        command(string_printf("file %s/%s", KIV_TEST_PROGRAMS, std::string(program).c_str()));
        std::vector<std::string> texts;
        for (const symbol_search_result::entry& entry : search_symbols(".", FUNCTIONS_DOMAIN).symbols) {
            std::string_view location =
                texts.emplace_back(string_printf("%s:'%s'", entry.sym->symtab->filename, entry.sym->name));
            texts.back() = decode_line_full(location, DECODE_LINE_FIRST_LINE, nullptr, 0).addr_string;
        }
        if (!then.empty()) {
            command("symbol-file");
            command(string_printf("file %s/%s", KIV_TEST_PROGRAMS, std::string(program).c_str()));
            command(then);
        }
        std::vector<found_function_location> locations;
        for (const std::string& text : texts)
            if (const std::optional<found_function_location> location = read_found_function_location(text))
                locations.push_back(*location);
        found_function_index index(locations);
        // An interrupt while the index reads the units for its first location must leave it as it was.
        if (interrupted && !locations.empty()) {
            quit_flag = 1;
            EXPECT_THROW(index.decode(locations.front(), DECODE_LINE_FIRST_LINE, multiple_symbols_all), quit_exception);
            quit_flag = 0;
        }

        std::set<std::string> answered;
        for (const std::string& text : texts) {
            const std::optional<found_function_location> location = read_found_function_location(text);
            if (!location)
                continue;
            const std::optional<linespec_result> from_index =
                index.decode(*location, DECODE_LINE_FIRST_LINE, multiple_symbols_all);
            if (!from_index)
                continue;
            answered.insert(text);
            std::string_view rest = text;
            const linespec_result decoded =
                decode_line_full(rest, DECODE_LINE_FIRST_LINE, nullptr, 0, multiple_symbols_all);
            EXPECT_EQ(positions_of(*from_index), positions_of(decoded)) << text;
            EXPECT_EQ(from_index->addr_string, decoded.addr_string) << text;
            EXPECT_EQ(from_index->pre_expanded, decoded.pre_expanded) << text;
        }
        return answered;
    }
};

TEST_F(found_functions_test, names_spelt_otherwise_than_canonically)
{
    const std::set<std::string> answered = compare_with_decoder("name_spellings.clang-O0");
    // The canonical spelling differs from this one in its blanks alone.
    EXPECT_TRUE(answered.contains("empty<decltype(nullptr)>(decltype(nullptr))"));
}

TEST_F(found_functions_test, names_that_differ_in_case_alone)
{
    // So few names are looked up in each unit by name, and each of them is.
    const std::set<std::string> answered = compare_with_decoder("header_functions.clang-O0", "iffer_in_case");
    EXPECT_EQ(answered, (std::set<std::string>{"Differ_in_case(int)", "differ_in_case(int)"}));
}

TEST_F(found_functions_test, inlined_copies_in_every_unit)
{
    const std::set<std::string> answered = compare_with_decoder("inline_copies.clang-O2");
    EXPECT_TRUE(answered.contains("geo::box::area() const"));
    EXPECT_TRUE(answered.contains("geo::larger<int>(int, int)"));
}

TEST_F(found_functions_test, kept_texts_of_overloads_and_inlined_copies)
{
    std::set<std::string> answered = compare_kept_texts_with_decoder("inline_copies.clang-O2");
    EXPECT_TRUE(std::ranges::any_of(
        answered, [](const std::string& text) { return text.ends_with(":geo::larger<int>(int, int)"); }));
    answered = compare_kept_texts_with_decoder("overloads.clang-O0");
    EXPECT_FALSE(answered.empty());
}

TEST_F(found_functions_test, kept_texts_read_the_units_that_hold_their_functions)
{
    // Only the unit of `use` has been read; the other two units that have copies of the method are read for it.
    const std::set<std::string> answered = compare_kept_texts_with_decoder("inline_copies.clang-O2", "list use");
    EXPECT_TRUE(std::ranges::any_of(
        answered, [](const std::string& text) { return text.ends_with(":geo::box::area() const"); }));
}

TEST_F(found_functions_test, kept_texts_read_the_units_that_hold_their_functions_by_long_names)
{
    // Most names of a large program are long, and the units are told from the ends of their names.
    const std::set<std::string> answered =
        compare_kept_texts_with_decoder("long_inline_names.clang-O2", "list use_the_surface");
    EXPECT_TRUE(std::ranges::any_of(answered, [](const std::string& text) {
        return text.ends_with(":measurements::rectangular_surface::covered_area_in_squares() const");
    }));
    EXPECT_TRUE(std::ranges::any_of(answered, [](const std::string& text) {
        return text.ends_with(":measurements::the_larger_of_two_values<int>(int, int)");
    }));
}

TEST_F(found_functions_test, kept_texts_after_an_interrupt)
{
    const std::set<std::string> answered = compare_kept_texts_with_decoder("inline_copies.clang-O2", "list use");
    EXPECT_FALSE(answered.empty());
    EXPECT_EQ(compare_kept_texts_with_decoder("inline_copies.clang-O2", "list use", true), answered);
}

// The location is read as the parser reads it, and only where it names a file by a name that tells it.
TEST_F(found_functions_test, kept_texts_that_name_a_function_of_a_file)
{
    struct case_row {
        std::string_view text;
        std::string_view file, name; // none read where the file is empty
        bool untold_file = false;
    };
    const case_row rows[] = {
        {"a.c:main", "a.c", "main"},
        {"/src/x.cpp:ns::f(int, char const*) const", "/src/x.cpp", "ns::f(int, char const*) const"},
        {"a.c:'f'", "a.c", "f"},
        {"'a b.c':f", "a b.c", "f"},
        {"a.c:operator<<(std::ostream&, int)", "a.c", "operator<<(std::ostream&, int)"},
        {"a.c:12", "", ""},
        {"a.c:f:label", "", ""},
        {"a.c:f if x", "", ""},
        {"a.c:f, b.c:g", "", ""},
        {"<unknown>:helper", "", "", true},
        {"unit:f", "", "", true},
        {"main", "", ""},
        {"*0x100:f", "", ""},
        {"$line:f", "", ""},
        {"-[Class selector:]", "", ""},
    };
    for (const case_row& row : rows) {
        const std::optional<found_function_location> location = read_found_function_location(row.text);
        EXPECT_EQ(location.has_value(), !row.file.empty()) << row.text;
        if (location) {
            EXPECT_EQ(location->file_name, row.file) << row.text;
            EXPECT_EQ(location->function_name, row.name) << row.text;
            EXPECT_EQ(location->text, row.text);
        }
        EXPECT_EQ(names_untold_file(row.text), row.untold_file) << row.text;
    }
}

} // namespace
} // namespace kiv
