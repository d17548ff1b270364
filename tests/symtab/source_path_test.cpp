// The order that the source path keeps as it grows long.
#include "symtab/source_path.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace kiv {
namespace {

TEST(source_path, each_directory_added_costs_the_same_and_one_named_again_moves_to_the_front_once)
{
    reset_source_path();
    const std::clock_t start = std::clock();
    for (int i = 0; i < 50000; ++i)
        add_to_source_path("$d" + std::to_string(i), true);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    // Making the whole path again for each would take tens of seconds.
    EXPECT_LT(seconds, 3.0);

    add_to_source_path("$d5 $d49999 $new:$d5 $cdir", true);
    const std::string& text = source_path_text();
    EXPECT_TRUE(text.starts_with("$d5:$d49999:$new:$cdir:$d49998:$d49997:")) << text.substr(0, 60);
    EXPECT_TRUE(text.ends_with(":$d7:$d6:$d4:$d3:$d2:$d1:$d0:$cwd")) << text.substr(text.size() - 60);
    EXPECT_EQ(text.find("$d5:", 1), text.npos);

    // A name with a colon in it, added whole, is two entries from then on.
    add_to_source_path("$x:$d0", false);
    EXPECT_TRUE(source_path_text().starts_with("$x:$d0:$d5:")) << source_path_text().substr(0, 60);
    add_to_source_path("$d0", false);
    EXPECT_TRUE(source_path_text().starts_with("$d0:$x:$d5:")) << source_path_text().substr(0, 60);
    EXPECT_TRUE(source_path_text().ends_with(":$d2:$d1:$cwd"));

    reset_source_path();
    EXPECT_EQ(source_path_text(), "$cdir:$cwd");
}

} // namespace
} // namespace kiv
