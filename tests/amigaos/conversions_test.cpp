// Paths and trap types, as the native target translates them.
#include "amigaos/debug_hook.h"
#include "amigaos/paths.h"

#include <gtest/gtest.h>

namespace kiv::amigaos {
namespace {

TEST(native_target, converts_paths)
{
    // Dots count only as a whole component: "a./b", "a../b" and "..x/.y" come out unchanged, while
    // each ".." leaves a bare slash, so "a/../../b" becomes "a///b".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/Work", "Work:"},   {"/Work/src/x", "Work:src/x"}, {"../x", "/x"},       {"./x", "x"},
        {"a/../../b", "a///b"}, {"a./b", "a./b"},            {"a../b", "a../b"},   {"..x/.y", "..x/.y"},
        {"a\\ b", "a b"},     {"/Work//x", "Work:x"},        {"\"/a/b c", "\"a:b c\""},
    };
    for (const auto& [unix_path, dos_path] : cases)
        EXPECT_EQ(Ux2DOS(unix_path, 100), dos_path);
    EXPECT_EQ(Ux2DOS("x", 3), std::nullopt);
    // The limit includes one place beyond the text: four characters fail with 4 and pass with 5.
    EXPECT_EQ(Ux2DOS("abcd", 4), std::nullopt);
    EXPECT_EQ(Ux2DOS("abcd", 5), "abcd");
}

// The traps that the test programs cannot raise.
TEST(native_target, maps_traps_to_signals)
{
    const auto signal_for = [](std::uint32_t trap, std::uint32_t msr = 0) {
        const platform::ExceptionContext context{.trap_type = trap, .msr = msr};
        return static_cast<int>(trap_to_signal(&context, 0));
    };
    // The one trap here that is given msr bits too; the others leave them at 0.
    EXPECT_EQ(signal_for(0x700, 0x00180000), 8);
    EXPECT_EQ(signal_for(0x600), 10);
    EXPECT_EQ(signal_for(0x900), 14);
    EXPECT_EQ(signal_for(0xf00), KIV_SIGNAL_UNKNOWN);
    // With no context to read a trap from, the second argument decides.
    EXPECT_EQ(trap_to_signal(nullptr, TASK_TERMINATED), KIV_SIGNAL_QUIT);
}

} // namespace
} // namespace kiv::amigaos
