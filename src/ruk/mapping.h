// Bytes of a host file mapped read-only into memory, for contents that are asked for whole and never changed.
//
// A mapping shows what the file holds now, not what it held when it was mapped: a file rewritten in place (copied
// over, or truncated, by a build) would change the bytes under their readers, and the pages past its new end could
// not be touched at all. So each mapping holds a read lease on its file. When another process opens the file to write
// it, or truncates it, the host tells us and waits; the mapping's bytes are copied into memory of our own at the same
// address, and only then is the lease given up. A file that cannot be leased is not mapped.
#pragma once

#include "ruk/types.h"

#include <cstddef>
#include <optional>
#include <span>

namespace kiv {

// Owns its mapping, and unmaps it when it goes. The file may be closed in the meantime: the mapping holds on to it.
class ruk_mapping {
public:
    struct mapped_region; // the mapped pages and their lease, where the signal handler finds them

    ruk_mapping() = default;
    ruk_mapping(ruk_mapping&& other) noexcept { swap(other); }
    ruk_mapping& operator=(ruk_mapping other) noexcept
    {
        swap(other);
        return *this;
    }
    ~ruk_mapping();

    // SIZE bytes at AT of the regular file open for reading as DESCRIPTOR, which must hold them all.
    static std::optional<ruk_mapping> map_file(int descriptor, ruk_position at, size_t size);

    std::span<const byte> bytes() const { return view; }
    // Gives the host back the pages that have been touched. The bytes stay readable: the host reads them again, from
    // its cache of the file, when they are next touched.
    void release_pages() const;
    // The same for the whole pages between BEGIN and END that some mapping holds; other memory is left alone.
    static void release_pages_within(const void* begin, const void* end);
    size_t size() const { return view.size(); }
    explicit operator bool() const { return region != nullptr; }
    // Whether the bytes were copied, as the file was about to change.
    bool copied() const;

private:
    ruk_mapping(mapped_region* region, std::span<const byte> bytes) : region(region), view(bytes) {}
    void swap(ruk_mapping& other) noexcept;

    mapped_region* region = nullptr;
    std::span<const byte> view;
};

} // namespace kiv
