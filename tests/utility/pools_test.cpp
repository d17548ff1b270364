// The growing objects and chunk rules of the obstack, and the blocks of the object pool.
#include "utility/object_pool.h"
#include "utility/obstack.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {
namespace {

std::uintptr_t address_of(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// An allocator that records every chunk it gives and takes back, and can be told to fail.
struct chunk_log {
    std::vector<std::size_t> sizes;
    int freed = 0;
    bool fail = false;

    static void* allocate(void* argument, std::size_t size)
    {
        auto* log = static_cast<chunk_log*>(argument);
        if (log->fail)
            return nullptr;
        log->sizes.push_back(size);
        return ::operator new(size);
    }
    static void free(void* argument, void* chunk)
    {
        ++static_cast<chunk_log*>(argument)->freed;
        ::operator delete(chunk);
    }
};

TEST(obstack, builds_an_object_from_pieces_of_each_kind)
{
    obstack pool;
    pool.grow("ab", 2);
    pool.grow1('c');
    pool.blank(2);
    EXPECT_EQ(pool.object_size(), 5u);
    static_cast<char*>(pool.base())[3] = 'd';
    static_cast<char*>(pool.base())[4] = 0;
    const int number = 0x01020304;
    const void* pointer = &number;
    pool.int_grow(number);
    pool.ptr_grow(pointer);
    const auto* object = static_cast<const char*>(pool.finish());
    EXPECT_STREQ(object, "abcd");
    int read_number;
    std::memcpy(&read_number, object + 5, sizeof read_number);
    EXPECT_EQ(read_number, number);
    const void* read_pointer;
    std::memcpy(&read_pointer, object + 5 + sizeof(int), sizeof read_pointer);
    EXPECT_EQ(read_pointer, pointer);
    // The next object starts at the pool's alignment of 8.
    EXPECT_EQ(address_of(pool.base()) % 8, 0u);
    EXPECT_EQ(address_of(pool.base()) - address_of(object), (5 + sizeof(int) + sizeof(void*) + 7) / 8 * 8);
}

TEST(obstack, begins_with_the_chunk_size_alignment_and_allocator_it_is_given)
{
    struct row {
        std::size_t chunk_size, alignment, first_chunk, step;
    };
    for (const row& each : {row{0, 0, 4072, 8}, row{1000, 1, 1000, 1}, row{2000, 32, 2000, 32}}) {
        chunk_log log;
        {
            obstack pool;
            obstack_begin_with_arg(pool, each.chunk_size, each.alignment, chunk_log::allocate, chunk_log::free, &log);
            ASSERT_EQ(log.sizes, std::vector<std::size_t>{each.first_chunk});
            EXPECT_EQ(obstack_memory_used(pool), each.first_chunk);
            const void* first = pool.copy("x", 1);
            EXPECT_EQ(address_of(pool.alloc(1)) - address_of(first), each.step);
            EXPECT_EQ(address_of(first) % each.step, 0u);
        }
        EXPECT_EQ(log.freed, 1);
    }
}

TEST(obstack, moves_a_growing_object_to_a_chunk_with_an_eighth_more_and_frees_the_chunk_it_left)
{
    chunk_log log;
    obstack pool;
    obstack_begin_with_arg(pool, 0, 0, chunk_log::allocate, chunk_log::free, &log);
    const std::string text(4000, 'a');
    pool.grow(text);
    pool.grow(text);
    // The object of 4000 bytes and the request of 4000: 4000 + 4000 + 500 + 100.
    ASSERT_EQ(log.sizes, (std::vector<std::size_t>{4072, 8600}));
    EXPECT_EQ(log.freed, 1);
    EXPECT_EQ(obstack_memory_used(pool), 8600u);
    // The object has no NUL of its own: compare its bytes, not what follows them in the chunk.
    EXPECT_EQ(std::string_view(static_cast<const char*>(pool.finish()), 2 * text.size()), text + text);

    // An object that is not the first of its chunk leaves the chunk where it is.
    pool.grow(text);
    EXPECT_EQ(log.sizes.back(), 4000u + 100);
    EXPECT_EQ(log.freed, 1);
    EXPECT_EQ(obstack_memory_used(pool), 8600u + 4100);
}

TEST(obstack, an_empty_object_keeps_its_chunk_alive)
{
    chunk_log log;
    obstack pool;
    obstack_begin_with_arg(pool, 0, 0, chunk_log::allocate, chunk_log::free, &log);
    void* empty = pool.finish();
    EXPECT_EQ(pool.base(), empty); // the next object gets the same address
    pool.grow(std::string(5000, 'b'));
    EXPECT_EQ(log.sizes.size(), 2u);
    EXPECT_EQ(log.freed, 0);
    EXPECT_TRUE(obstack_contains(pool, empty));
}

TEST(obstack, frees_back_to_an_object_or_wholly)
{
    chunk_log log;
    obstack pool;
    obstack_begin_with_arg(pool, 0, 0, chunk_log::allocate, chunk_log::free, &log);
    const char* kept = pool.copy_string("kept");
    void* first_freed = pool.alloc(16);
    for (int i = 0; i < 10; ++i)
        pool.alloc(1000);
    const int chunks = static_cast<int>(log.sizes.size());
    ASSERT_GT(chunks, 2);

    obstack_free(pool, first_freed);
    EXPECT_EQ(log.freed, chunks - 1);
    EXPECT_EQ(pool.base(), first_freed);
    EXPECT_EQ(pool.alloc(16), first_freed);
    EXPECT_STREQ(kept, "kept");
    EXPECT_FALSE(obstack_contains(pool, nullptr));

    obstack_free(pool, nullptr);
    EXPECT_EQ(log.freed, chunks);
    EXPECT_EQ(obstack_memory_used(pool), 0u);
    EXPECT_DEATH(obstack_free(pool, &log), "");
}

TEST(obstack, a_chunk_that_cannot_be_had_calls_the_failure_handler)
{
    chunk_log log;
    obstack pool;
    obstack_begin_with_arg(pool, 0, 0, chunk_log::allocate, chunk_log::free, &log);
    log.fail = true;
    EXPECT_EXIT(pool.blank(5000), testing::ExitedWithCode(1), "^memory exhausted\n$");

    static bool called;
    called = false;
    obstack_alloc_failed_handler = [] { called = true; };
    EXPECT_THROW(pool.blank(5000), std::bad_alloc);
    EXPECT_TRUE(called);
    obstack_alloc_failed_handler = obstack_default_failure_handler;
}

TEST(obstack, stricter_alignments_are_padded_to)
{
    obstack pool;
    pool.copy_string("x");
    for (std::size_t alignment : {16, 32, 64}) {
        const void* block = pool.allocate(24, alignment);
        EXPECT_EQ(address_of(block) % alignment, 0u);
    }
}

TEST(object_pool, blocks_are_multiples_of_eight_and_big_ones_have_chunks_of_their_own)
{
    object_pool pool;
    const void* zero = pool.alloc(0);
    const void* also_zero = pool.alloc(0);
    EXPECT_EQ(address_of(also_zero) - address_of(zero), 8u);
    const void* odd = pool.alloc(13);
    EXPECT_EQ(address_of(pool.alloc(1)) - address_of(odd), 16u);

    // What fits comes from the small chunk in use. What does not gets a chunk of its own from 512 bytes on, and
    // leaves the small chunk in use; less starts a new small chunk.
    const void* small = pool.alloc(511);
    EXPECT_EQ(address_of(small) - address_of(odd), 24u);
    const std::size_t left = pool.bytes_left();
    ASSERT_GT(left, 600u);
    const void* filler = pool.alloc(left - 88);
    EXPECT_EQ(address_of(filler) - address_of(small), 512u);
    const void* big = pool.alloc(512);
    const void* after_big = pool.alloc(8);
    EXPECT_EQ(address_of(after_big) - address_of(filler), left - 88);
    EXPECT_TRUE(address_of(big) + 512 <= address_of(zero) || address_of(big) >= address_of(after_big) + 88);

    // Filling the small chunk starts another.
    std::uintptr_t previous = address_of(after_big);
    int jumps = 0;
    for (int i = 0; i < 20; ++i) {
        const std::uintptr_t block = address_of(pool.alloc(400));
        jumps += block != previous + (i == 0 ? 8 : 400);
        previous = block;
    }
    EXPECT_EQ(jumps, 2);
}

TEST(object_pool, frees_back_to_a_small_block)
{
    object_pool pool;
    const char* kept = pool.copy_string("kept");
    void* block = pool.alloc(100);
    void* big_before = pool.alloc(4000);
    void* next = pool.alloc(64);
    for (int i = 0; i < 30; ++i)
        pool.alloc(i % 3 == 0 ? 1000 : 300);

    pool.free_block(next);
    EXPECT_EQ(pool.alloc(64), next);
    std::memset(big_before, 1, 4000); // kept: it was made before the block
    EXPECT_STREQ(kept, "kept");

    pool.free_block(block);
    EXPECT_EQ(pool.alloc(100), block);
    EXPECT_DEATH(pool.free_block(big_before), "");
}

TEST(object_pool, freeing_back_to_a_big_block_resumes_where_it_was_made)
{
    object_pool pool;
    pool.alloc(40);
    void* big = pool.alloc(4096);
    void* after = pool.alloc(40);
    for (int i = 0; i < 30; ++i)
        pool.alloc(i % 2 ? 700 : 200);

    pool.free_block(big);
    EXPECT_EQ(pool.alloc(40), after);
    const int elsewhere = 0;
    EXPECT_DEATH(pool.free_block(&elsewhere), "");
    ASSERT_NE(object_pool_create(), nullptr);
}

} // namespace
} // namespace kiv
