// The pool, the hash table, the splay tree, the block vector and the byte cursor.
#include "utility/block_vector.h"
#include "utility/byte_cursor.h"
#include "utility/file_name.h"
#include "utility/hash_table.h"
#include "utility/obstack.h"
#include "utility/splay_tree.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kiv {
namespace {

struct int_traits {
    // The cast comes before the product, so a large product wraps as unsigned arithmetic does
    // instead of overflowing an int.
    static hash_value hash(int number) { return static_cast<hash_value>(number) * 7; }
    static bool equal(int a, int b) { return a == b; }
};

TEST(hash_table, behaves_as_a_set)
{
    // The table holds pointers to elements and the pool holds the elements, so the pool is
    // declared first and destroyed last.
    obstack pool;
    hash_table<int, int_traits> table;
    std::set<int> model;
    // A fixed seed repeats the same steps in every run, so a failure can be reproduced.
    std::mt19937 random(1);
    for (int step = 0; step < 20000; ++step) {
        const int key = static_cast<int>(random() % 1000);
        ASSERT_EQ(table.find(key) != nullptr, model.contains(key));
        // For 15000 steps about one in three removes and the others insert. The last 5000 only
        // remove, which empties most of the table and gives it cause to shrink.
        if (step >= 15000 || random() % 3 == 0) {
            ASSERT_EQ(table.remove(key) != nullptr, model.erase(key) == 1);
        } else if (int*& slot = table.find_slot(key); !slot) {
            // find_slot answers a reference to the element's place, null when the key is new.
            // Writing through it completes the insertion, so the place is filled before the table
            // is used again.
            slot = pool.make<int>(key);
            model.insert(key);
        }
    }
    std::set<int> visited;
    table.traverse([&](int element) { return visited.insert(element).second; });
    EXPECT_EQ(visited, model);
    // size() counts places, not elements; element_count() counts those.
    EXPECT_EQ(table.size(), hash_table_prime(2 * model.size())); // it has shrunk
}

// Elements known by address: an equal value elsewhere is another element.
TEST(hash_table, elements_by_address)
{
    const int numbers[] = {5, 5, 7};
    // The hash drops the three low bits, so two neighbouring ints, four bytes apart, can hash
    // alike. Only the comparison of addresses then tells them apart.
    EXPECT_EQ(hash_pointer(&numbers[1]), static_cast<hash_value>(reinterpret_cast<std::uintptr_t>(&numbers[1]) >> 3));
    hash_table<const int, by_address_traits<const int>> table;
    table.find_slot(numbers[0]) = &numbers[0];
    table.find_slot(numbers[2]) = &numbers[2];
    EXPECT_EQ(table.find(numbers[0], hash_pointer(&numbers[0])), &numbers[0]);
    EXPECT_EQ(table.find(numbers[1], hash_pointer(&numbers[1])), nullptr);
    EXPECT_EQ(table.remove(numbers[2]), &numbers[2]);
    EXPECT_EQ(table.element_count(), 1u);
}

TEST(hash_table, sizes_are_the_largest_primes_below_powers_of_two)
{
    const auto is_prime = [](std::uint64_t number) {
        // Trial division up to the square root, in 64 bits so that the square cannot overflow for
        // numbers near 2^32.
        for (std::uint64_t divisor = 2; divisor * divisor <= number; ++divisor)
            if (number % divisor == 0)
                return false;
        return true;
    };
    for (int bits = 3; bits <= 32; ++bits) {
        std::uint64_t expected = std::uint64_t{1} << bits;
        while (!is_prime(expected))
            --expected;
        // Asking for 4 places gives 7, the largest prime up to 8, and asking for 8 gives 13. The
        // last round starts from 2^32, which is why expected has 64 bits.
        EXPECT_EQ(hash_table_prime(std::size_t{1} << (bits - 1)), expected);
    }
}

TEST(hash_table, hash_functions)
{
    EXPECT_EQ(hash_string(""), 0u);
    // Each step takes the hash times 67, plus the byte, less 113. For "a" that is 97 - 113 = -16,
    // which wraps to 0xfffffff0.
    EXPECT_EQ(hash_string("a"), 0xfffffff0u);
    // Bytes count as unsigned: 0x80 gives 128 - 113 = 15, where a signed char would give -241.
    EXPECT_EQ(hash_string("\x80"), 0x80u - 113);
    EXPECT_EQ(hash_string("a\xff"), 0xfffffff0u * 67 + 0xff - 113);
    // Capitals are folded and backslashes become slashes, but a byte outside ASCII keeps its
    // value.
    EXPECT_EQ(file_name_hash("D:\\\xe9"), hash_string("d:/\xe9"));

    // Every byte counts, wherever the blocks end.
    std::set<hash_value> hashes;
    // One byte set at each place of each length makes 325 inputs, and an insertion that finds its
    // hash already there fails the test.
    for (std::size_t length = 1; length <= 25; ++length)
        for (std::size_t set = 0; set < length; ++set) {
            std::vector<byte> bytes(length);
            bytes[set] = 1;
            EXPECT_TRUE(hashes.insert(iterative_hash(bytes, 0)).second);
        }
}

TEST(splay_tree, behaves_as_a_map)
{
    splay_tree<int, int> tree;
    std::map<int, int> model;
    std::mt19937 random(2);
    // Keys run from 0 to 299, so -1 can stand for no node.
    const auto key_of = [](const auto* node) { return node ? node->key : -1; };
    for (int step = 0; step < 20000; ++step) {
        const int key = static_cast<int>(random() % 300);
        if (random() % 2) {
            // The assignment inside the call gives the model the same value. A key that is already
            // there has its value replaced in both.
            tree.insert(key, model[key] = step);
            ASSERT_EQ(tree.root()->key, key);
        } else {
            // The key is often absent, so removal must leave the tree sound in that case too.
            tree.remove(key);
            model.erase(key);
        }
        const int probe = static_cast<int>(random() % 300);
        // Both neighbours are strict. With keys 3 and 5 and probe 5, lower_bound finds 5 and the
        // one before it is 3, while upper_bound finds the end, so there is no successor.
        const auto not_before = model.lower_bound(probe), after = model.upper_bound(probe);
        ASSERT_EQ(key_of(tree.predecessor(probe)), not_before == model.begin() ? -1 : std::prev(not_before)->first);
        ASSERT_EQ(key_of(tree.successor(probe)), after == model.end() ? -1 : after->first);
        ASSERT_EQ(tree.lookup(probe) != nullptr, model.contains(probe));
    }
    std::vector<std::pair<const int, int>> visited;
    // The comma makes the visitor answer 0, since any other value ends the walk.
    EXPECT_EQ(tree.for_each([&](const auto& node) { return visited.emplace_back(node.key, node.value), 0; }), 0);
    EXPECT_TRUE(std::ranges::equal(visited, model));
}

TEST(splay_tree, a_long_chain_is_no_danger)
{
    splay_tree<int, int> tree;
    // Each new largest key becomes the root with the whole former tree at its left, so ascending
    // keys make a chain 500000 nodes deep. A walk that called itself for each level could run out
    // of stack.
    for (int key = 0; key < 500000; ++key)
        tree.insert(key, 0);
    int count = 0;
    // The tenth visit answers -10, which ends the walk there and becomes its result.
    EXPECT_EQ(tree.for_each([&](const auto&) { return ++count < 10 ? 0 : -count; }), -10);
    EXPECT_EQ(count, 10);
    // Key 0 lies at the far end of the chain, and the lookup brings it up to the root.
    tree.lookup(0);
    EXPECT_EQ(tree.root()->key, 0);
}

// Keys and values are words that stand for resources; the tree says which it lets go of.
struct word_log {
    // The list is shared by every use of word_log, so a test clears it before it counts on the
    // contents.
    static inline std::vector<std::string> events;

