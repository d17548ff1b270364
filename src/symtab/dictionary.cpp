// The four kinds of dictionary: hashed or linear, fixed or expandable.
#include "symtab/dictionary.h"

#include "common/errors.h"
#include "common/names.h"
#include "symtab/minimal_symbol.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <ranges>
#include <string>

namespace kiv {

struct dictionary {
    bool hashed = false;
    std::span<symbol*> slots; // the heads of the buckets, or the symbols and room for more
    std::size_t symbol_count = 0;
    obstack* growth_pool = nullptr; // set in the expandable kinds
};

namespace {

constexpr std::size_t symbols_per_bucket = 5;
constexpr std::size_t initial_expandable_size = 10;

dictionary* new_dictionary(obstack& pool, bool hashed, std::size_t slot_count)
{
    dictionary* dict = pool.make<dictionary>();
    dict->hashed = hashed;
    dict->slots = pool.make_array<symbol*>(slot_count);
    return dict;
}

void insert_hashed(std::span<symbol*> buckets, symbol* sym)
{
    symbol*& head = buckets[buckets.size() == 1 ? 0 : symbol_search_hash(sym) % buckets.size()];
    sym->hash_next = head;
    head = sym;
}

void grow_hashed(dictionary* dict)
{
    std::span<symbol*> grown = dict->growth_pool->make_array<symbol*>(2 * dict->slots.size() + 1);
    for (symbol* chain : dict->slots)
        while (symbol* sym = chain) {
            chain = sym->hash_next;
            insert_hashed(grown, sym);
        }
    dict->slots = grown;
}

void grow_linear(dictionary* dict)
{
    std::span<symbol*> grown = dict->growth_pool->make_array<symbol*>(2 * dict->slots.size());
    std::ranges::copy(dict->slots, grown.begin());
    dict->slots = grown;
}

// Moves to the first symbol in or after the iterator's slot.
symbol* settle(dict_iterator& iterator)
{
    std::span<symbol*> slots = iterator.dict->slots;
    for (; iterator.index < slots.size(); ++iterator.index)
        if (slots[iterator.index])
            return iterator.current = slots[iterator.index];
    return iterator.current = nullptr;
}

// A search by name stays within its bucket.
void step_among_candidates(dict_iterator& iterator)
{
    if (iterator.dict->hashed)
        iterator.current = iterator.current->hash_next;
    else
        dict_iterator_next(iterator);
}

symbol* settle_on_match(std::string_view name, symbol_name_compare compare, dict_iterator& iterator)
{
    while (iterator.current && compare(symbol_search_name(iterator.current), name) != 0)
        step_among_candidates(iterator);
    return iterator.current;
}

const char* skip_space(const char* at, const char* end)
{
    while (at != end && is_space(*at))
        ++at;
    return at;
}

// How dict_hash takes each byte: most are hashed, blanks passed over, a '$', '.' or 'X' ends the name, two
// underscores may start an Ada name's next part, and a word that a C++ name may leave out may start at a bracket or a
// comma.
enum class hash_class : unsigned char { plain, blank, ends, underscore, optional_word };

constexpr auto hash_classes = [] {
    std::array<hash_class, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        if (is_space(static_cast<char>(byte)))
            table[byte] = hash_class::blank;
    table['$'] = table['.'] = table['X'] = hash_class::ends;
    table['_'] = hash_class::underscore;
    table['['] = table['<'] = table[','] = hash_class::optional_word;
    return table;
}();

// What name_hash_next adds for each plain byte, so that the hot loop looks a byte up once; another_class for the rest.
constexpr int another_class = -1000;
constexpr auto plain_steps = [] {
    std::array<int, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] =
            hash_classes[byte] == hash_class::plain ? static_cast<int>(lower_case_bytes[byte]) - 113 : another_class;
    return table;
}();

// Where the name ends in the "TKB" of a task body, blanks aside: its 'T', or `end` when it does not end so.
const char* task_body_suffix(const char* start, const char* end)
{
    const char* at = end;
    for (char wanted : std::string_view("BKT")) {
        do {
            if (at == start)
                return end;
            --at;
        } while (is_space(*at));
        if (*at != wanted)
            return end;
    }
    return at;
}

} // namespace

