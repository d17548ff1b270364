// The byte cache: a chained hash table whose stored copies lie in a pool, and whose chains and hashes lie apart
// from them in arrays of their own, where a walk along a chain finds them close together.
#include "symtab/byte_cache.h"

#include "ui/output.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace kiv {

namespace {

// Entries per bucket, on average, at which intern_full grows the table: 1021 buckets take 5105
// entries before the next call enlarges them.
constexpr std::size_t longest_average_chain = 5;

// Must stay in ascending order, since grow searches it for the first count above the present one:
// 0 gives 1021, and 1021 gives 2053.
constexpr std::size_t bucket_counts[] = {
    1021,    2053,    4099,    8191,     16381,    32771,    65537,     131071,    262144,    524287,     1048573,
    2097143, 4194301, 8388617, 16777213, 33554467, 67108859, 134217757, 268435459, 536870923, 1073741827, 2147483659};

struct spread {
    std::size_t maximum = 0;
    std::size_t median = 0;
};

// Sorts its own copy. An even count has the upper of its two middle values as the median, so 1, 2,
// 3, 4 gives 3.
spread spread_of(std::vector<std::size_t> numbers)
{
    if (numbers.empty())
        return {};
    std::ranges::sort(numbers);
    return {.maximum = numbers.back(), .median = numbers[numbers.size() / 2]};
}

// Of `whole`, the share by which `minuend` exceeds `subtrahend`.
std::string percentage(std::size_t minuend, std::size_t subtrahend, std::size_t whole)
{
    if (whole == 0)
        return "(not applicable)";
    // Subtracting as doubles lets the share be negative, where unsigned numbers would wrap: a
    // total of 100 against 150 gives -50%. The cast then drops the fraction, so 2 of 3 is 66%.
    double portion = static_cast<double>(minuend) - static_cast<double>(subtrahend);
    return string_printf("%3d%%", static_cast<long long>(portion * 100.0 / static_cast<double>(whole)));
}

// Equal upper halves give the same bit.
std::uint32_t half_hash_bit_of(std::uint32_t hash)
{
    // Upper halves 3 and 35 share bit 3, so a set bit only makes a walk worthwhile, while a clear
    // one proves the half absent. bcache::warm computes the same bit and must agree with this.
    return 1u << (hash >> 16 & 31);
}

} // namespace

std::uint32_t hash_continue(std::span<const byte> bytes, std::uint32_t start)
{
    for (byte b : bytes)
        start = (start * 16777619) ^ b;
    return start;
}

// Records that `equals` calls equal must come with the same hash and length, or they can be stored
// twice. The result stays at its address, since grow only relinks entries.
bcache::result bcache::intern_full(std::span<const byte> bytes, std::uint32_t hash,
                                   function_ref<bool(const void*)> equals)
{
    // Has to precede the choice of a chain: grow replaces the buckets, and on the first call,
    // where 0 >= 5 * 0 holds, it makes them, so the modulo below never divides by zero.
    if (unique_count_ >= longest_average_chain * buckets_.size())
        grow();
    ++total_count_;
    total_size_ += bytes.size();

    bucket& chain = buckets_[hash % buckets_.size()];
    const std::uint32_t half_hash_bit = half_hash_bit_of(hash);
    for (std::uint32_t number = chain.half_hashes & half_hash_bit ? chain.first : 0; number;
         number = links_[number - 1].next) {
        if (links_[number - 1].hash >> 16 != hash >> 16)
            continue;
        const stored_copy& copy = copies_[number - 1];
        if (copy.length == bytes.size() && equals(copy.bytes))
            return {.stored = copy.bytes, .added = false};
        ++half_hash_miss_count_;
    }

    auto* stored = static_cast<byte*>(cache_.allocate(bytes.size(), alignof(std::uint64_t)));
    if (!bytes.empty()) // an empty span may have no storage at all
        std::memcpy(stored, bytes.data(), bytes.size()); // a loop of byte copies, were it left to the compiler
    // Both arrays grow together, so one index serves both, and an entry's number is that index
    // plus one: the first entry is number 1, leaving 0 for the end of a chain. The new entry
    // becomes the chain's head.
    copies_.push_back({stored, bytes.size()});
    links_.push_back({chain.first, hash});
    chain = {.first = static_cast<std::uint32_t>(links_.size()), .half_hashes = chain.half_hashes | half_hash_bit};
    ++unique_count_;
    unique_size_ += bytes.size();
    return {.stored = stored, .added = true};
}