    static void delete_key(splay_tree_key& key) { events.push_back("key " + std::to_string(key)); }
    static void delete_value(splay_tree_value& value) { events.push_back("value " + std::to_string(value)); }
    // data is the caller's pointer, passed through by the tree. It must point to an int that lives
    // as long as the tree, which counts blocks up here and down in deallocate.
    static void* allocate(std::size_t size, void* data)
    {
        ++*static_cast<int*>(data);
        return ::operator new(size);
    }
    static void deallocate(void* block, void* data)
    {
        --*static_cast<int*>(data);
        ::operator delete(block);
    }
};

TEST(splay_tree, lets_go_of_keys_and_values_through_the_callers_functions)
{
    word_log::events.clear();
    int live = 0;
    auto* tree = splay_tree_new_with_allocator(splay_tree_compare_ints, word_log::delete_key, word_log::delete_value,
                                               word_log::allocate, word_log::deallocate, &live);
    EXPECT_EQ(live, 1); // the record
    for (splay_tree_key key : {1, 2, 3})
        tree->insert(key, key * 10);
    tree->lookup(1);
    EXPECT_EQ(tree->root()->key, 1u);
    tree->insert(2, 21); // replaces only the value
    EXPECT_EQ(word_log::events, std::vector<std::string>{"value 20"});
    // Removing a node hands its value to the caller's function but not its key, so "key 3" never
    // appears in the log. Removing the absent 4 logs nothing.
    tree->remove(3);
    tree->remove(4);
    EXPECT_EQ(word_log::events, (std::vector<std::string>{"value 20", "value 30"}));
    // The record and the nodes of keys 1 and 2 remain.
    EXPECT_EQ(live, 3);
    splay_tree_delete(tree);
    EXPECT_EQ(live, 0);
    // Sorting keeps the test from depending on the order in which the deletion visits the nodes.
    std::ranges::sort(word_log::events);
    EXPECT_EQ(word_log::events,
              (std::vector<std::string>{"key 1", "key 2", "value 10", "value 20", "value 21", "value 30"}));

    // The typed form takes the record and the nodes from allocators of their own.
    int records = 0;
    // Only the record's allocator counts. The node allocator and the release function ignore the
    // data, so records stays at 1 after the insertion. The null functions mean that keys and
    // values need no release.
    auto* typed = splay_tree_new_typed<splay_tree_key, splay_tree_value>(
        splay_tree_compare_pointers, nullptr, nullptr, word_log::allocate, [](std::size_t size, void*) {
            return ::operator new(size);
        }, [](void* block, void*) { ::operator delete(block); }, &records);
    typed->insert(5, 0);
    EXPECT_EQ(records, 1);
    splay_tree_delete(typed);
}

TEST(splay_tree, the_comparisons_order_words_as_integers_or_as_addresses)
{
    // The same word has all its bits set: as an integer it is -1 and comes before 1, as an address
    // it is the highest and comes after.
    const splay_tree_key minus_one = static_cast<splay_tree_key>(-1);
    EXPECT_EQ(splay_tree_compare_ints(minus_one, 1), -1);
    EXPECT_EQ(splay_tree_compare_pointers(minus_one, 1), 1);
    EXPECT_EQ(splay_tree_compare_ints(7, 7), 0);
    EXPECT_EQ(splay_tree_compare_pointers(2, 7), -1);

    splay_tree<splay_tree_key, splay_tree_value>* tree = splay_tree_new(splay_tree_compare_ints);
    // The values are the keys plus one, so the value of -1 wraps round to 0.
    for (splay_tree_key key : {minus_one, splay_tree_key{0}, splay_tree_key{5}})
        splay_tree_insert(tree, key, key + 1);
    EXPECT_EQ(splay_tree_min(tree)->key, minus_one);
    EXPECT_EQ(splay_tree_max(tree)->key, 5u);
    EXPECT_EQ(splay_tree_predecessor(tree, splay_tree_key{0})->key, minus_one);
    EXPECT_EQ(splay_tree_predecessor(tree, minus_one), nullptr);
    // The key asked about need not be in the tree: below 100 the nearest is 5.
    EXPECT_EQ(splay_tree_predecessor(tree, splay_tree_key{100})->key, 5u);
    EXPECT_EQ(splay_tree_successor(tree, splay_tree_key{5}), nullptr);
    splay_tree_remove(tree, splay_tree_key{0});
    EXPECT_EQ(splay_tree_lookup(tree, splay_tree_key{0}), nullptr);
    // The walk answers the first value other than 0: -1 has the value 0, 5 has 6.
    EXPECT_EQ(splay_tree_foreach(tree, [](auto* node, void*) { return static_cast<int>(node->value); }, nullptr), 6);
    splay_tree_delete(tree);
}

TEST(obstack, frees_back_to_an_object)
{
    obstack pool;
    const char* kept = pool.copy_string("kept");
    double* first_freed = pool.make<double>();
    // The string before it takes five bytes, so the pool has to skip some to align the double.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first_freed) % alignof(double), 0u);
    const std::span<int> big = pool.make_array<int>(100000);
    EXPECT_EQ(std::ranges::count(big, 0), 100000);

    // Freeing an object also frees everything made after it, here the big array, while the string
    // made earlier stays.
    pool.free_from(first_freed);
    EXPECT_FALSE(pool.contains(big.data()));
    // The freed space is used again from the same address.
    EXPECT_EQ(pool.make<double>(), first_freed);
    EXPECT_STREQ(kept, "kept");
}

TEST(obstack, gives_a_large_block_a_chunk_that_can_be_reused)
{
    obstack pool;
    pool.copy_string("before");
    // Five mebibytes, checked to be all zero, and contains is then asked about the last byte
    // rather than the first.
    const std::span<byte> large = pool.make_array<byte>(5 << 20);
    EXPECT_EQ(std::ranges::count(large, 0), std::ssize(large));
    EXPECT_TRUE(pool.contains(&large.back()));
    // The chunk keeps a hundred bytes for what comes after.
    const char* after = pool.copy_string("after");
    // Characters need no alignment, so the string starts right where the large block ends.
    EXPECT_EQ(after, reinterpret_cast<const char*>(large.data() + large.size()));

    pool.free_from(large.data());
    // The chunk outlives the freeing, so an equal request finds room at the same address.
    EXPECT_EQ(pool.make_array<byte>(5 << 20).data(), large.data());
}

TEST(block_vector, holds_what_a_vector_would_in_the_same_order)
{
    // Blocks of 64: the first grows from sixteen places to its block's length, then whole blocks follow.
    block_vector<int, 64> blocks;
    std::vector<int> model;
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(blocks.begin(), blocks.end());
    std::vector<const int*> placed;
    // 300 elements fill four blocks of 64 and put 44 in a fifth, so growth within the first block
    // and steps to new blocks are both met.
    for (int i = 0; i < 300; ++i) {
        // push_back answers a reference to the new element. Addresses from the first block may go
        // stale as it grows, so these pointers are only compared, never followed.
        placed.push_back(&blocks.push_back(i * 3));
        model.push_back(i * 3);
        ASSERT_EQ(blocks.size(), model.size());
        ASSERT_EQ(blocks.back(), model.back());
    }
    for (std::size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(blocks[i], model[i]) << i;
    EXPECT_EQ(std::vector<int>(blocks.begin(), blocks.end()), model);
    std::vector<int> visited;
    blocks.for_each([&](int value) { visited.push_back(value); });
    EXPECT_EQ(visited, model);
    // What lies past the first block never moves.
    for (std::size_t i = 64; i < placed.size(); ++i)
        EXPECT_EQ(placed[i], &blocks[i]) << i;

    blocks[299] = -1;
    EXPECT_EQ(blocks.back(), -1);
    // The vector must take new elements after being emptied, with none of the old ones showing.
    blocks.clear();
    EXPECT_EQ(blocks.size(), 0u);
    blocks.push_back(7);
    EXPECT_EQ(std::vector<int>(blocks.begin(), blocks.end()), std::vector<int>{7});
}

TEST(byte_cursor, reads_in_order_and_never_past_the_end)
{
    const byte bytes[] = {1, 2, 0xe5, 0x8e, 0x26, 0x7f, 'h', 'i', 0, 'x', 0x80};
    byte_cursor in(bytes, byte_order::little);
    EXPECT_EQ(in.u16(), 0x201);
    // The bytes e5 8e 26 carry seven bits each, lowest first: 101 + 14 * 128 + 38 * 16384 =
    // 624485.
    EXPECT_EQ(in.uleb128(), 624485u);
    EXPECT_EQ(in.sleb128(), -1);
    EXPECT_EQ(in.string(), "hi");
    EXPECT_TRUE(in.ok());
    // Amounts this large must be refused even though their sum or product passes 64 bits.
    EXPECT_FALSE(in.has(UINT64_MAX, 8));

    // The plus turns each lambda into a plain function pointer, which gives the list one type.
    // Only 'x' and 0x80 are left, so u32 lacks bytes, the string has no end, the number after u8
    // is unfinished, and 12 lies past the eleven bytes.
    for (auto read : {+[](byte_cursor& c) { c.u32(); }, +[](byte_cursor& c) { c.string(); },
                      +[](byte_cursor& c) { c.u8(), c.uleb128(); }, +[](byte_cursor& c) { c.seek(12); }}) {
        // Each read starts from its own copy, since a failed read moves its cursor to the end.
        byte_cursor copy = in;
        read(copy);
        EXPECT_TRUE(!copy.ok() && copy.at_end());
    }
}

// Short numbers are read in line: each length, at the end of the bytes as well as before others, reads alike.
TEST(byte_cursor, reads_numbers_of_each_length)
{
    struct row {
        std::vector<byte> encoded;
        bool is_signed;
        std::uint64_t bits;
    };
    // In the signed rows bit 6 of the last byte is the sign: 0x40 alone is 64 - 128 = -64, while
    // 0x3f is 63.
    const row rows[] = {
        {{0x7f}, false, 127},
        {{0x80, 0x01}, false, 128},
        {{0xff, 0x7f}, false, 0x3fff},
        {{0x80, 0x80, 0x01}, false, 0x4000},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, false, INT64_MAX},
        {{0x40}, true, static_cast<std::uint64_t>(-64)},
        {{0x3f}, true, 63},
        {{0x80, 0x7f}, true, static_cast<std::uint64_t>(-128)},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}, true, static_cast<std::uint64_t>(INT64_MIN / 2)},
    };
    for (const row& each : rows)
        for (const bool followed : {false, true}) {
            std::vector<byte> bytes = each.encoded;
            // The extra byte has its high bit clear, so a reader that went one byte too far would
            // take it as an ending and leave nothing over.
            if (followed)
                bytes.push_back(0x55);
            byte_cursor in(bytes, byte_order::little);
            const std::uint64_t read = each.is_signed ? static_cast<std::uint64_t>(in.sleb128()) : in.uleb128();
            EXPECT_EQ(read, each.bits) << testing::PrintToString(each.encoded);
            EXPECT_EQ(in.remaining(), followed ? 1u : 0u) << testing::PrintToString(each.encoded);
            EXPECT_TRUE(in.ok());
        }
    for (const std::vector<byte>& cut : {std::vector<byte>{0x80}, std::vector<byte>{0xff, 0x80}}) {
        byte_cursor in(cut, byte_order::little);
        // An unfinished number answers 0, not the bits gathered so far, which for 0xff would be
        // 127.
        EXPECT_EQ(in.uleb128(), 0u);
        EXPECT_TRUE(!in.ok() && in.at_end());
    }
}

