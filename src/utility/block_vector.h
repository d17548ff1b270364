// A sequence that grows a block at a time.
//
// A table that is filled once, to a size that nobody knows beforehand, wastes up to half of a vector's storage once it
// is full, and needs the old storage and the new at once each time it grows. This one wastes at most a block, and
// once past its first block copies nothing as it grows, so that what it holds from then on stays where it is. The
// first block grows as a vector does, so that a small table takes little. Elements are found by index through one
// more read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace kiv {

template <typename T, std::size_t block_length = 4096> class block_vector {
    static_assert((block_length & (block_length - 1)) == 0, "the index is split by bits");

public:
    // Walks a block's elements through a pointer, and looks the next block up only at its end.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const block_vector* owner, std::size_t index)
            : owner_(owner), index_(index), at_(index < owner->size_ ? &(*owner)[index] : nullptr)
        {
        }
        const T& operator*() const { return *at_; }
        const T* operator->() const { return at_; }
        const_iterator& operator++()
        {
            ++at_;
            if (++index_ % block_length == 0 && index_ < owner_->size_)
                at_ = owner_->blocks_[index_ / block_length].get();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const block_vector* owner_ = nullptr;
        std::size_t index_ = 0;
        const T* at_ = nullptr;
    };

    T& operator[](std::size_t index) { return blocks_[index / block_length][index % block_length]; }
    const T& operator[](std::size_t index) const { return blocks_[index / block_length][index % block_length]; }
    T& back() { return (*this)[size_ - 1]; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    T& push_back(const T& value)
    {
        if (size_ < block_length) {
            if (size_ == first_block_length_)
                grow_first_block();
        } else if (size_ % block_length == 0) {
            blocks_.push_back(std::make_unique<T[]>(block_length));
        }
        T& placed = blocks_.back()[size_ % block_length];
        placed = value;
        ++size_;
        return placed;
    }

    // Visits the elements in order, a block at a time.
    template <typename Visit> void for_each(Visit visit) const
    {
        for (std::size_t start = 0; start < size_; start += block_length) {
            const T* block = blocks_[start / block_length].get();
            const std::size_t length = std::min(block_length, size_ - start);
            for (std::size_t i = 0; i < length; ++i)
                visit(block[i]);
        }
    }

    // Only the list of blocks is made room for: the blocks come as they are filled.
    void reserve(std::size_t count) { blocks_.reserve((count + block_length - 1) / block_length); }

    void clear()
    {
        blocks_.clear();
        size_ = first_block_length_ = 0;
    }

private:
    void grow_first_block()
    {
        constexpr std::size_t least_length = 16;
        const std::size_t length = std::min(block_length, std::max(least_length, 2 * first_block_length_));
        std::unique_ptr<T[]> grown = std::make_unique<T[]>(length);
        for (std::size_t i = 0; i < size_; ++i)
            grown[i] = blocks_[0][i];
        if (blocks_.empty())
            blocks_.push_back(std::move(grown));
        else
            blocks_[0] = std::move(grown);
        first_block_length_ = length;
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t first_block_length_ = 0;
};

} // namespace kiv
