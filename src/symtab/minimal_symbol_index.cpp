// The name hashes of minimal symbols, and the tables built from them.
#include "symtab/minimal_symbol_index.h"

#include "common/errors.h"
#include "lang/cxx/names.h"
#include "symtab/demangled_name_filter.h"
#include "symtab/dictionary.h"
#include "symtab/name_cache.h"
#include "utility/ascii.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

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

// The table by linkage name is the one that loading a program builds. Its chains need only keep together the names
// that compare equal, letter case aside, so they are hashed eight bytes at a time, with A to Z folded to a to z.
unsigned linkage_name_hash(std::string_view name)
{
    constexpr std::uint64_t ones = 0x0101010101010101, high_bits = 0x8080808080808080;
    auto folded = [&](std::uint64_t word) {
        const std::uint64_t low = word & ~high_bits;
        const std::uint64_t upper = (low + (0x80 - 'A') * ones) & ~(low + (0x80 - 'Z' - 1) * ones) & ~word & high_bits;
        return word | upper >> 2;
    };
    std::uint64_t hash = name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, sizeof word);
        hash = (hash ^ folded(word)) * 0x9e3779b97f4a7c15;
        hash ^= hash >> 32;
    }
    if (i < name.size()) {
        std::uint64_t word = 0;
        for (std::size_t shift = 0; i < name.size(); ++i, shift += 8)
            word |= std::uint64_t{static_cast<unsigned char>(name[i])} << shift;
        hash = (hash ^ folded(word)) * 0x9e3779b97f4a7c15;
        hash ^= hash >> 32;
    }
    return static_cast<unsigned>(hash);
}

unsigned place_hash(const char* name)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name) * 0x9e3779b97f4a7c15 >> 32);
}

// The demangled name of a function template's instance without the return type that the demangler writes first; none
// for any other name. Only an instance's name has its template arguments right before its parameter list, which most
// names lack, so few are demangled again.
std::optional<std::string> name_without_return_type_of(const minimal_symbol& sym)
{
    const char* const search_name = symbol_search_name(&sym);
    if (search_name == sym.name || sym.name[0] != '_' || sym.name[1] != 'Z' || !std::strstr(search_name, ">("))
        return std::nullopt;
    std::optional<std::string> bare = demangle_name(sym.name, demangle_params | demangle_ansi | demangle_return_drop);
    if (!bare)
        return std::nullopt;
    cp_drop_parameter_qualifiers(*bare);
    if (*bare == search_name)
        return std::nullopt;
    return bare;
}

