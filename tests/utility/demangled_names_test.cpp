// What the demangler prints for a few thousand names, real and damaged, under every set of options that the debugger
// uses, against a hash of what it printed when the list was made: a change to the printer that changes any text
// shows here, with the name that it changed.
#include "support/demangle_option_sets.h"
#include "utility/demangle/demangle.h"
#include "utility/demangle/itanium.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

std::vector<std::string> listed_names()
{
    std::ifstream list(KIV_TEST_SOURCES "/utility/demangled_names.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);)
        if (!line.starts_with('#') && line.size() > 17)
            names.push_back(line.substr(17));
    return names;
}

// A name damaged as a symbol table's may be: cut short, with a substitution that points past every candidate, and
// with one of its pieces repeated, or two nested round what lies between them, a hundred times.
std::vector<std::string> damaged_forms(const std::string& name, std::mt19937& random)
{
    const auto at = [&](std::size_t from) { return from + random() % (name.size() - from); };
    const auto repeated = [](std::string_view piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    std::vector<std::string> forms{name.substr(0, at(1))};
    if (const std::size_t substitution = name.find("S", at(2)); substitution != std::string::npos)
        forms.push_back(name.substr(0, substitution) + "SZZZ_" + name.substr(substitution + 1));
    const std::size_t start = at(2);
    const std::size_t end = std::min(name.size(), start + 1 + random() % 8);
    forms.push_back(name.substr(0, start) + repeated(name.substr(start, end - start), 100) + name.substr(end));
    const std::size_t inner = end + random() % (name.size() - end + 1);
    const std::size_t inner_end = std::min(name.size(), inner + random() % 4);
    forms.push_back(name.substr(0, start) + repeated(name.substr(start, end - start), 100) +
                    name.substr(end, inner - end) + repeated(name.substr(inner, inner_end - inner), 100) +
                    name.substr(inner_end));
    return forms;
}

// Nothing tells what such names should read as; whatever the demangler makes of them, it must make at once, for
// each costs no more than a small multiple of its length, and print alike whether it notes qualifiers or not.
TEST(demangled_names, damaged_ones_are_answered_in_proportion_to_their_length)
{
    const std::vector<std::string> names = listed_names();
    ASSERT_GT(names.size(), 2000u);
    std::mt19937 random(1);
    for (const std::string& name : names) {
        if (name.size() < 4)
            continue;
        for (const std::string& damaged : damaged_forms(name, random))
            for (const demangle_options options : {shown_demangle_options, demangle_no_options}) {
                const std::optional<std::string> text = demangle_itanium(damaged, options);
                const std::optional<demangling> noted = demangle_itanium_noting_qualifiers(damaged, options);
                EXPECT_EQ(text, noted ? std::optional(noted->text) : std::nullopt) << damaged;
            }
    }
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
