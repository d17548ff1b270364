// The canonical spellings of the C++ names of one object file, by where each name lies in its section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kiv {

class obstack;

// The linker has merged equal strings, so the address of a name stands for its text and one parse serves every unit.
// Nearly every name is looked up once or twice, so the table is open-addressed pairs: a search is one cache miss. A
// large program has some hundred thousand such names, all held from its load on, so the table may be three quarters
// full: a search still reads one or two lines.
class canonical_name_table {
public:
    // Null for a name not seen yet.
    const char* find(const char* name) const;
    // NAME must not be in the table yet.
    void add(const char* name, const char* canonical);
    // Empties the table, which keeps its room for as many names again.
    void clear();
    std::size_t size() const { return count_; }

private:
    struct entry {
        const char* name;
        const char* canonical;
    };

    std::size_t home_of(const char* name) const;
    void grow();

    std::vector<entry> entries_; // a power of two of them, at most three quarters used; null names are free
    std::size_t count_ = 0;
    int shift_ = 0;
};

// The canonical spellings of the C++ names that the reader builds from a DIE and its scopes, by their text: each unit
// names again the classes and functions of the headers that it shares with the others, and spelling a name is a parse.
// Open-addressed like the table above; an entry keeps the text's hash, so that a probe compares texts only when the
// hashes agree. Nearly every text is its own canonical spelling; the few that are not keep a pointer to it in the pool
// right before their text, so that an entry is two words.
class canonical_text_table {
public:
    // The text's canonical spelling, in POOL; the same pointer for the same text.
    const char* canonical(std::string_view text, obstack& pool);
    // The same for a text that is known to be spelt canonically.
    const char* keep(std::string_view text, obstack& pool);

private:
    struct entry {
        std::uint32_t hash;
        std::uint32_t length : 31;
        std::uint32_t respelt : 1;  // the canonical spelling differs from the text
        const char* text = nullptr; // in the pool; null for a free entry

        const char* canonical() const;
    };

    // The entry of the text, or the free one where it would go.
    entry& slot_of(std::string_view text, std::uint32_t hash);
    // The spelling kept for the text, or null when it has none yet.
    const char* find(std::string_view text, std::uint32_t hash);
    void add(std::string_view kept, std::uint32_t hash, bool respelt);
    void grow();

    std::vector<entry> entries_; // a power of two of them, at most three quarters used
    std::size_t count_ = 0;
};

} // namespace kiv
