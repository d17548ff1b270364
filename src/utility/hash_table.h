// An open-addressing table of borrowed pointers, with prime sizes and double hashing. The order of a traversal follows
// from the hashes and the history of the table alone, so listings made from one are the same on every run.
#pragma once

#include "utility/byte_order.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

using hash_value = std::uint32_t;

hash_value hash_string(std::string_view text);
// Eight bytes at a time, for tables of many long names; the last steps mix every byte into the low bits, which pick a
// slot.
inline hash_value hash_words(std::string_view text)
{
    std::uint64_t hash = 0x9e3779b97f4a7c15 ^ text.size();
    std::size_t i = 0;
    // Most names are long: two words a turn spare a test of the loop.
    for (; i + 16 <= text.size(); i += 16) {
        std::uint64_t first, second;
        std::memcpy(&first, text.data() + i, sizeof first);
        std::memcpy(&second, text.data() + i + 8, sizeof second);
        hash = std::rotl((hash ^ first) * 0xbf58476d1ce4e5b9, 31);
        hash = std::rotl((hash ^ second) * 0xbf58476d1ce4e5b9, 31);
    }
    if (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        hash = std::rotl((hash ^ word) * 0xbf58476d1ce4e5b9, 31);
        i += 8;
    }
    // The last zero to seven bytes, the first of them low, read as two loads that may overlap rather than one by one.
    const auto* tail = reinterpret_cast<const byte*>(text.data() + i);
    const std::size_t left = text.size() - i;
    std::uint64_t rest = 0;
    if (left >= 4)
        rest = load_u32(tail, byte_order::little) |
               std::uint64_t{load_u32(tail + left - 4, byte_order::little)} << 8 * (left - 4);
    else if (left > 0)
        rest = std::uint64_t{tail[0]} | std::uint64_t{tail[left / 2]} << 8 * (left / 2) |
               std::uint64_t{tail[left - 1]} << 8 * (left - 1);
    hash = (hash ^ rest) * 0x94d049bb133111eb;
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9;
    hash ^= hash >> 29;
    return static_cast<hash_value>(hash);
}
hash_value iterative_hash(std::span<const byte> bytes, hash_value initial);

// For elements known by where they are. Addresses differ from run to run, so a table hashed so is for looking up
// alone: the order of its traversal would change with them.
inline hash_value hash_pointer(const void* pointer)
{
    return static_cast<hash_value>(reinterpret_cast<std::uintptr_t>(pointer) >> 3);
}
inline bool hash_pointers_equal(const void* a, const void* b)
{
    return a == b;
}

template <class T>
struct by_address_traits {
    static hash_value hash(const T& element) { return hash_pointer(&element); }
    static bool equal(const T& stored, const T& key) { return hash_pointers_equal(&stored, &key); }
};

// The first table size that is at least `least`.
std::uint32_t hash_table_prime(std::size_t least);

// Remainders by a fixed divisor, by multiplication.
class invariant_divisor {
public:
    explicit invariant_divisor(std::uint32_t divisor) : divisor_(divisor), reciprocal_(UINT64_MAX / divisor + 1) {}

    std::uint32_t remainder_of(std::uint32_t number) const
    {
        __extension__ using double_word = unsigned __int128;
        return static_cast<std::uint32_t>(double_word{reciprocal_ * number} * divisor_ >> 64);
    }

private:
    std::uint32_t divisor_;
    std::uint64_t reciprocal_;
};

// `Traits` has `static hash_value hash(const T&)` and, for every kind of key that is looked up,
// `static bool equal(const T& stored, const Key&)`. A key must hash as its element does.
template <class T, class Traits>
class hash_table {
public:
    explicit hash_table(std::size_t size_hint = 0) : hash_table(hash_table_prime(size_hint), sized{}) {}

    std::size_t size() const { return slots_.size(); }
    std::size_t element_count() const { return occupied_ - deleted_; }
    double collisions() const { return searches_ ? static_cast<double>(collisions_) / searches_ : 0; }

