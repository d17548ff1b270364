// Spelling the commonest C++ names canonically without the grammar.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// Nearly every name that a compiler writes in the debug information is a qualified name with template arguments
// that are integers or types: with "const", pointers and references, arrays, and pointers to functions or arrays.
// The reader adds the parameters to a function's name.
// For such a name this writes into SPELLING what the grammar and the printer of trees would make of it. Some text
// that the grammar refuses is recognised on the way; for any other the grammar must decide.
enum class simple_spelling { spelt, not_simple, no_name };

// The spellings of the template argument lists that the speller has met, by their text. A list is spelt from its own
// text alone, and most of the text of a large program's names lies in lists that other names hold too. The memo
// keeps only where each text lies, so the texts must outlive it. A large program has tens of thousands of lists, all
// held while its names are read, when the reader holds the most: the slots are small and may be three quarters full.
class spelt_lists {
public:
    struct known_list {
        bool as_written;
        std::string_view spelling; // of the whole list, brackets included, unless it is spelt as written
        int nodes;                 // that the printer would make of it
    };

    std::optional<known_list> find(std::string_view text, std::uint32_t hash) const;
    void add(std::string_view text, std::uint32_t hash, std::string_view spelling, int nodes);

    // For each "<" of TEXT, where the ">" that closes it by the count of brackets alone lies; `no_close` for one
    // that is not closed. What it says of any other character is undefined. Valid until the next call.
    static constexpr std::uint32_t no_close = ~std::uint32_t{0};
    std::span<const std::uint32_t> closing_brackets(std::string_view text);

private:
    struct entry {
        const char* text = nullptr; // null for a free slot
        std::uint32_t hash = 0;
        std::uint32_t spelling_start = 0;  // a block's index and where in it (spelling_at)
        std::uint32_t spelling_length = 0; // none for a list spelt as written
        std::uint32_t length : 22 = 0;     // a longer list is not kept
        std::uint32_t nodes : 10 = 0;      // up to one past the most that a name may have
    };
    static constexpr std::size_t longest_list = (std::size_t{1} << 22) - 1;
    // A spelling that is longer than a block has one of its own.
    static constexpr int block_bits = 18;
    static constexpr std::size_t block_size = std::size_t{1} << block_bits;

    const char* spelling_at(std::uint32_t start) const
    {
        return blocks_[start >> block_bits].get() + (start & (block_size - 1));
    }
    // Where a copy of the spelling starts, as spelling_at reads it.
    std::uint32_t keep_spelling(std::string_view spelling);

    std::vector<entry> entries_; // a power of two of them, at most three quarters used
    std::size_t count_ = 0;
    // The spellings of the lists not spelt as written. Blocks are never moved: a string that doubled would copy what it
    // holds each time, and leave as much room again unused at its largest.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_room_ = 0; // in the last block
    std::vector<std::uint32_t> closes_, open_brackets_; // reused from name to name
};

// With KNOWN, lists met before are not read again, and those read are added to it.
simple_spelling spell_simple_name(std::string_view name, std::string& spelling, spelt_lists* known = nullptr);

} // namespace kiv
