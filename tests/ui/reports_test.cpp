// Exhausted memory is reported as an internal error that names what was asked for.
#include "common/catchers.h"
#include "support/debugger.h"

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator ends the process where a block cannot be had, unless it is told to fail the request as
// the system's would.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace kiv {
namespace {

class out_of_memory_test : public debugger_test {};

TEST_F(out_of_memory_test, the_report_names_the_bytes_that_were_asked_for)
{
    command("maintenance set internal-error quit no");
    command("maintenance set internal-error corefile no");
    printed();
    constexpr std::size_t too_many = std::size_t{1} << 62;
    EXPECT_FALSE(catch_errors([&] { ::operator delete(::operator new(too_many)); }, "", catch_mask::all));
    EXPECT_NE(printed().find("internal-error: virtual memory exhausted: can't allocate 4611686018427387904 bytes.\n"),
              std::string::npos);
    // The nothrow form still answers null, and the session goes on.
    EXPECT_EQ(nullptr, ::operator new(too_many, std::nothrow));
    EXPECT_EQ("$1 = 2\n", command("print 1 + 1"));
}

} // namespace
} // namespace kiv
