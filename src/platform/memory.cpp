// The address space's page tables.
#include "platform/memory.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kiv::platform {

namespace {

// Keeps the address space as a table of 1024 page tables, each made when a page in it is first
// changed, with 1024 pages of 4 KiB apiece. Mapping only records rights; zeroed storage comes when
// a byte is first located. Every mapped page has may_read, so that right doubles as the test for
// being mapped. Planted words are held in an ordered set and also counted in their pages, and the
// count is what sends a program's stores to the slower `store`, which sets aside the bytes that
// would hit them.
constexpr std::uint64_t address_space_end = std::uint64_t{1} << 32;
constexpr std::uint32_t allocation_unit = 0x10000;

// Calls `visit` with the address of each page that the range touches.
template <typename Visit>
void for_each_page(address_range range, Visit visit)
{
    // An empty range visits nothing. Addresses are 64-bit here so that the loop can end at 4 GiB
    // instead of wrapping. Four bytes at 0x1ffe visit pages 0x1000 and 0x2000.
    const std::uint64_t end = range.size ? std::min(range.end(), address_space_end) : 0;
    for (std::uint64_t page = range.start - range.start % memory::page_size; page < end; page += memory::page_size)
        visit(static_cast<std::uint32_t>(page));
}

std::size_t bytes_left_in_page(std::uint32_t address)
{
    return memory::page_size - address % memory::page_size;
}

} // namespace

void memory::give_storage(page& empty)
{
    empty.bytes = std::make_unique<std::array<byte, page_size>>();
}

memory::page& memory::page_at(std::uint32_t address)
{
    auto& table = tables_[address / table_span];
    if (!table)
        table = std::make_unique<page_table>();
    return (*table)[address / page_size % pages_per_table];
}

page_rights memory::rights_at(std::uint32_t address) const
{
    const auto& table = tables_[address / table_span];
    return table ? (*table)[address / page_size % pages_per_table].rights : 0u;
}

void memory::set_rights_at(std::uint32_t address, page_rights rights)
{
    // Replaces the rights, where `map` adds to them. Page 0 is passed over silently, so null
    // pointers of a program keep faulting.
    if (address >= page_size)
        page_at(address).rights = static_cast<std::uint8_t>(rights | may_read);
}

void memory::map(address_range range, page_rights rights)
{
    for_each_page(range, [&](std::uint32_t address) { set_rights_at(address, rights_at(address) | rights); });
}

void memory::unmap(address_range range)
{
    for_each_page(range, [&](std::uint32_t address) { page_at(address) = {}; });
    const auto first = planted_.lower_bound(range.start);
    // A range that reaches the top ends at 0x100000000, which would become 0 as a 32-bit key and
    // put `last` before `first`.
    const auto last = range.end() > std::numeric_limits<std::uint32_t>::max()
                          ? planted_.end()
                          : planted_.lower_bound(static_cast<std::uint32_t>(range.end()));
    planted_.erase(first, last);
    std::erase_if(planted_stores_, [&](const PlantedStore& each) {
        return each.address >= range.start && each.address < range.end();
    });
}

bool memory::is_free(address_range range) const
{
    // The end is tested here because for_each_page cuts the range off at 4 GiB and would hide the
    // excess.
    bool free = range.start >= page_size && range.end() <= address_space_end;
    for_each_page(range, [&](std::uint32_t address) { free = free && rights_at(address) == no_rights; });
    return free;
}

std::optional<std::uint32_t> memory::find_free(std::uint32_t from, std::uint32_t size) const
{
    std::uint64_t start = std::max(from, allocation_unit);
    // The probe starts one unit below the candidate to check the gap there, and succeeds one unit
    // past its end. A mapped page moves the candidate beyond a whole free unit: one at 0x60013000
    // gives 0x60030000, with the gap from 0x60020000. The probe need not go back, since the new
    // gap lies ahead of it.
    for (std::uint64_t probe = start - allocation_unit; probe < address_space_end; probe += page_size) {
        if (probe >= start + size + allocation_unit)
            return static_cast<std::uint32_t>(start);
        if (rights_at(static_cast<std::uint32_t>(probe)) != no_rights)
            start = probe - probe % allocation_unit + 2 * allocation_unit;
    }
    return std::nullopt;
}