// A number of more than 64 bits keeps its low 64, and says whether the rest were only zeros or copies of its sign.
TEST(byte_cursor, tells_whether_a_long_number_fits)
{
    struct row {
        std::vector<byte> encoded;
        bool is_signed;
        std::uint64_t bits;
        bool fits;
    };
    // Nine bytes give 63 zero bits and say that more follows, so the byte added by ending starts
    // at bit 63: 0x01 sets the top bit, and 0x02 sets bit 64, which is lost.
    const std::vector<byte> nine_empty(9, 0x80);
    const auto ending = [&](std::initializer_list<byte> last) {
        std::vector<byte> bytes = nine_empty;
        bytes.insert(bytes.end(), last);
        return bytes;
    };
    // The signed rows turn on the sign: after the nine bytes, 0x7f sets bit 63 and copies of it,
    // which is -2^63, but 0x01 sets bit 63 under a positive sign, which is 2^63 and too large.
    const row rows[] = {
        {ending({0x01}), false, std::uint64_t{1} << 63, true},
        {ending({0x02}), false, 0, false},                            // 2^64
        {ending({0x80, 0x00}), false, 0, true},                       // padded zero
        {ending({0x80, 0x01}), false, 0, false},                      // 2^70
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, false, UINT64_MAX, true},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, true, UINT64_MAX, true}, // -1, long
        {ending({0x7f}), true, std::uint64_t{1} << 63, true},         // -2^63
        {ending({0x01}), true, std::uint64_t{1} << 63, false},        // 2^63
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00}, true, INT64_MAX, true},
        {{0x7f}, true, UINT64_MAX, true},
    };
    for (const row& each : rows) {
        byte_cursor in(each.encoded, byte_order::little);
        const byte_cursor::leb128_number number = each.is_signed ? in.sleb128_whole() : in.uleb128_whole();
        EXPECT_EQ(number.bits, each.bits) << testing::PrintToString(each.encoded);
        EXPECT_EQ(number.fits, each.fits) << testing::PrintToString(each.encoded);
        // A number that does not fit is still read to its last byte and leaves the cursor good;
        // only the fits flag tells.
        EXPECT_TRUE(in.ok() && in.at_end());
    }
}

} // namespace
} // namespace kiv
