// Interns byte strings, so that equal ones are stored once and can be compared by address.
#pragma once

#include "utility/block_vector.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"
#include "utility/obstack.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

// The cache's own hash; `start` continues an earlier one.
std::uint32_t hash_continue(std::span<const byte> bytes, std::uint32_t start = 0);

class bcache {
public:
    struct result {
        void* stored; // aligned for pointers and 64-bit integers
        bool added;
    };

    // For records with padding or pointers, which the caller hashes and compares by their fields.
    result intern_full(std::span<const byte> bytes, std::uint32_t hash, function_ref<bool(const void*)> equals);
    // Reads where a record of that hash is looked up, so that interning it soon after finds that in the cache. The
    // reads for several records in a row overlap, where each lookup alone would wait for its own.
    std::uint32_t warm(std::uint32_t hash) const
    {
        if (buckets_.empty())
            return 0;
        const bucket& chain = buckets_[hash % buckets_.size()];
        std::uint32_t read = chain.first;
        if (chain.half_hashes & 1u << (hash >> 16 & 31))
            for (std::uint32_t number = chain.first; number; number = links_[number - 1].next)
                if (links_[number - 1].hash == hash)
                    read += *copies_[number - 1].bytes;
        return read;
    }
    const void* intern(std::span<const byte> bytes);
    // The stored copy ends in a NUL.
    const char* intern_string(std::string_view text);

    void for_each(function_ref<void(void*)> visit);
    std::size_t memory_used() const;
    void print_statistics(std::string_view type_name) const;

private:
    // A chain is walked through these alone, so that a stored copy is read only when its hash matches.
    struct link {
        std::uint32_t next; // the number of the next entry plus one; zero ends the chain
        std::uint32_t hash;
    };
    struct stored_copy {
        byte* bytes;
        std::size_t length;
    };

    struct bucket {
        std::uint32_t first; // the number of the chain's first entry plus one
        // A bit for each upper hash half met in the chain: most new strings need not walk it.
        std::uint32_t half_hashes;
    };

    void grow();

    obstack cache_{obstack::bulk_chunk_size, 0};
    std::vector<bucket> buckets_;
    std::vector<link> links_; // indexed, like copies_, by entry number
    // Read only where a hash matches. A reader fills it once, to a size that only its last record tells.
    block_vector<stored_copy> copies_;
    std::size_t unique_count_ = 0, total_count_ = 0;
    std::size_t unique_size_ = 0, total_size_ = 0;
    std::size_t expand_count_ = 0, expand_hash_count_ = 0, half_hash_miss_count_ = 0;
};

} // namespace kiv