const void* bcache::intern(std::span<const byte> bytes)
{
    // The lengths are already known to be equal when this runs. An empty span may have a null
    // address, which memcmp does not allow even for no bytes.
    auto equals = [&](const void* stored) {
        return bytes.empty() || std::memcmp(bytes.data(), stored, bytes.size()) == 0;
    };
    return intern_full(bytes, hash_continue(bytes), equals).stored;
}

const char* bcache::intern_string(std::string_view text)
{
    // The view need not end in a NUL, so a terminated copy is interned, with its NUL counted: "ab"
    // is hashed and stored as three bytes.
    std::string terminated(text);
    return static_cast<const char*>(intern({reinterpret_cast<const byte*>(terminated.c_str()), text.size() + 1}));
}

void bcache::grow()
{
    ++expand_count_;
    expand_hash_count_ += unique_count_;

    const std::size_t* next_count = std::ranges::upper_bound(bucket_counts, buckets_.size());
    std::vector<bucket> grown(next_count != std::end(bucket_counts) ? *next_count : 2 * buckets_.size());
    for (bucket chain : buckets_)
        for (std::uint32_t number = chain.first; number;) {
            link& entry = links_[number - 1];
            bucket& target = grown[entry.hash % grown.size()];
            // Read before `entry` is relinked to the front of its new chain, or the rest of the
            // old chain would be lost.
            std::uint32_t next = entry.next;
            entry.next = std::exchange(target.first, number);
            target.half_hashes |= half_hash_bit_of(entry.hash);
            number = next;
        }
    buckets_ = std::move(grown);
}

void bcache::for_each(function_ref<void(void*)> visit)
{
    // Visits in the order of first storing. A visitor that changes hashed bytes leaves the entry
    // under its old hash, where a later equal string would miss it.
    for (const stored_copy& copy : copies_)
        visit(copy.bytes);
}

std::size_t bcache::memory_used() const
{
    return total_count_ == 0 ? 0 : cache_.memory_used();
}

void bcache::print_statistics(std::string_view type_name) const
{
    std::vector<std::size_t> chain_lengths, entry_sizes;
    for (bucket chain : buckets_) {
        std::size_t before = entry_sizes.size();
        for (std::uint32_t number = chain.first; number; number = links_[number - 1].next)
            entry_sizes.push_back(copies_[number - 1].length);
        chain_lengths.push_back(entry_sizes.size() - before);
    }
    // Has to be counted before the lengths are moved into spread_of.
    std::size_t empty_buckets = std::ranges::count(chain_lengths, 0u);
    spread chains = spread_of(std::move(chain_lengths));
    spread sizes = spread_of(std::move(entry_sizes));
    std::size_t structure_size =
        buckets_.size() * sizeof(bucket) + unique_count_ * (sizeof(link) + sizeof(stored_copy)) + unique_size_;

    filtered_printf("  Cached '%s' statistics:\n", type_name);
    filtered_printf("    Total object count:  %d\n", total_count_);
    filtered_printf("    Unique object count: %d\n", unique_count_);
    filtered_printf("    Percentage of duplicates, by count: %s\n",
                    percentage(total_count_, unique_count_, total_count_));
    filtered_printf("    Total object size:   %d\n", total_size_);
    filtered_printf("    Unique object size:  %d\n", unique_size_);
    filtered_printf("    Percentage of duplicates, by size:  %s\n\n",
                    percentage(total_size_, unique_size_, total_size_));

    filtered_printf("    Max entry size:     %d\n", sizes.maximum);
    filtered_printf("    Average entry size: %s\n",
                    unique_count_ ? std::to_string(unique_size_ / unique_count_) : "(not applicable)");
    filtered_printf("    Median entry size:  %d\n\n", sizes.median);

    filtered_printf("    Total memory used by bcache, including overhead: %d\n", structure_size);
    filtered_printf("    Percentage memory overhead: %s\n", percentage(structure_size, unique_size_, unique_size_));
    filtered_printf("    Net memory savings:         %s\n\n", percentage(total_size_, structure_size, total_size_));

    filtered_printf("    Hash table size:           %3d\n", buckets_.size());
    filtered_printf("    Hash table expands:        %d\n", expand_count_);
    filtered_printf("    Hash table hashes:         %d\n", total_count_ + expand_hash_count_);
    filtered_printf("    Half hash misses:          %d\n", half_hash_miss_count_);
    filtered_printf("    Hash table population:     %s\n", percentage(buckets_.size(), empty_buckets, buckets_.size()));
    filtered_printf("    Median hash chain length:  %3d\n", chains.median);
    filtered_printf("    Average hash chain length: %s\n",
                    buckets_.empty() ? "(not applicable)" : string_printf("%3d", unique_count_ / buckets_.size()));
    filtered_printf("    Maximum hash chain length: %3d\n\n", chains.maximum);
}

} // namespace kiv
