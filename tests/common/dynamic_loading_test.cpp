// This system cannot load code into the debugger, so every way in is an internal error that names itself.
#include "common/catchers.h"
#include "common/dynamic_loading.h"
#include "support/debugger.h"

#include <functional>

namespace kiv {
namespace {

class dynamic_loading_test : public debugger_test {};

TEST_F(dynamic_loading_test, every_entry_point_is_refused_by_name)
{
    // With both questions answered no beforehand, an internal error comes back as an exception
    // that catch_errors can take, and the test goes on to the next case.
    command("maintenance set internal-error quit no");
    command("maintenance set internal-error corefile no");
    printed();
    const std::pair<std::string_view, std::function<void()>> cases[] = {
        {"kiv_dlopen", [] { kiv_dlopen("reader.so"); }},
        {"kiv_dlsym", [] { kiv_dlsym(nullptr, "kiv_init_reader"); }},
        {"kiv_dlclose", [] { kiv_dlclose(nullptr); }},
        {"make_cleanup_dlclose", [] { make_cleanup_dlclose(nullptr); }},
    };
    for (const auto& [name, call] : cases) {
        EXPECT_FALSE(catch_errors(call, "", catch_mask::all)) << name;
        // The name is expected twice, first as the place that reports the error and then within
        // the message itself.
        const std::string expected = string_printf("internal-error: %s: %s should not be called on this platform.\n",
                                                   name, name);
        EXPECT_NE(printed().find(expected), std::string::npos) << name;
    }
    // The debugger still works after four internal errors, and none of them left a value in the
    // history, since this one is $1.
    EXPECT_EQ("$1 = 2\n", command("print 1 + 1"));
}

} // namespace
} // namespace kiv
