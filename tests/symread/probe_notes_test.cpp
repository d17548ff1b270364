// Probe notes that cannot be used: each is a complaint, and the other notes are still read.

#include "support/debugger.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kiv {
namespace {

using probe_notes = debugger_test;

// Replaces the first occurrence of a byte pattern in the test program and writes the result to a
// temporary file, which the caller removes. Both patterns need the same length, or the sections
// behind the change would no longer lie where the headers say.
std::string patched_copy(std::string_view from, std::string_view to)
{
    std::ifstream in(KIV_TEST_PROGRAMS "/probes.clang-O0", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    const std::string path = testing::TempDir() + "probes-" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST_F(probe_notes, without_the_base_section_there_are_none)
{
    // The lengths are given because the patterns contain null bytes, at which a plain C string
    // would end. Including the final null matches the whole section name.
    const std::string path = patched_copy(std::string(".stapsdt.base\0", 14), std::string(".stapsdt.bass\0", 14));
    command("set complaints 5");
    EXPECT_NE(
        command("file " + path).find("could not obtain base address for SystemTap section on objfile `" + path + "'."),
        std::string::npos);
    EXPECT_EQ(command("info probes"), "No probes matched.\n");
    std::filesystem::remove(path);
}

TEST_F(probe_notes, a_provider_without_its_end_spoils_only_its_own_note)
{
    // The provider of kiv:broken runs on into the descriptor's end.
    const std::string path = patched_copy(std::string("kiv\0broken\0-4@1", 15), std::string("kivXbrokenX-4@1", 15));
    // The limit must be above zero for complaints to be printed.
    command("set complaints 5");
    const std::string loading = command("file " + path);
    EXPECT_NE(loading.find("corrupt probe name when reading `" + path + "'"), std::string::npos) << loading;
    // The note for "ready" survives, which shows that reading went on past the corrupt one.
    const std::string listing = command("info probes");
    EXPECT_NE(listing.find("kiv      ready"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("broken"), std::string::npos) << listing;
    std::filesystem::remove(path);
}

} // namespace
} // namespace kiv
