// Heap blocks of the library: the error they leave behind, the size rule of arrays, and what a failed move keeps.
#include "ruk/fixture.h"

#include "ruk/heap.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

using heap = ruk_test;

TEST_F(heap, an_array_is_refused_when_its_size_does_not_fit_in_32_bits)
{
    // Three of the refused products are exactly 2^32, which 32 bits would turn into 0, a request
    // for nothing. The accepted rows show that one large factor is no reason to refuse.
    const struct {
        uint32_t count, size;
        bool fits;
    } cases[] = {
        {0x10000, 0x10000, false}, {0x20000, 0x8000, false}, {0xffffffff, 2, false}, {2, 0x80000000, false},
        {0x10000, 1, true},        {1, 0x20000, true},       {0xffff, 16, true},     {0x300, 0x300, true},
    };
    for (const auto& each : cases) {
        // Success leaves the error as it was, so it is reset before each of the three calls;
        // otherwise an earlier refusal would show up in the next check.
        ruk_set_error(ruk_error_type::no_error);
        const ruk_heap_block plain = ruk_malloc_array(each.count, each.size);
        EXPECT_EQ(bool(plain), each.fits) << each.count << " x " << each.size;
        EXPECT_EQ(ruk_get_error(), each.fits ? ruk_error_type::no_error : ruk_error_type::no_memory);

        ruk_set_error(ruk_error_type::no_error);
        const ruk_heap_block zeroed = ruk_zmalloc_array(each.count, each.size);
        EXPECT_EQ(bool(zeroed), each.fits);
        if (zeroed) {
            const std::span<const byte> bytes(zeroed.get(), size_t{each.count} * each.size);
            EXPECT_TRUE(std::ranges::all_of(bytes, [](byte b) { return b == 0; }));
        }

        ruk_heap_block moved = ruk_malloc(4);
        ASSERT_TRUE(moved);
        ruk_set_error(ruk_error_type::no_error);
        // The block is passed by reference and is emptied only if the move succeeds.
        const ruk_heap_block grown = ruk_realloc_array(moved, each.count, each.size);
        EXPECT_EQ(bool(grown), each.fits);
        EXPECT_EQ(bool(moved), !each.fits) << "a refused move keeps the block";
        EXPECT_EQ(ruk_get_error(), each.fits ? ruk_error_type::no_error : ruk_error_type::no_memory);
    }
}

TEST_F(heap, nothing_asked_for_is_no_failure)
{
    // An error from before must survive: a null result for size 0 is not a failure, and only the
    // error tells the two apart.
    ruk_set_error(ruk_error_type::wrong_format);
    EXPECT_FALSE(ruk_malloc(0));
    EXPECT_FALSE(ruk_zmalloc(0));
    EXPECT_FALSE(ruk_malloc_array(0, 0xffffffff));
    EXPECT_FALSE(ruk_zmalloc_array(0x80000, 0));
    EXPECT_EQ(ruk_get_error(), ruk_error_type::wrong_format);
}

TEST_F(heap, a_block_moves_with_its_bytes)
{
    ruk_heap_block none;
    ruk_heap_block first = ruk_realloc(none, 3);
    ASSERT_TRUE(first) << "a move of no block allocates";
    std::memcpy(first.get(), "abc", 3);

    // The new size is far larger, and the bytes must come along even if the block has to move.
    ruk_heap_block second = ruk_realloc(first, 0x100000);
    ASSERT_TRUE(second);
    EXPECT_FALSE(first);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(second.get()), 3), "abc");

    // Takes the block over for good, unlike ruk_realloc, which leaves it with the caller on
    // failure. Shrinking keeps the first bytes.
    ruk_heap_block third = ruk_realloc_or_free(std::move(second), 2);
    ASSERT_TRUE(third);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(third.get()), 2), "ab");
}

} // namespace
} // namespace kiv