// "apply(char)" for "apply<char const, 2>(char)": the name without the template arguments that end it before its
// parameter list; none when it has none there.
std::optional<std::string> without_own_template_arguments(std::string_view name)
{
    const std::optional<std::string_view> front = cp_text_without_own_params(name);
    if (!front || !front->ends_with('>'))
        return std::nullopt;
    // An argument may be an expression, whose parentheses hold what is no bracket.
    int angles = 0, parentheses = 0;
    std::size_t at = front->size();
    while (at > 0) {
        const char c = (*front)[--at];
        if (c == ')')
            ++parentheses;
        else if (c == '(')
            --parentheses;
        else if (parentheses == 0 && c == '>')
            ++angles;
        else if (parentheses == 0 && c == '<' && --angles == 0)
            break;
    }
    const std::string_view bare = trim_whitespace(front->substr(0, at));
    if (angles != 0 || bare.empty())
        return std::nullopt;
    return std::string(bare).append(name.substr(front->size()));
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

minimal_symbol_index::minimal_symbol_index(std::span<minimal_symbol> symbols, const name_cache* names)
    : symbols_(symbols), names_(names)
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

bool minimal_symbol_index::visit_chains(std::span<const hash_chains* const> tables, unsigned hash, visitor visit)
{
    // Each chain runs from the highest index down, so the walk takes the highest of their heads each time.
    std::array<std::uint32_t, 3> links{};
    KIV_ASSERT(tables.size() <= links.size());
    for (std::size_t i = 0; i < tables.size(); ++i)
        links[i] = tables[i]->heads[hash % tables[i]->heads.size()];
    for (std::uint32_t previous = 0;;) {
        std::size_t highest = 0;
        for (std::size_t i = 1; i < tables.size(); ++i)
            if (links[i] > links[highest])
                highest = i;
        const std::uint32_t link = links[highest];
        if (link == 0)
            return false;
        links[highest] = tables[highest]->next[link - 1];
        // A symbol whose names fall in one bucket is in several of its chains.
        if (link != previous && visit(&symbols_[link - 1]))
            return true;
        previous = link;
    }
}

minimal_symbol_index::instance_names minimal_symbol_index::instance_names_of(const minimal_symbol* sym)
{
    const auto index = static_cast<std::uint32_t>(sym - symbols_.data());
    if (instance_names_known_.empty())
        instance_names_known_.resize(symbols_.size());
    if (!instance_names_known_[index]) {
        if (std::optional<std::string> bare = name_without_return_type_of(*sym)) {
            std::string template_name = without_own_template_arguments(*bare).value_or(std::string());
            instance_texts_.emplace(index, std::pair(std::move(*bare), std::move(template_name)));
        }
        instance_names_known_[index] = true;
    }
    const auto found = instance_texts_.find(index);
    if (found == instance_texts_.end())
        return {};
    const auto& [without_return_type, template_name] = found->second;
    return {.without_return_type = without_return_type.c_str(),
            .template_name = template_name.empty() ? nullptr : template_name.c_str()};
}

bool minimal_symbol_index::visit_by_linkage_name(std::string_view name, visitor visit)
{
    if (!by_linkage_name_.is_built()) {
        by_linkage_name_.reserve(symbols_.size());
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            by_linkage_name_.add(i, linkage_name_hash(symbols_[i].name));
    }
    return visit_chain(by_linkage_name_, linkage_name_hash(name), visit);
}

bool minimal_symbol_index::visit_by_exact_linkage_name(std::string_view name, visitor visit)
{
    if (!names_)
        return visit_by_linkage_name(name, [&](minimal_symbol* sym) { return sym->name == name && visit(sym); });
    const char* const shared = names_->interned(name);
    if (!shared)
        return false;
    return visit_chain(by_interned_name(), place_hash(shared),
                       [&](minimal_symbol* sym) { return sym->name == shared && visit(sym); });
}

const minimal_symbol_index::hash_chains& minimal_symbol_index::by_interned_name()
{
    if (!by_interned_name_.is_built()) {
        by_interned_name_.reserve(symbols_.size());
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            by_interned_name_.add(i, place_hash(symbols_[i].name));
    }
    return by_interned_name_;
}

void minimal_symbol_index::place_names()
{
    name_places& places = places_.emplace();
    name_places::stretch last{};
    auto place = [&](const char* name, std::size_t length) {
        if (name != last.end) {
            if (last.begin)
                places.stretches.push_back(last);
            last.begin = name;
        }
        last.end = name + length + 1;
    };
    // The cache that named the symbols holds each name once, in the order of the reader, which is mostly that of the
    // names in the file.
    if (names_) {
        for (const name_cache_entry& entry : names_->entries())
            if (entry.names_minimal_symbol)
                place(entry.mangled, entry.mangled[entry.length] ? std::strlen(entry.mangled) : entry.length);
    } else {
        for (const minimal_symbol& sym : symbols_)
            place(sym.name, std::strlen(sym.name));
    }
    if (last.begin)
        places.stretches.push_back(last);
    for (std::uint32_t i = 0; i < symbols_.size(); ++i)
        if (demangled_name_filter::is_other_languages_name(symbols_[i].name))
            places.always.push_back(i);
    // A sample of the bytes tells which are rare well enough.
    for (const name_places::stretch& stretch : places.stretches)
        for (const char* c = stretch.begin; c < stretch.end; c += 64)
            ++places.byte_counts[static_cast<unsigned char>(*c)];
    // The other names that every filter lets through hold a vendor's qualifier, which one search of the bytes finds.
    for (const name_places::stretch& stretch : places.stretches) {
        for (const char* at = stretch.begin; at != stretch.end;) {
            const auto* mark = static_cast<const char*>(std::memchr(at, demangled_name_filter::vendor_qualifier_mark,
                                                                    static_cast<std::size_t>(stretch.end - at)));
            if (!mark)
                break;
            if (demangled_name_filter::is_vendor_qualifier_at(mark))
                visit_holders(stretch.begin, mark, [&](std::uint32_t index) { places.always.push_back(index); });
            at = mark + 1;
        }
    }
    std::ranges::sort(places.always);
    places.always.erase(std::unique(places.always.begin(), places.always.end()), places.always.end());
}

void minimal_symbol_index::visit_holders(const char* begin, const char* at, function_ref<void(std::uint32_t)> visit)
{
    const char* start = at;
    while (start != begin && start[-1] != '\0')
        --start;
    visit_chain(by_interned_name(), place_hash(start), [&](minimal_symbol* sym) {
        if (sym->name == start)
            visit(static_cast<std::uint32_t>(sym - symbols_.data()));
        return false;
    });
}

// The symbols that the filter lets through, in order of their index.
std::vector<std::uint32_t> minimal_symbol_index::candidates_for(const demangled_name_filter& filter)
{
    if (!places_)
        place_names();
    const name_places& places = *places_;
    const auto before = [](const char* a, const char* b) { return std::less<const char*>()(a, b); };
    const std::string_view word = filter.first_word();
    // The search waits on the word's rarest byte, and a hit is compared whole only when its next rarest matches too.
    auto count_at = [&](std::size_t i) { return places.byte_counts[static_cast<unsigned char>(word[i])]; };
    std::size_t rarest = 0, next_rarest = 0;
    for (std::size_t i = 1; i < word.size(); ++i)
        if (count_at(i) < count_at(rarest))
            next_rarest = std::exchange(rarest, i);
        else if (next_rarest == rarest || count_at(i) < count_at(next_rarest))
            next_rarest = i;

    std::vector<std::uint32_t> found = places.always;
    for (const name_places::stretch& stretch : places.stretches) {
        if (stretch.end - stretch.begin < static_cast<std::ptrdiff_t>(word.size()))
            continue;
        const char* const final_start = stretch.end - word.size();
        for (const char* at = stretch.begin + rarest; before(at, final_start + rarest + 1);) {
            const auto* byte = static_cast<const char*>(
                std::memchr(at, word[rarest], static_cast<std::size_t>(final_start + rarest + 1 - at)));
            if (!byte)
                break;
            const char* hit = byte - rarest;
            if (hit[next_rarest] == word[next_rarest] && std::memcmp(hit, word.data(), word.size()) == 0)
                visit_holders(stretch.begin, hit, [&](std::uint32_t index) {
                    if (filter.may_answer(symbols_[index].name))
                        found.push_back(index);
                });
            // A name that is the tail of this one may hold the word again further on.
            at = byte + 1;
        }
    }
    std::ranges::sort(found);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Every name demangled, and the three tables by the names that it gives. They are built aside, so that an interrupted
// demangling of every name leaves no table that seems whole.
void minimal_symbol_index::build_demangled_tables()
{
    hash_chains demangled, without_return_type, by_template_name;
    for (hash_chains* chains : {&demangled, &without_return_type, &by_template_name})
        chains->reserve(symbols_.size());
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        check_quit();
        const char* search_name = symbol_search_name(&symbols_[i]);
        if (search_name == symbols_[i].name)
            continue;
        demangled.add(i, msymbol_name_hash_nospace(search_name));
        const instance_names names = instance_names_of(&symbols_[i]);
        if (names.without_return_type)
            without_return_type.add(i, msymbol_name_hash_nospace(names.without_return_type));
        if (names.template_name)
            by_template_name.add(i, msymbol_name_hash_nospace(names.template_name));
    }
    by_name_without_return_type_ = std::move(without_return_type);
    by_template_name_ = std::move(by_template_name);
    by_demangled_name_ = std::move(demangled);
}

// Once every name has been demangled, the tables of them serve every lookup; until then each lookup demangles only
// the names that may answer, and offers them in the order of the tables.
bool minimal_symbol_index::visit_by_demangled_name(std::string_view name, bool may_filter, bool by_template_name,
                                                   visitor visit)
{
    const unsigned hash = msymbol_name_hash_nospace(name);
    const demangled_name_filter filter =
        may_filter && !by_demangled_name_.is_built() ? demangled_name_filter(name) : demangled_name_filter();
    if (!by_demangled_name_.is_built() && !filter.filters())
        build_demangled_tables();
    if (by_demangled_name_.is_built()) {
        const std::array<const hash_chains*, 3> tables{&by_demangled_name_, &by_name_without_return_type_,
                                                       &by_template_name_};
        return visit_chains(std::span(tables).first(by_template_name ? 3 : 2), hash, visit);
    }

    const std::size_t buckets = symbols_.size() | 1;
    const auto answers = [&](const char* candidate) {
        return candidate && msymbol_name_hash_nospace(candidate) % buckets == hash % buckets;
    };
    const std::vector<std::uint32_t> candidates = candidates_for(filter);
    for (auto i = candidates.rbegin(); i != candidates.rend(); ++i) {
        check_quit();
        minimal_symbol* sym = &symbols_[*i];
        const char* search_name = symbol_search_name(sym);
        if (search_name == sym->name)
            continue;
        const auto may_answer = [&] {
            if (answers(search_name))
                return true;
            const instance_names names = instance_names_of(sym);
            return answers(names.without_return_type) || (by_template_name && answers(names.template_name));
        };
        if (may_answer() && visit(sym))
            return true;
    }
    return false;
}

} // namespace kiv
