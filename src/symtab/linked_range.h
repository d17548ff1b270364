// Lets a range-for walk a list that is linked through a member of its records.
#pragma once

#include <cstddef>
#include <iterator>

namespace kiv {

template <typename Record, Record* Record::*Link>
class linked_range {
public:
    struct iterator {
        using value_type = Record*;
        using difference_type = std::ptrdiff_t;

        Record* operator*() const { return record; }
        iterator& operator++()
        {
            record = record->*Link;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !record; }

        Record* record = nullptr;
    };

    explicit linked_range(Record* head) : head_(head) {}

    iterator begin() const { return {head_}; }
    std::default_sentinel_t end() const { return {}; }

private:
    Record* head_;
};

} // namespace kiv
