// Bytes of a host file mapped read-only into memory, for contents that are asked for whole and never changed.
#pragma once

#include "ruk/types.h"

#include <cstddef>
#include <span>

namespace kiv {

// Owns its mapping, and unmaps it when it goes. The file may be closed in the meantime: the mapping holds on to it.
class ruk_mapping {
public:
    ruk_mapping() = default;
    // START and LENGTH are the whole mapping, whose pages BYTES lie in.
    ruk_mapping(void* start, size_t length, std::span<const byte> bytes) : start(start), length(length), view(bytes) {}
    ruk_mapping(ruk_mapping&& other) noexcept { swap(other); }
    ruk_mapping& operator=(ruk_mapping other) noexcept
    {
        swap(other);
        return *this;
    }
    ~ruk_mapping();

    std::span<const byte> bytes() const { return view; }
    // Gives the host back the pages that have been touched. The bytes stay readable: the host reads them again, from
    // its cache of the file, when they are next touched.
    void release_pages() const;
    size_t size() const { return view.size(); }
    explicit operator bool() const { return start != nullptr; }

private:
    void swap(ruk_mapping& other) noexcept;

    void* start = nullptr;
    size_t length = 0;
    std::span<const byte> view;
};

} // namespace kiv
