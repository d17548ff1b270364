// The name hashes of minimal symbols, and the tables built from them.
#include "symtab/minimal_symbol_index.h"

#include "symtab/demangled_name_filter.h"
#include "symtab/dictionary.h"
#include "utility/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kiv {

namespace {

// Four steps of the name hash. Each step multiplies by 67, so the four bytes' terms can be formed side by side and
// only one multiplication waits on the hash before them.
unsigned four_steps(unsigned hash, const char* bytes)
{
    constexpr unsigned by_1 = 67, by_2 = by_1 * by_1, by_3 = by_2 * by_1, by_4 = by_3 * by_1;
    auto term = [&](int i) { return lower_case_bytes[static_cast<unsigned char>(bytes[i])] - 113u; };
    return hash * by_4 + term(0) * by_3 + term(1) * by_2 + term(2) * by_1 + term(3);
}

// Whether one of the four bytes is white space or another below '!', which names hardly ever hold.
bool may_hold_space(const char* bytes)
{
    std::uint32_t group;
    std::memcpy(&group, bytes, sizeof group);
    return ((group - 0x21212121u) & ~group & 0x80808080u) != 0;
}

} // namespace

unsigned msymbol_name_hash(std::string_view name)
{
    unsigned hash = 0;
    std::size_t i = 0;
    for (; i + 4 <= name.size(); i += 4)
        hash = four_steps(hash, &name[i]);
    for (; i < name.size(); ++i)
        hash = name_hash_next(hash, name[i]);
    return hash;
}

unsigned msymbol_name_hash_nospace(std::string_view name)
{
    name = name.substr(0, name.find('('));
    unsigned hash = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (i + 4 <= name.size() && !may_hold_space(&name[i])) {
            hash = four_steps(hash, &name[i]);
            i += 4;
        } else {
            if (!is_space(name[i]))
                hash = name_hash_next(hash, name[i]);
            ++i;
        }
    }
    return hash;
}

minimal_symbol_index::minimal_symbol_index(std::span<minimal_symbol> symbols) : symbols_(symbols)
{
    for (const minimal_symbol& sym : symbols)
        greatest_size_ = std::max(greatest_size_, sym.size);
}

void minimal_symbol_index::hash_chains::reserve(std::size_t symbol_count)
{
    heads.resize(symbol_count | 1);
    next.resize(symbol_count);
}

void minimal_symbol_index::hash_chains::add(std::size_t index, unsigned hash)
{
    std::uint32_t& head = heads[hash % heads.size()];
    next[index] = head;
    head = static_cast<std::uint32_t>(index + 1);
}

bool minimal_symbol_index::visit_chain(const hash_chains& chains, unsigned hash, visitor visit)
{
    for (std::uint32_t link = chains.heads[hash % chains.heads.size()]; link; link = chains.next[link - 1])
        if (visit(&symbols_[link - 1]))
            return true;
    return false;
}

bool minimal_symbol_index::visit_by_linkage_name(std::string_view name, visitor visit)
{
    if (!by_linkage_name_.is_built()) {
        by_linkage_name_.reserve(symbols_.size());
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            by_linkage_name_.add(i, msymbol_name_hash(symbols_[i].name));
    }
    return visit_chain(by_linkage_name_, msymbol_name_hash(name), visit);
}

// Once every name has been demangled, a table of them serves every lookup; until then each lookup demangles only the
// names that may answer, and offers them in the order of the table.
bool minimal_symbol_index::visit_by_demangled_name(std::string_view name, bool may_filter, visitor visit)
{
    const unsigned hash = msymbol_name_hash_nospace(name);
    if (by_demangled_name_.is_built())
        return visit_chain(by_demangled_name_, hash, visit);

    const demangled_name_filter filter = may_filter ? demangled_name_filter(name) : demangled_name_filter();
    if (!filter.filters()) {
        by_demangled_name_.reserve(symbols_.size());
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            if (const char* search_name = symbol_search_name(&symbols_[i]); search_name != symbols_[i].name)
                by_demangled_name_.add(i, msymbol_name_hash_nospace(search_name));
        return visit_chain(by_demangled_name_, hash, visit);
    }

    const std::size_t buckets = symbols_.size() | 1;
    for (std::size_t i = symbols_.size(); i-- > 0;) {
        minimal_symbol* sym = &symbols_[i];
        if (!filter.may_answer(sym->name))
            continue;
        const char* search_name = symbol_search_name(sym);
        if (search_name != sym->name && msymbol_name_hash_nospace(search_name) % buckets == hash % buckets &&
            visit(sym))
            return true;
    }
    return false;
}

} // namespace kiv
