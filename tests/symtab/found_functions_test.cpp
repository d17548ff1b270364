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
    std::set<std::string> compare_with_decoder(std::string_view program)
    {
        command(string_printf("file %s/%s", KIV_TEST_PROGRAMS, std::string(program).c_str()));
        const symbol_search_result found = search_symbols(".", FUNCTIONS_DOMAIN);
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
};

TEST_F(found_functions_test, names_spelt_otherwise_than_canonically)
{
    const std::set<std::string> answered = compare_with_decoder("name_spellings.clang-O0");
    // The canonical spelling differs from this one in its blanks alone.
    EXPECT_TRUE(answered.contains("empty<decltype(nullptr)>(decltype(nullptr))"));
}

TEST_F(found_functions_test, inlined_copies_in_every_unit)
{
    const std::set<std::string> answered = compare_with_decoder("inline_copies.clang-O2");
    EXPECT_TRUE(answered.contains("geo::box::area() const"));
    EXPECT_TRUE(answered.contains("geo::larger<int>(int, int)"));
}

} // namespace
} // namespace kiv
