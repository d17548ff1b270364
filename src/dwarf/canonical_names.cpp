// Tables of pairs with linear probing.
#include "dwarf/canonical_names.h"

#include "common/errors.h"
#include "lang/cxx/names.h"
#include "symtab/name_cache.h"
#include "utility/obstack.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kiv {

// Fibonacci hashing: the top bits of the product depend on every bit of the address.
std::size_t canonical_name_table::home_of(const char* name) const
{
    constexpr std::uint64_t golden_ratio = 0x9e3779b97f4a7c15;
    // The shift leaves just the bits that an index needs, so no mask follows: with 1024 entries it
    // is 54, and the result lies in 0 to 1023.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) * golden_ratio) >> shift_);
}

const char* canonical_name_table::find(const char* name) const
{
    // Before the first add there are no entries, and the mask below would wrap to all ones.
    if (entries_.empty())
        return nullptr;
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t index = home_of(name);; index = (index + 1) & mask) {
        const entry& candidate = entries_[index];
        if (candidate.name == name)
            return candidate.canonical;
        // A free entry ends the search. There is one to be met, since add() keeps a quarter of the
        // table free.
        if (!candidate.name)
            return nullptr;
    }
}

void canonical_name_table::add(const char* name, const char* canonical)
{
    // Counts the new entry in: 768 fit in 1024 entries, and the 769th makes it grow, as 769 * 4
    // exceeds 3072. With no entries yet the test holds too, so the first add makes the table.
    if ((count_ + 1) * 4 > entries_.size() * 3)
        grow();
    const std::size_t mask = entries_.size() - 1;
    std::size_t index = home_of(name);
    while (entries_[index].name)
        index = (index + 1) & mask;
    entries_[index] = {name, canonical};
    ++count_;
}

void canonical_name_table::clear()
{
    if (count_ == 0)
        return;
    std::ranges::fill(entries_, entry{});
    count_ = 0;
}

void canonical_name_table::grow()
{
    constexpr std::size_t first_size = 1024;
    std::vector<entry> old = std::move(entries_);
    entries_.assign(old.empty() ? first_size : old.size() * 2, entry{});
    // Set before the names are added again, since home_of() depends on it; 2048 entries give 64 -
    // 11 = 53.
    shift_ = 64 - std::countr_zero(entries_.size());
    // add() counts each name anew. It cannot grow the table meanwhile, which is twice as large as
    // the one that held them.
    count_ = 0;
    for (const entry& each : old)
        if (each.name)
            add(each.name, each.canonical);
}

const char* canonical_text_table::entry::canonical() const
{
    if (!respelt)
        return text;
    const char* spelling;
    // The pointer that canonical() put in front of the text is copied out as bytes, since the text
    // is reached as characters.
    std::memcpy(&spelling, text - sizeof spelling, sizeof spelling);
    return spelling;
}

// Needs a table with entries, at least one of them free, or the probing would not end.
canonical_text_table::entry& canonical_text_table::slot_of(std::string_view text, std::uint32_t hash)
{
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
        entry& candidate = entries_[index];
        if (!candidate.text || (candidate.hash == hash && std::string_view(candidate.text, candidate.length) == text))
            return candidate;
    }
}

const char* canonical_text_table::find(std::string_view text, std::uint32_t hash)
{
    if (entries_.empty())
        return nullptr;
    const entry& known = slot_of(text, hash);
    return known.text ? known.canonical() : nullptr;
}

void canonical_text_table::add(std::string_view kept, std::uint32_t hash, bool respelt)
{
    // Growing comes before the slot is looked up, because it replaces the entries that the
    // reference would point into.
    if ((count_ + 1) * 4 > entries_.size() * 3)
        grow();
    entry& free = slot_of(kept, hash);
    KIV_ASSERT(!free.text);
    free = {.hash = hash, .length = static_cast<std::uint32_t>(kept.size()), .respelt = respelt, .text = kept.data()};
    ++count_;
}

void canonical_text_table::grow()
{
    constexpr std::size_t first_size = 1024;
    std::vector<entry> old = std::move(entries_);
    entries_.assign(old.empty() ? first_size : old.size() * 2, entry{});
    count_ = 0;
    // The kept hash spares reading the whole text again to find its new place.
    for (const entry& each : old)
        if (each.text)
            add({each.text, each.length}, each.hash, each.respelt);
}

const char* canonical_text_table::canonical(std::string_view text, obstack& pool)
{
    const std::uint32_t hash = name_cache::hash_name(text);
    if (const char* known = find(text, hash))
        return known;
    canonical_spelling spelling = cp_canonical_spelling(text);
    if (!spelling.printed) { // said each time, as it would be without the table
        report_warning("internal error: string \"%s\" failed to be canonicalized", text);
        return pool.copy_string(text);
    }
    if (!spelling.changed) {
        const char* kept = pool.copy_string(text);
        add({kept, text.size()}, hash, false);
        return kept;
    }
    const char* canonical = pool.copy_string(*spelling.changed);
    // The canonical spelling is already a finished object in the pool, so this starts a second
    // one: the pointer, the text, then a null. `kept` points past the pointer, where
    // entry::canonical() expects the text to begin.
    pool.ptr_grow(canonical);
    pool.grow(text);
    pool.grow1('\0');
    const char* kept = static_cast<const char*>(pool.finish()) + sizeof canonical;
    add({kept, text.size()}, hash, true);
    return canonical;
}

const char* canonical_text_table::keep(std::string_view text, obstack& pool)
{
    const std::uint32_t hash = name_cache::hash_name(text);
    // A text that canonical() found to be spelt otherwise still gets that other spelling here.
    if (const char* known = find(text, hash))
        return known;
    const char* kept = pool.copy_string(text);
    add({kept, text.size()}, hash, false);
    return kept;
}

} // namespace kiv