    template <class Key>
    T* find(const Key& key, hash_value hash) const
    {
        T* element = slots_[probe(key, hash)];
        return is_element(element) ? element : nullptr;
    }

    // The slot of the equal element, or an empty one in which the caller must store the new element at once.
    template <class Key>
    T*& find_slot(const Key& key, hash_value hash)
    {
        if (occupied_ * 4 >= size() * 3)
            expand();
        T*& slot = slots_[probe(key, hash)];
        if (slot == deleted_marker()) {
            slot = nullptr;
            --deleted_;
        } else if (!slot) {
            ++occupied_;
        }
        return slot;
    }

    // Returns the element that was removed, if any.
    template <class Key>
    T* remove(const Key& key, hash_value hash)
    {
        T*& slot = slots_[probe(key, hash)];
        if (!is_element(slot))
            return nullptr;
        ++deleted_;
        return std::exchange(slot, deleted_marker());
    }

    T* find(const T& element) const { return find(element, Traits::hash(element)); }
    T*& find_slot(const T& element) { return find_slot(element, Traits::hash(element)); }
    T* remove(const T& element) { return remove(element, Traits::hash(element)); }

    void clear()
    {
        constexpr std::size_t largest_kept_size = 0x40000;
        *this = hash_table(size() > largest_kept_size ? 256 : size());
    }

    // Calls `visit(T&)` in slot order for as long as it returns true. A sparse table is shrunk first.
    template <class Visit>
    void traverse(Visit visit)
    {
        if (is_sparse())
            expand();
        traverse_noresize(visit);
    }

    template <class Visit>
    void traverse_noresize(Visit visit) const
    {
        for (T* element : slots_)
            if (is_element(element) && !visit(*element))
                return;
    }

private:
    struct sized {};

    hash_table(std::uint32_t prime, sized) : slots_(prime), start_(prime), step_(prime - 2) {}

    static T* deleted_marker() { return reinterpret_cast<T*>(std::uintptr_t{1}); }
    static bool is_element(T* slot) { return reinterpret_cast<std::uintptr_t>(slot) > 1; }
    bool is_sparse() const { return element_count() * 8 < size() && size() > 32; }

    std::size_t next_index(std::size_t index, hash_value hash) const
    {
        index += 1 + step_.remainder_of(hash);
        return index < size() ? index : index - size();
    }

    // The slot of the equal element; else the first deleted slot on the way; else the empty slot that ended the search.
    template <class Key>
    std::size_t probe(const Key& key, hash_value hash) const
    {
        ++searches_;
        std::size_t first_deleted = size();
        for (std::size_t index = start_.remainder_of(hash);; index = next_index(index, hash), ++collisions_) {
            T* slot = slots_[index];
            if (!slot)
                return first_deleted < size() ? first_deleted : index;
            if (is_element(slot) && Traits::equal(*slot, key))
                return index;
            if (!is_element(slot) && first_deleted == size())
                first_deleted = index;
        }
    }

    // Rehashes, which drops the deleted markers, into about twice the live elements if the size no longer suits them.
    void expand()
    {
        const std::size_t live = element_count();
        hash_table fresh(live * 2 > size() || is_sparse() ? live * 2 : size());
        traverse_noresize([&](T& element) {
            const hash_value hash = Traits::hash(element);
            std::size_t index = fresh.start_.remainder_of(hash);
            while (fresh.slots_[index])
                index = fresh.next_index(index, hash);
            fresh.slots_[index] = &element;
            return true;
        });
        fresh.occupied_ = live;
        fresh.searches_ = searches_;
        fresh.collisions_ = collisions_;
        *this = std::move(fresh);
    }

    std::vector<T*> slots_;
    invariant_divisor start_;
    invariant_divisor step_;
    std::size_t occupied_ = 0; // deleted markers included
    std::size_t deleted_ = 0;
    mutable std::size_t searches_ = 0;
    mutable std::size_t collisions_ = 0;
};

} // namespace kiv