std::size_t memory::accessible_length(std::uint32_t address, std::size_t length, page_rights right) const
{
    // A range that wraps ends at page 0.
    std::size_t done = 0;
    while (done < length && (rights_at(address) & right)) {
        const std::size_t piece = bytes_left_in_page(address);
        done += piece;
        address += static_cast<std::uint32_t>(piece);
    }
    // Whole pages were counted, so the sum may exceed what was asked for.
    return std::min(done, length);
}

std::size_t memory::read(std::uint32_t address, std::span<byte> buffer)
{
    const std::size_t length = accessible_length(address, buffer.size(), may_read);
    for (std::size_t done = 0, piece; done < length; done += piece, address += static_cast<std::uint32_t>(piece)) {
        piece = std::min(length - done, bytes_left_in_page(address));
        // `locate` cannot answer null here, because accessible_length has already checked these
        // pages.
        std::copy_n(locate(address, may_read), piece, buffer.data() + done);
    }
    return length;
}

std::size_t memory::write(std::uint32_t address, std::span<const byte> data)
{
    const std::size_t length = accessible_length(address, data.size(), may_read);
    for (std::size_t done = 0, piece; done < length; done += piece, address += static_cast<std::uint32_t>(piece)) {
        piece = std::min(length - done, bytes_left_in_page(address));
        // Asks for may_read, so it also fills pages that the program may not write, and it
        // overwrites planted words directly.
        std::copy_n(data.data() + done, piece, locate(address, may_read));
    }
    return length;
}

void memory::plant(std::uint32_t word_address)
{
    // The insertion comes last, so a misaligned, unmapped or repeated address changes neither the
    // set nor the count.
    if (word_address % 4 == 0 && rights_at(word_address) != no_rights && planted_.insert(word_address).second)
        ++page_at(word_address).planted_words;
}

void memory::lift(std::uint32_t word_address)
{
    if (planted_.erase(word_address))
        --page_at(word_address).planted_words;
}

bool memory::has_planted_word(address_range range) const
{
    // Rounded down because a store may begin inside a word: one at 0x1002 touches the word planted
    // at 0x1000.
    const auto found = planted_.lower_bound(range.start - range.start % 4);
    return found != planted_.end() && *found < range.end();
}

// Stores into one word are gathered into one record, so that a loop that stores there does not pile them up.
void memory::set_aside(std::uint32_t address, byte value)
{
    const std::uint32_t word = address - address % 4;
    auto found = std::ranges::find(planted_stores_, word, &PlantedStore::address);
    if (found == planted_stores_.end())
        found = planted_stores_.insert(found, PlantedStore{.address = word});
    // A byte stored at 0x1002 sets bit 2 and bytes[2] of the record for 0x1000; a later store
    // there replaces the value.
    found->stored |= static_cast<std::uint8_t>(1u << (address % 4));
    found->bytes[address % 4] = value;
}

void memory::store(std::uint32_t address, std::span<const byte> data)
{
    if (planted_.empty() || !has_planted_word({address, static_cast<std::uint32_t>(data.size())})) {
        write(address, data);
        return;
    }
    // Goes byte by byte since a store may straddle words. With 0x1000 planted, four bytes at
    // 0x1002 have two set aside and two written at 0x1004.
    for (std::size_t i = 0; i < data.size(); i++) {
        const auto at = static_cast<std::uint32_t>(address + i);
        if (planted_.contains(at - at % 4))
            set_aside(at, data[i]);
        else
            *locate(at, may_read) = data[i];
    }
}

std::vector<PlantedStore> memory::take_planted_stores()
{
    return std::exchange(planted_stores_, {});
}

} // namespace kiv::platform
