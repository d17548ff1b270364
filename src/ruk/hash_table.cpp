// The chained hash table.
#include "ruk/hash_table.h"

#include "ruk/report.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kiv {

namespace {

// Must stay in ascending order for the binary search that picks from it.
constexpr uint32_t starting_sizes[] = {31, 61, 127, 251, 509, 1021, 2039, 4091, 8191, 16381, 32749};
constexpr uint32_t largest_starting_size = 65537;

constexpr uint32_t growth_sizes[] = {31,       61,        127,       251,       509,       1021,     2039,
                                     4093,     8191,      16381,     32749,     65521,     131071,   262139,
                                     524287,   1048573,   2097143,   4194301,   8388593,   16777213, 33554393,
                                     67108859, 134217689, 268435399, 536870909, 1073741789};

// This first value is not one of the starting sizes; it holds until the setter is called, and
// asking for 4051 then gives 4091.
uint32_t default_size = 4051;

} // namespace

uint32_t ruk_hash_string(std::string_view string)
{
    uint32_t hash = 0;
    auto mix = [&](uint32_t value) {
        hash += value + (value << 17);
        hash ^= hash >> 2;
    };
    // Reading bytes as unsigned keeps the hash the same whether or not plain char is signed. The
    // length is mixed in last.
    for (unsigned char c : string)
        mix(c);
    mix(static_cast<uint32_t>(string.size()));
    return hash;
}

uint32_t ruk_hash_default_size()
{
    return default_size;
}

void ruk_hash_set_default_size(uint32_t n)
{
    // The first size not below N is taken: 61 gives 61, 62 gives 127, and 40000 is beyond the list
    // and gives 65537.
    const uint32_t* size = std::ranges::lower_bound(starting_sizes, n);
    default_size = size == std::end(starting_sizes) ? largest_starting_size : *size;
}

// The table needs at least one bucket, as the hash is reduced modulo their number.
ruk_hash_entry* ruk_hash_table_base::lookup_entry(std::string_view string, ruk_hash_mode mode)
{
    const uint32_t hash = ruk_hash_string(string);
    for (ruk_hash_entry* entry = buckets[hash % buckets.size()]; entry; entry = entry->next)
        if (entry->hash == hash && entry->string == string)
            return entry;
    if (mode == ruk_hash_mode::find)
        return nullptr;

    ruk_hash_entry* entry = new_entry();
    entry->string =
        mode == ruk_hash_mode::create_copy ? std::string_view(memory.copy_string(string), string.size()) : string;
    entry->hash = hash;
    push(entry);
    // With 31 buckets the limit is 31 * 3 / 4 = 23, so the 24th entry makes the table grow to 61.
    // While frozen it just gets longer chains.
    if (++entry_count > buckets.size() * 3 / 4 && !frozen)
        grow();
    return entry;
}

void ruk_hash_table_base::traverse_entries(function_ref<bool(ruk_hash_entry*)> visit)
{
    // Growing would relink the chains under the walk. The next link is read after the visit, so
    // VISIT must not rename the entry it is given.
    frozen = true;
    bool wanted = true;
    for (size_t index = 0; wanted && index < buckets.size(); ++index)
        for (ruk_hash_entry* entry = buckets[index]; wanted && entry; entry = entry->next)
            wanted = visit(entry);
    frozen = false;
}

void ruk_hash_table_base::rename(ruk_hash_entry* entry, std::string_view string)
{
    // Unlinking comes first, because link_to finds the bucket by the old hash. An entry that
    // already has the new key is not looked for, and would be hidden behind this one.
    link_to(entry) = entry->next;
    entry->string = string;
    entry->hash = ruk_hash_string(string);
    push(entry);
}

void ruk_hash_table_base::replace(const ruk_hash_entry* old_entry, ruk_hash_entry* new_entry)
{
    // Only the incoming link changes, so the new entry must already carry the old one's key, hash
    // and next.
    link_to(old_entry) = new_entry;
}

// Returns the pointer that leads to the entry, either the bucket's head or its predecessor's next,
// so callers can relink without treating the head apart. An entry that is not in the table aborts.
ruk_hash_entry*& ruk_hash_table_base::link_to(const ruk_hash_entry* entry)
{
    for (ruk_hash_entry** link = &buckets[entry->hash % buckets.size()]; *link; link = &(*link)->next)
        if (*link == entry)
            return *link;
    RUK_ABORT();
}

void ruk_hash_table_base::push(ruk_hash_entry* entry)
{
    entry->next = std::exchange(buckets[entry->hash % buckets.size()], entry);
}

// A run of entries with one hash value moves as a piece, which keeps equal keys together and in their order.
void ruk_hash_table_base::grow()
{
    // Picks the first size strictly larger than the present one, so 4051 grows to 4093. Past the
    // last size the table freezes.
    const uint32_t* size = std::ranges::upper_bound(growth_sizes, buckets.size());
    if (size == std::end(growth_sizes)) {
        frozen = true;
        return;
    }
    // The loop walks the old buckets while the member already holds the new, empty ones. Entries
    // are relinked, not copied, so pointers to them stay valid.
    for (ruk_hash_entry* first : std::exchange(buckets, std::vector<ruk_hash_entry*>(*size))) {
        while (first) {
            ruk_hash_entry* last = first;
            while (last->next && last->next->hash == first->hash)
                last = last->next;
            // Saved before the run's tail is linked into its new bucket, which would otherwise
            // lose the rest of the old chain.
            ruk_hash_entry* rest = last->next;
            last->next = std::exchange(buckets[first->hash % *size], first);
            first = rest;
        }
    }
}

} // namespace kiv
