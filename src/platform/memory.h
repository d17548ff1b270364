// The sparse 32-bit address space in which programs run. A mapped page gets its storage when it is first touched.
#pragma once

#include "platform/platform.h"
#include "utility/byte_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kiv::platform {

// A set of these says what a program may do with a page; a page without any is not mapped.
using page_rights = unsigned;
constexpr page_rights no_rights = 0, may_read = 1, may_write = 2, may_execute = 4;

struct address_range {
    std::uint32_t start = 0;
    std::uint32_t size = 0;

    std::uint64_t end() const { return std::uint64_t{start} + size; }
};

class memory {
public:
    static constexpr std::uint32_t page_size = 4096;

    // Adds rights to every page that the range touches. Page 0 is never mapped.
    void map(address_range range, page_rights rights);
    void unmap(address_range range);
    bool is_free(address_range range) const;

    // The lowest free range at or above `from`, aligned to 64 KiB and with as much unmapped space on either side.
    std::optional<std::uint32_t> find_free(std::uint32_t from, std::uint32_t size) const;

    page_rights rights_at(std::uint32_t address) const;
    void set_rights_at(std::uint32_t address, page_rights rights);

    // The host's address of a byte whose page grants the right, else null. It is good to the end of that page.
    byte* locate(std::uint32_t address, page_rights right) { return locate_in(address, right, false); }

    // The same for a store of the program, which must take the slow way, `store`, into a page with a planted word.
    byte* locate_for_store(std::uint32_t address) { return locate_in(address, may_write, true); }

    // How many leading bytes of the range grant the right.
    std::size_t accessible_length(std::uint32_t address, std::size_t length, page_rights right) const;

    // These move the leading bytes that are mapped, whatever their rights, and answer how many that was.
    std::size_t read(std::uint32_t address, std::span<byte> buffer);
    std::size_t write(std::uint32_t address, std::span<const byte> data);

    // A planted word keeps what the debugger put there while the program runs: the bytes that the program stores
    // into it are set aside, for the debugger to take, instead of being made.
    void plant(std::uint32_t word_address);
    void lift(std::uint32_t word_address);

    // A store of the program, all of which it may write.
    void store(std::uint32_t address, std::span<const byte> data);

    // What the program has stored into planted words since the last call, one record for each word.
    bool has_planted_stores() const { return !planted_stores_.empty(); }
    std::vector<PlantedStore> take_planted_stores();

private:
    static constexpr std::uint32_t pages_per_table = 1024;
    static constexpr std::uint32_t table_span = pages_per_table * page_size;

    struct page {
        std::unique_ptr<std::array<byte, page_size>> bytes;
        std::uint8_t rights = no_rights;
        std::uint16_t planted_words = 0;
    };
    using page_table = std::array<page, pages_per_table>;

    byte* locate_in(std::uint32_t address, page_rights right, bool for_store)
    {
        const auto& table = tables_[address / table_span];
        if (!table)
            return nullptr;
        page& found = (*table)[address / page_size % pages_per_table];
        if (!(found.rights & right) || (for_store && found.planted_words))
            return nullptr;
        if (!found.bytes) [[unlikely]]
            give_storage(found);
        return found.bytes->data() + address % page_size;
    }

    static void give_storage(page& empty);
    page& page_at(std::uint32_t address);
    bool has_planted_word(address_range range) const;
    void set_aside(std::uint32_t address, byte value);

    std::array<std::unique_ptr<page_table>, 1024> tables_;
    std::set<std::uint32_t> planted_;
    std::vector<PlantedStore> planted_stores_;
};

} // namespace kiv::platform