unsigned dict_hash(std::string_view name)
{
    // Blanks do not count, and a parameter list ends the name; the name is read in place, a byte's class looked up,
    // since C++ names are long and every one is hashed when its block is made. Of an encoded Ada name only the last
    // part counts: P.T is stored as "p__t", perhaps with a suffix.
    name = name.substr(0, name.find('('));
    const char* const end = name.data() + name.size();
    const char* at = skip_space(name.data(), end);
    bool at_start = true;
    if (at != end && *at == '_') {
        for (char wanted : std::string_view("_ada_")) {
            at = skip_space(at, end);
            if (at == end || *at != wanted)
                return msymbol_name_hash_nospace(name);
            ++at;
        }
        at_start = false;
    }

    unsigned hash = 0;
    const char* const stop = task_body_suffix(at, end);
    at = skip_space(at, end);
    if (at_start && at != stop) {
        if (hash_classes[static_cast<unsigned char>(*at)] == hash_class::ends)
            return msymbol_name_hash_nospace(name);
        hash = name_hash_next(hash, *at++);
    }
    while (at != stop) {
        const char c = *at;
        if (const int step = plain_steps[static_cast<unsigned char>(c)]; step != another_class) [[likely]] {
            hash = hash * 67 + static_cast<unsigned>(step);
            ++at;
            continue;
        }
        const hash_class kind = hash_classes[static_cast<unsigned char>(c)];
        if (kind == hash_class::ends)
            return hash;
        if (kind == hash_class::optional_word) {
            // As the comparison of names passes over them, so does the hash.
            const bool type_may_start = c != '[';
            if (type_may_start) {
                hash = name_hash_next(hash, c);
                at = skip_space(at + 1, stop);
            }
            if (const std::size_t word = optional_word_length({at, static_cast<std::size_t>(stop - at)}, type_may_start))
                at += word;
            else if (!type_may_start)
                hash = name_hash_next(hash, *at++);
            continue;
        }
        if (kind == hash_class::underscore) {
            if (const char* second = skip_space(at + 1, end); second != end && *second == '_') {
                at = skip_space(second + 1, end);
                const char next = at == end ? '\0' : *at;
                if (!is_lower(next) && next != 'O')
                    return hash;
                hash = 0;
                continue;
            }
            hash = name_hash_next(hash, c);
        }
        ++at;
    }
    return hash;
}

unsigned symbol_search_hash(symbol* sym)
{
    if (!sym->has_search_hash) {
        sym->search_hash = dict_hash(symbol_search_name(sym));
        sym->has_search_hash = true;
    }
    return sym->search_hash;
}

dictionary* dict_create_hashed(obstack& pool, std::span<symbol* const> symbols)
{
    dictionary* dict = new_dictionary(pool, true, symbols.size() / symbols_per_bucket + 1);
    dict->symbol_count = symbols.size();
    for (symbol* sym : symbols | std::views::reverse)
        insert_hashed(dict->slots, sym);
    return dict;
}

dictionary* dict_create_linear(obstack& pool, std::span<symbol* const> symbols)
{
    dictionary* dict = new_dictionary(pool, false, symbols.size());
    dict->symbol_count = symbols.size();
    std::ranges::copy(symbols, dict->slots.begin());
    return dict;
}

dictionary* dict_create_hashed_expandable(obstack& pool)
{
    dictionary* dict = new_dictionary(pool, true, initial_expandable_size);
    dict->growth_pool = &pool;
    return dict;
}

dictionary* dict_create_linear_expandable(obstack& pool)
{
    dictionary* dict = new_dictionary(pool, false, initial_expandable_size);
    dict->growth_pool = &pool;
    return dict;
}

void dict_add_symbol(dictionary* dict, symbol* sym)
{
    if (!dict->growth_pool)
        KIV_INTERNAL_ERROR("dict_add_symbol: non-expandable dictionary");

    std::size_t count = ++dict->symbol_count;
    if (dict->hashed) {
        if (count / symbols_per_bucket >= dict->slots.size())
            grow_hashed(dict);
        insert_hashed(dict->slots, sym);
    } else {
        if (count > dict->slots.size())
            grow_linear(dict);
        dict->slots[count - 1] = sym;
    }
}

void dict_add_pending(dictionary* dict, std::span<symbol* const> symbols)
{
    for (symbol* sym : symbols)
        dict_add_symbol(dict, sym);
}

symbol* dict_iterator_first(const dictionary* dict, dict_iterator& iterator)
{
    iterator = {.dict = dict};
    return settle(iterator);
}

symbol* dict_iterator_next(dict_iterator& iterator)
{
    if (iterator.dict->hashed && iterator.current->hash_next)
        return iterator.current = iterator.current->hash_next;
    ++iterator.index;
    return settle(iterator);
}

symbol* dict_iter_match_first(const dictionary* dict, std::string_view name, symbol_name_compare compare,
                              dict_iterator& iterator)
{
    if (dict->hashed)
        iterator = {.dict = dict, .current = dict->slots[dict_hash(name) % dict->slots.size()]};
    else
        dict_iterator_first(dict, iterator);
    return settle_on_match(name, compare, iterator);
}

symbol* dict_iter_match_next(std::string_view name, symbol_name_compare compare, dict_iterator& iterator)
{
    step_among_candidates(iterator);
    return settle_on_match(name, compare, iterator);
}

int dict_size(const dictionary* dict)
{
    return static_cast<int>(dict->hashed && !dict->growth_pool ? dict->slots.size() : dict->symbol_count);
}

} // namespace kiv
