// A map from 32-bit offsets to borrowed pointers, open-addressed in flat arrays. A large unit's DIEs look up hundreds of
// thousands of types by offset, most of them more than once; a probe here reads one array of keys, where a node-based
// map would follow a pointer per lookup and keep a heap block per entry.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace kiv {

template <class T>
class offset_table {
public:
    using key_type = std::uint32_t;
    // No entry has this key: in 32-bit DWARF it is never an offset.
    static constexpr key_type no_key = std::numeric_limits<key_type>::max();

    // Null when the key has no entry.
    T* find(key_type key) const
    {
        if (count_ == 0 || key == no_key)
            return nullptr;
        for (std::size_t at = first_slot(key);; at = (at + 1) & mask_) {
            if (keys_[at] == key)
                return values_[at];
            if (keys_[at] == no_key)
                return nullptr;
        }
    }

    // The entry of the key, made null when it had none. The key must not be no_key.
    T*& operator[](key_type key)
    {
        if (2 * (count_ + 1) > capacity())
            grow();
        std::size_t at = first_slot(key);
        for (; keys_[at] != no_key; at = (at + 1) & mask_)
            if (keys_[at] == key)
                return values_[at];
        ++count_;
        keys_[at] = key;
        values_[at] = nullptr;
        return values_[at];
    }

    std::size_t size() const { return count_; }

    // Calls `visit(key, value)` for each entry, in no particular order.
    template <class Visit>
    void for_each(Visit visit) const
    {
        for (std::size_t at = 0; at < capacity(); ++at)
            if (keys_[at] != no_key)
                visit(keys_[at], values_[at]);
    }

private:
    std::size_t capacity() const { return keys_ ? mask_ + 1 : 0; }

    // Offsets of one unit are close together and often evenly spaced: multiplying spreads them.
    std::size_t first_slot(key_type key) const
    {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9e3779b97f4a7c15) >> shift_) & mask_;
    }

    void grow()
    {
        const std::size_t old_capacity = capacity();
        const std::size_t new_capacity = old_capacity ? 2 * old_capacity : 64;
        std::unique_ptr<key_type[]> old_keys = std::exchange(keys_, std::make_unique_for_overwrite<key_type[]>(new_capacity));
        std::unique_ptr<T*[]> old_values = std::exchange(values_, std::make_unique_for_overwrite<T*[]>(new_capacity));
        mask_ = new_capacity - 1;
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(new_capacity));
        std::fill_n(keys_.get(), new_capacity, no_key);
        for (std::size_t i = 0; i < old_capacity; ++i)
            if (old_keys[i] != no_key) {
                std::size_t at = first_slot(old_keys[i]);
                while (keys_[at] != no_key)
                    at = (at + 1) & mask_;
                keys_[at] = old_keys[i];
                values_[at] = old_values[i];
            }
    }

    std::unique_ptr<key_type[]> keys_;
    std::unique_ptr<T*[]> values_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t count_ = 0;
};

} // namespace kiv
