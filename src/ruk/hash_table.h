// A chained hash table keyed by strings, whose entries never move. Its users extend the entry by deriving from it.
// The order of a traversal decides the order of a link's output symbols, so the hash function and the sizes are fixed.
#pragma once

#include "utility/function_ref.h"
#include "utility/obstack.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

struct ruk_hash_entry {
    ruk_hash_entry* next = nullptr;
    std::string_view string;
    uint32_t hash = 0;
};

// What a lookup does about a key that is not there.
enum class ruk_hash_mode {
    find,
    create,      // the caller keeps the key's text alive
    create_copy, // the table does
};

uint32_t ruk_hash_string(std::string_view string);

// The number of buckets that tables start with unless told otherwise.
uint32_t ruk_hash_default_size();
// Later tables start with the first of the starting sizes that holds N, or with the largest.
void ruk_hash_set_default_size(uint32_t n);

class ruk_hash_table_base {
public:
    explicit ruk_hash_table_base(uint32_t size) : buckets(size) {}
    virtual ~ruk_hash_table_base() = default;

    // The text of STRING is not copied.
    void rename(ruk_hash_entry* entry, std::string_view string);
    void replace(const ruk_hash_entry* old_entry, ruk_hash_entry* new_entry);

    size_t bucket_count() const { return buckets.size(); }
    uint32_t count() const { return entry_count; }

    // What a user that takes back every entry made since saves first; the entries themselves are its own to save.
    struct layout {
        std::vector<ruk_hash_entry*> buckets;
        uint32_t entry_count = 0;
    };
    layout save_layout() const { return {buckets, entry_count}; }
    void restore_layout(layout saved)
    {
        buckets = std::move(saved.buckets);
        entry_count = saved.entry_count;
    }

    obstack memory; // holds the entries and the copied keys

protected:
    ruk_hash_entry* lookup_entry(std::string_view string, ruk_hash_mode mode);
    void traverse_entries(function_ref<bool(ruk_hash_entry*)> visit);

private:
    virtual ruk_hash_entry* new_entry() = 0;

    ruk_hash_entry*& link_to(const ruk_hash_entry* entry);
    void push(ruk_hash_entry* entry);
    void grow();

    std::vector<ruk_hash_entry*> buckets;
    uint32_t entry_count = 0;
    bool frozen = false;
};

template <typename Entry = ruk_hash_entry>
class ruk_hash_table : public ruk_hash_table_base {
public:
    explicit ruk_hash_table(uint32_t size = ruk_hash_default_size()) : ruk_hash_table_base(size) {}

    Entry* lookup(std::string_view string, ruk_hash_mode mode = ruk_hash_mode::find)
    {
        return static_cast<Entry*>(lookup_entry(string, mode));
    }

    // Stops when VISIT answers false. The table does not grow meanwhile.
    void traverse(function_ref<bool(Entry&)> visit)
    {
        traverse_entries([&](ruk_hash_entry* entry) { return visit(*static_cast<Entry*>(entry)); });
    }

    // A table whose entries are larger than Entry overrides this.
    Entry* new_entry() override { return memory.make<Entry>(); }
};

} // namespace kiv
