// What the demangler prints for a few thousand names, real and damaged, under every set of options that the debugger
// uses, against a hash of what it printed when the list was made: a change to the printer that changes any text
// shows here, with the name that it changed.
#include "support/demangle_option_sets.h"
#include "utility/demangle/demangle.h"
#include "utility/demangle/itanium.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kiv {
namespace {

std::uint64_t hash_text(std::uint64_t hash, std::string_view text)
{
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    return hash;
}

// The lines that the list's hash is of, and the first of them, which tells what the name now reads as.
struct printed_name {
    std::uint64_t hash = 0xcbf29ce484222325;
    std::string first;
};

printed_name print_every_way(std::string_view name)
{
    printed_name printed;
    for (const demangle_options options : demangle_option_sets) {
        const std::optional<std::string> text = demangle_itanium(name, options);
        const std::string line = text.value_or("-") + "\n";
        if (printed.first.empty())
            printed.first = line;
        printed.hash = hash_text(printed.hash, line);
    }
    printed.hash = hash_text(printed.hash, std::to_string(static_cast<int>(demangle_is_ctor(name))) + " " +
                                               std::to_string(static_cast<int>(demangle_is_dtor(name))) + "\n");
    return printed;
}

TEST(demangled_names, every_name_prints_as_it_did)
{
    std::ifstream list(KIV_TEST_SOURCES "/utility/demangled_names.txt");
    ASSERT_TRUE(list);
    int names = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.starts_with('#'))
            continue;
        ASSERT_GT(line.size(), 17u);
        const std::string name = line.substr(17);
        const printed_name printed = print_every_way(name);
        EXPECT_EQ(std::stoull(line.substr(0, 16), nullptr, 16), printed.hash) << name << " now reads " << printed.first;
        ++names;
    }
    EXPECT_GT(names, 2000);
}

} // namespace
} // namespace kiv
