// What the host tells of the process.
#include "utility/process.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace kiv {
namespace {

TEST(strerror_checked, gives_the_hosts_words_or_the_number)
{
    EXPECT_EQ(strerror_checked(ENOENT), "No such file or directory");
    // No errno is negative, so -7 has no text of its own: strerror_checked puts the number in its
    // answer, while known_error_text returns null.
    EXPECT_EQ(strerror_checked(-7), "undocumented error #-7");
    EXPECT_EQ(known_error_text(-7), nullptr);
}

TEST(timeval, sums_carry_and_differences_borrow_a_second)
{
    struct row {
        timeval a, b, sum, difference;
    };
    // In the second row 999,999 + 1 microseconds carry to give {2, 0}. In the last, 0 less
    // 1.000001 seconds is {-2, 999'999}: the seconds hold the sign and the microseconds stay
    // within 0 to 999,999.
    const row rows[] = {
        {{5, 100}, {3, 200}, {8, 300}, {1, 999'900}},
        {{1, 999'999}, {0, 1}, {2, 0}, {1, 999'998}},
        {{0, 500'000}, {0, 500'000}, {1, 0}, {0, 0}},
        {{2, 0}, {0, 999'999}, {2, 999'999}, {1, 1}},
        {{0, 0}, {1, 1}, {1, 1}, {-2, 999'999}},
    };
    for (const row& r : rows) {
        const timeval sum = timeval_add(r.a, r.b);
        const timeval difference = timeval_subtract(r.a, r.b);
        EXPECT_EQ(sum.tv_sec, r.sum.tv_sec) << r.a.tv_sec << "." << r.a.tv_usec;
        EXPECT_EQ(sum.tv_usec, r.sum.tv_usec) << r.a.tv_sec << "." << r.a.tv_usec;
        EXPECT_EQ(difference.tv_sec, r.difference.tv_sec) << r.a.tv_sec << "." << r.a.tv_usec;
        EXPECT_EQ(difference.tv_usec, r.difference.tv_usec) << r.a.tv_sec << "." << r.a.tv_usec;
    }
}

// Touching the pages of a mapped file makes them count, and giving them back makes them count no more.
TEST(resident_file_bytes, follows_the_pages_of_a_mapped_file)
{
    constexpr std::size_t size = 8 << 20;
    const std::string name = testing::TempDir() + "resident" + std::to_string(getpid());
    const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    const std::vector<char> bytes(size, 'k');
    // The file must have its full length, since reading a mapped page beyond a file's end raises
    // SIGBUS.
    ASSERT_EQ(::write(descriptor, bytes.data(), size), static_cast<ssize_t>(size));
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    ::unlink(name.c_str());
    // Checked only after the close and unlink, so a failed mapping leaves no file behind; a
    // successful one keeps the contents alive without descriptor or name.
    ASSERT_NE(mapped, MAP_FAILED);

    // Mapping alone reads no pages in, so this count is taken before the loop touches them.
    const std::optional<std::int64_t> before = resident_file_bytes();
    ASSERT_TRUE(before);
    // Volatile obliges the compiler to make every read.
    const auto* pages = static_cast<const volatile char*>(mapped);
    int sum = 0;
    for (std::size_t at = 0; at < size; at += 4096)
        sum += pages[at];
    // 8 MiB at one read per 4096 bytes is 2048 reads, so the sum is 107 * 2048 = 219,136, well
    // within an int.
    EXPECT_EQ(sum, 'k' * static_cast<int>(size / 4096));
    const std::optional<std::int64_t> touched = resident_file_bytes();
    ASSERT_TRUE(touched);
    // At least, not exactly: other file pages, such as code run for the first time, may become
    // resident meanwhile.
    EXPECT_GE(*touched - *before, static_cast<std::int64_t>(size));

    ::madvise(mapped, size, MADV_DONTNEED);
    const std::optional<std::int64_t> released = resident_file_bytes();
    ASSERT_TRUE(released);
    EXPECT_LE(*released, *touched - static_cast<std::int64_t>(size));
    ::munmap(mapped, size);
}

} // namespace
} // namespace kiv
