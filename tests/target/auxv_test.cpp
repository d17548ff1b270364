// The transfers of the auxiliary vector that a target can install.
#include "run/inferior.h"
#include "run/thread.h"
#include "support/debugger.h"
#include "target/auxv.h"
#include "target/transfer.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kiv {
namespace {

class auxv_transfer : public debugger_test {};

// The dynamic linker's copy, read from the program file, which holds it at its address.
TEST_F(auxv_transfer, the_dynamic_linkers_copy_ends_with_its_terminator)
{
    std::vector<byte> buffer(64);
    EXPECT_EQ(ld_so_xfer_auxv(buffer, {}, 0), -1); // no program, so no "_dl_auxv"
    command("file " KIV_TEST_PROGRAMS "/linker_auxv.clang-O0");

    EXPECT_EQ(ld_so_xfer_auxv(buffer, {}, 0), 24);
    const std::vector<byte> expected{0, 0, 0, 6, 0, 0, 0x10, 0, 0, 0, 0, 9, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<byte>(buffer.begin(), buffer.begin() + 24), expected);

    // A request that is not a whole number of entries is cut to one; past the end there is nothing more.
    std::vector<byte> part(13);
    EXPECT_EQ(ld_so_xfer_auxv(part, {}, 8), 8);
    EXPECT_EQ(std::vector<byte>(part.begin(), part.begin() + 8), std::vector<byte>(expected.begin() + 8, expected.end() - 8));
    EXPECT_EQ(ld_so_xfer_auxv(buffer, {}, 24), 0);

    // What the transfer makes of it, read as a target object.
    transfer_request request{.object = TARGET_OBJECT_AUXV, .offset = 0, .read_buffer = buffer};
    current_inferior()->was_attached = true;
    EXPECT_EQ(memory_xfer_auxv(request), 24);
}

// Otherwise the system's file of the process is read, here the test's own.
TEST_F(auxv_transfer, a_process_started_by_the_debugger_is_read_from_its_file)
{
    std::ifstream file("/proc/self/auxv", std::ios::binary);
    const std::vector<byte> expected{std::istreambuf_iterator<char>(file), {}};
    if (expected.size() < 32)
        GTEST_SKIP() << "the host has no file of the auxiliary vector";

    inferior_ptid = ptid_from_pid(getpid());
    std::vector<byte> buffer(16);
    transfer_request request{.object = TARGET_OBJECT_AUXV, .offset = 16, .read_buffer = buffer};
    EXPECT_EQ(memory_xfer_auxv(request), 16);
    EXPECT_EQ(buffer, std::vector<byte>(expected.begin() + 16, expected.begin() + 32));

    inferior_ptid = ptid_from_pid(-2);
    EXPECT_EQ(memory_xfer_auxv(request), -1);
}

} // namespace
} // namespace kiv
