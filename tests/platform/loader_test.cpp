// The loader, given a file's bytes whole or as it asks for them.
#include "platform/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace kiv::platform {
namespace {

std::vector<byte> contents_of(const std::string& name)
{
    std::ifstream file(KIV_TEST_PROGRAMS "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads a file's bytes out of memory, up to an end that may come before the file's, and counts what it read.
struct counted_reads {
    std::span<const byte> file;
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t bytes_read = 0;

    bool operator()(std::uint64_t offset, std::span<byte> buffer)
    {
        if (offset > std::min<std::uint64_t>(end, file.size()) ||
            buffer.size() > std::min<std::uint64_t>(end, file.size()) - offset)
            return false;
        std::ranges::copy(file.subspan(offset, buffer.size()), buffer.begin());
        bytes_read += buffer.size();
        return true;
    }
};

std::vector<byte> bytes_of(memory& space, const SegList& program)
{
    std::vector<byte> bytes;
    for (const address_range range : program.ranges) {
        std::vector<byte> part(range.size);
        EXPECT_EQ(space.read(range.start, part), range.size);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Loading reads what goes into memory and what says where, and leaves the rest of the file, mostly debugging
// information here, unread; a program that keeps its relocations is moved alike either way.
TEST(loading, reads_of_the_file_only_what_it_loads)
{
    for (const std::string name : {"many_long_locals.clang-O0", "recursion.gcc-O2-moved"}) {
        const std::vector<byte> file = contents_of(name);
        ASSERT_FALSE(file.empty()) << name;
        memory whole_space, read_space;
        counted_reads reads{file};
        const std::unique_ptr<SegList> whole = load_executable(whole_space, file);
        const std::unique_ptr<SegList> read = load_executable(read_space, file.size(), reads);
        ASSERT_TRUE(whole && read) << name;
        EXPECT_EQ(read->entry_point, whole->entry_point) << name;
        EXPECT_EQ(read->elf.displacement, whole->elf.displacement) << name;
        EXPECT_EQ(bytes_of(read_space, *read), bytes_of(whole_space, *whole)) << name;
        if (name.starts_with("many_long_locals")) {
            EXPECT_LT(reads.bytes_read, file.size() / 4);
        }
    }
}

// A file that ends before what loading needs of it, or that cannot be read at all, loads nothing and maps nothing.
TEST(loading, a_file_that_cannot_give_its_parts_loads_nothing)
{
    const std::vector<byte> file = contents_of("many_long_locals.clang-O0");
    memory whole_space;
    const std::unique_ptr<SegList> whole = load_executable(whole_space, file);
    ASSERT_TRUE(whole);
    for (const std::uint64_t end : {std::uint64_t{0}, std::uint64_t{40}, std::uint64_t{file.size() / 20}}) {
        memory space;
        counted_reads reads{file, end};
        EXPECT_EQ(load_executable(space, file.size(), reads), nullptr) << end;
        for (const address_range range : whole->ranges)
            EXPECT_TRUE(space.is_free(range)) << end;
    }
}

} // namespace
} // namespace kiv::platform
