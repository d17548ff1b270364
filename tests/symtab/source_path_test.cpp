// The order that the source path keeps as it grows long.
#include "symtab/source_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(source_path, a_directory_named_again_moves_to_the_front_of_a_long_path_and_stands_there_once)
{
    reset_source_path();
    for (int i = 0; i < 20000; ++i)
        add_to_source_path("$d" + std::to_string(i), true);
    add_to_source_path("$d5 $d19999 $new:$d5 $cdir", true);
    const std::string& text = source_path_text();
    EXPECT_TRUE(text.starts_with("$d5:$d19999:$new:$cdir:$d19998:$d19997:")) << text.substr(0, 60);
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
